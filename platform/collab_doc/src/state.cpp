/*
 * Keeps one replica's state and is where changes take effect. Local writes enter through
 * commit_local and changes of other replicas through integrate; both pass through apply, which
 * checks all operations of a change before apply_op touches an object. Local changes stay unhashed
 * until seal hashes them in order, so code that needs by_hash or heads has to seal first. Changes
 * that came before their dependencies wait until drain_waiting can integrate them. Competing
 * writes to a key are settled by operation id, not by arrival.
 */
#include "state.hpp"

#include <algorithm>
#include <fmt/format.h>

#include "base/panic.hpp"
#include "utf8.hpp"

namespace collab_doc::detail {

namespace {

Value to_value(const ScalarValue& scalar)
{
    return std::visit([](const auto& v) { return Value(v); }, scalar);
}

} // namespace

State::State(ActorId self)
{
    // Interned while the table is still empty, so that it lands at index 0, where commit_local
    // looks for it.
    intern(self);
    objects.emplace(ROOT, MapObject{});
}

std::uint32_t State::intern(const ActorId& actor)
{
    // Looked up first: every change interns its actor, nearly always a
    // known one, and emplace would make (and drop) a node each time.
    if (auto known = actor_index.find(actor); known != actor_index.end())
        return known->second;
    // The three tables grow together, so one index fits them all. A last_seq of 0 means that the
    // actor's first change must carry seq 1.
    const auto index = static_cast<std::uint32_t>(actors.size());
    actor_index.emplace(actor, index);
    actors.push_back(actor);
    last_seq.push_back(0);
    return index;
}

std::optional<OpId> State::find(const OpRef& ref) const
{
    // Answered before the actor is looked up, so the start of a text resolves whatever actor bytes
    // come with it.
    if (ref.counter == 0)
        return text_start;
    auto it = actor_index.find(ref.actor);
    if (it == actor_index.end())
        return std::nullopt;
    // Only the actor is known to exist at this point; whether the text has such a character is for
    // check_op to ask.
    return OpId{ref.counter, it->second};
}

Result<const MapObject*> State::map_at(const ObjId& obj) const
{
    auto it = objects.find(obj);
    if (it == objects.end())
        return fail(ErrorCode::InvalidObjectId, fmt::format("no object {} in the document", obj.to_string()));
    if (const auto* map = std::get_if<MapObject>(&it->second))
        return map;
    return fail(ErrorCode::NotAMap, fmt::format("object {} is a text, not a map", obj.to_string()));
}

Result<const TextObject*> State::text_at(const ObjId& obj) const
{
    auto it = objects.find(obj);
    if (it == objects.end())
        return fail(ErrorCode::InvalidObjectId, fmt::format("no object {} in the document", obj.to_string()));
    if (const auto* text = std::get_if<TextObject>(&it->second))
        return text;
    return fail(ErrorCode::NotAText, fmt::format("object {} is a map, not a text", obj.to_string()));
}

Status State::commit_local(std::vector<Op> ops)
{
    ChangeData data;
    data.actor = actors[0];
    data.seq = last_seq[0] + 1;
    data.start_op = next_counter();
    // Heads stay put while changes are unsealed, so only the first of them
    // needs them; `seal` gives each later one its predecessor.
    if (!has_unsealed())
        data.deps.assign(heads.begin(), heads.end());
    data.ops = std::move(ops);
    // Applied before it joins the history, so a refused change is not recorded. Since sealed does
    // not move, the new change counts as unsealed.
    VESK_TRY_VOID(apply(data));
    history.push_back(ChangeAccess::make(std::move(data)));
    tail_seen = false;
    return {};
}

void State::seal()
{
    if (!has_unsealed())
        return;
    for (std::size_t i = sealed; i < history.size(); ++i) {
        // Unsealed changes never leave the document, so none is shared.
        ChangeData* data = ChangeAccess::open_data(history[i]);
        if (data == nullptr)
            vesk::panic("an unsealed document change was handed out");
        // The hash covers deps, so they are filled in before hashing, and going oldest first has
        // the predecessor's hash ready. With sealed at 3 and five changes, change 3 keeps the deps
        // from commit_local and change 4 gets the hash of change 3.
        if (i > sealed)
            data->deps.assign(1, history[i - 1].hash());
        data->hash = hash_change(*data);
        by_hash.emplace(data->hash, i);
    }
    // The unsealed changes form one chain that starts from all the old heads, so its last change
    // replaces every one of them.
    heads.clear();
    heads.insert(history.back().hash());
    sealed = history.size();
}

Status State::integrate(const Change& change)
{
    seal(); // the change may depend on this document's own
    const ChangeData& data = ChangeAccess::data(change);
    // A change that is already here counts as a success and is not applied twice.
    if (by_hash.contains(data.hash))
        return {};
    // Checked before apply, which looks the dependencies up with at() and would throw on a missing
    // one.
    for (const ChangeHash& dep : data.deps)
        if (!by_hash.contains(dep))
            return fail(ErrorCode::MissingDependency, fmt::format("no change {} in the document", dep.to_hex()));
    VESK_TRY_VOID(apply(data));
    by_hash.emplace(data.hash, history.size());
    history.push_back(change);
    // seal ran at the top and this change brings its own hash, so the whole history is sealed
    // again.
    sealed = history.size();
    // A dependency that is no head is simply not found. With heads A and B, a change that depends
    // on A leaves B and itself as heads.
    for (const ChangeHash& dep : data.deps)
        heads.erase(dep);
    heads.insert(data.hash);
    return {};
}

Status State::apply(const ChangeData& data)
{
    auto refuse = [&](std::string_view why) {
        return fail(ErrorCode::InvalidChange,
            fmt::format("change {} of actor {} refused: {}", data.seq, data.actor.to_hex(), why));
    };
    if (data.actor.empty() || data.ops.empty() || data.start_op == 0)
        return refuse("it is empty");

    std::uint32_t actor = intern(data.actor);
    // An actor's changes are taken without gaps or repeats: after its change 4, only change 5
    // passes.
    if (data.seq != last_seq[actor] + 1)
        return refuse(fmt::format("the actor's last change here is {}", last_seq[actor]));
    // Each operation must come after everything it was made on, or the
    // ordering of concurrent text insertions breaks.
    for (const ChangeHash& dep : data.deps)
        if (ChangeAccess::data(history[by_hash.at(dep)]).max_op() >= data.start_op)
            return refuse("its counter does not follow its dependencies");

    // The operations of one change never depend on each other (a document
    // makes one change per write), so each is checked against the state
    // before the change and nothing is touched unless all pass.
    for (const Op& op : data.ops)
        if (auto checked = check_op(op); !checked)
            return refuse(checked.error().text);
    // Each operation starts where the one before ended. With start_op 10, an insertion of three
    // characters takes 10 to 12 and the next operation gets 13.
    std::uint64_t counter = data.start_op;
    for (const Op& op : data.ops) {
        apply_op(op, OpId{counter, actor});
        counter += counters_used(op);
    }

    last_seq[actor] = data.seq;
    // A concurrent change may end below the clock: at 20, one ending at 12 leaves it at 20, so the
    // next local operation is still newer than all applied here.
    max_op = std::max(max_op, data.max_op());
    return {};
}

bool State::ready(const Change& change) const
{
    // A change without dependencies is ready at once, since all_of holds for an empty range.
    const auto& deps = change.deps();
    return std::all_of(deps.begin(), deps.end(), [&](const ChangeHash& dep) { return by_hash.contains(dep); });
}

Status State::drain_waiting()
{
    bool progress = !waiting.empty();
    // A change may release one that stands earlier in the list, so passes repeat until one
    // integrates nothing. If C needs B, B needs A, and A is here, the list C, B takes B in the
    // first pass and C in the second.
    while (progress) {
        progress = false;
        for (std::size_t i = 0; i < waiting.size();) {
            if (!ready(waiting[i])) {
                ++i;
                continue;
            }
            // Copied because the erase destroys the element, and i stays because the next one
            // moves into its place. The change leaves the list before integrate runs, so a refused
            // one is not tried again.
            Change change = waiting[i];
            waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(i));
            waiting_hashes.erase(change.hash());
            VESK_TRY_VOID(integrate(change));
            progress = true;
        }
    }
    return {};
}

Status State::check_op(const Op& op) const
{
    if (const auto* put = std::get_if<PutOp>(&op)) {
        VESK_TRY(map_at(put->obj));
        const auto* str = std::get_if<std::string>(&put->value);
        if (!is_utf8(put->key) || (str && !is_utf8(*str)))
            return fail(ErrorCode::InvalidUtf8, "a key or string is not UTF-8");
    } else if (const auto* make = std::get_if<MakeObjectOp>(&op)) {
        VESK_TRY(map_at(make->obj));
        if (!is_utf8(make->key))
            return fail(ErrorCode::InvalidUtf8, "a key is not UTF-8");
    } else if (const auto* del = std::get_if<DeleteKeyOp>(&op)) {
        VESK_TRY(map_at(del->obj));
    } else if (const auto* insert = std::get_if<InsertOp>(&op)) {
        const TextObject* text = VESK_TRY(text_at(insert->obj));
        auto after = find(insert->after);
        if (insert->chars.empty() || !after || !text->sequence.contains(*after))
            return fail(ErrorCode::InvalidChange, "an insertion after an unknown character");
    } else if (const auto* erase = std::get_if<DeleteCharsOp>(&op)) {
        const TextObject* text = VESK_TRY(text_at(erase->obj));
        std::vector<OpId> ids;
        ids.reserve(erase->chars.size());
        for (const OpRef& ref : erase->chars) {
            auto id = find(ref);
            // find resolves counter 0 to the start of the text, which is no character to delete,
            // so it is ruled out separately.
            if (!id || ref.counter == 0)
                return fail(ErrorCode::InvalidChange, "a deletion of an unknown character");
            ids.push_back(*id);
        }
        if (!text->sequence.contains_all(ids))
            return fail(ErrorCode::InvalidChange, "a deletion of an unknown character");
    }
    return {};
}

// Relies on check_op having passed for this operation: at(), std::get and the dereferenced find
// have no error path here.
void State::apply_op(const Op& op, OpId id)
{
    if (const auto* put = std::get_if<PutOp>(&op)) {
        assign(put->obj, put->key, id, to_value(put->value));
    } else if (const auto* make = std::get_if<MakeObjectOp>(&op)) {
        // The object is created even when its key goes to a newer write in assign, so operations
        // addressed to its id still find it.
        ObjId created = to_obj(id);
        if (make->type == ObjType::Map)
            objects.emplace(created, MapObject{});
        else
            objects.emplace(created, TextObject{});
        assign(make->obj, make->key, id, ObjectRef{created, make->type});
    } else if (const auto* del = std::get_if<DeleteKeyOp>(&op)) {
        assign(del->obj, del->key, id, std::nullopt);
    } else if (const auto* insert = std::get_if<InsertOp>(&op)) {
        auto& text = std::get<TextObject>(objects.at(insert->obj));
        text.sequence.insert_after(*find(insert->after), id, insert->chars, order());
    } else if (const auto* erase = std::get_if<DeleteCharsOp>(&op)) {
        std::vector<OpId> ids;
        ids.reserve(erase->chars.size());
        for (const OpRef& ref : erase->chars)
            ids.push_back(*find(ref));
        std::get<TextObject>(objects.at(erase->obj)).sequence.remove(ids);
    }
}

void State::assign(const ObjId& obj, const std::string& key, OpId id, std::optional<Value> value)
{
    auto& entries = std::get<MapObject>(objects.at(obj)).entries;
    // An older write changes nothing: a slot won at counter 9 ignores one with counter 7 that
    // arrives later. Equal counters are decided by the actors' bytes.
    auto it = entries.find(key);
    if (it == entries.end())
        entries.emplace(key, Slot{id, std::move(value)});
    else if (order().newer(id, it->second.winner))
        it->second = Slot{id, std::move(value)};
}

} // namespace collab_doc::detail
