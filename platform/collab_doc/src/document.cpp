/*
 * Gives a document its map and text edits and reads as checks in front of State. A read resolves
 * the object id to a map or a text and answers from its entries or its sequence. A write validates
 * its arguments first, then phrases the edit as operations and hands them to commit_local, which
 * makes one change of them. A text splice first tries to grow the last change through extend_tail.
 * Failures come back as a Result or Status.
 */
#include "collab_doc/document.hpp"

#include <fmt/format.h>

#include "state.hpp"
#include "utf8.hpp"

namespace collab_doc {

using detail::ChangeAccess;
using detail::State;

Document::Document() : state_(std::make_unique<State>(ActorId::random())) {}

Document::Document(std::unique_ptr<State> state) : state_(std::move(state)) {}

Result<Document> Document::with_actor(ActorId actor)
{
    if (actor.empty())
        return fail(ErrorCode::InvalidActorId, "an actor id needs at least one byte");
    return Document(std::make_unique<State>(std::move(actor)));
}

// Defaulted here, where state.hpp makes State complete, because destroying the unique_ptr needs
// the full type.
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

const ActorId& Document::actor_id() const { return state_->actors[0]; }

Result<std::optional<Value>> Document::get(const ObjId& obj, std::string_view key) const
{
    const detail::MapObject* map = VESK_TRY(state_->map_at(obj));
    auto it = map->entries.find(key);
    if (it == map->entries.end())
        return std::nullopt;
    // A slot won by a delete holds no value, so a deleted key reads the same as one never written.
    return it->second.value;
}

Result<std::vector<std::string>> Document::keys(const ObjId& obj) const
{
    const detail::MapObject* map = VESK_TRY(state_->map_at(obj));
    std::vector<std::string> keys;
    // The map is sorted, so the keys come out in byte order; slots of deleted keys are still in it
    // and are skipped.
    for (const auto& [key, slot] : map->entries)
        if (slot.value)
            keys.push_back(key);
    return keys;
}

namespace {

Status check_key(std::string_view key)
{
    if (!detail::is_utf8(key))
        return fail(ErrorCode::InvalidUtf8, "the key is not UTF-8");
    return {};
}

} // namespace

Status Document::put(const ObjId& obj, std::string_view key, ScalarValue value)
{
    VESK_TRY(state_->map_at(obj));
    VESK_TRY_VOID(check_key(key));
    if (const auto* str = std::get_if<std::string>(&value); str && !detail::is_utf8(*str))
        return fail(ErrorCode::InvalidUtf8, "the string is not UTF-8");
    std::vector<detail::Op> ops;
    ops.emplace_back(detail::PutOp{obj, std::string(key), std::move(value)});
    return state_->commit_local(std::move(ops));
}

Result<ObjId> Document::put_object(const ObjId& obj, std::string_view key, ObjType type)
{
    VESK_TRY(state_->map_at(obj));
    VESK_TRY_VOID(check_key(key));
    // The id is worked out before the commit, which moves the counter on: with max_op at 7 the
    // operation takes counter 8, and that names the new object.
    detail::OpId id{state_->next_counter(), 0};
    std::vector<detail::Op> ops;
    ops.emplace_back(detail::MakeObjectOp{obj, std::string(key), type});
    VESK_TRY_VOID(state_->commit_local(std::move(ops)));
    return state_->to_obj(id);
}

Status Document::delete_key(const ObjId& obj, std::string_view key)
{
    const detail::MapObject* map = VESK_TRY(state_->map_at(obj));
    auto it = map->entries.find(key);
    // Deleting a key that holds nothing succeeds without adding a change to the history.
    if (it == map->entries.end() || !it->second.value)
        return {};
    std::vector<detail::Op> ops;
    ops.emplace_back(detail::DeleteKeyOp{obj, std::string(key)});
    return state_->commit_local(std::move(ops));
}

Status Document::splice_text(const ObjId& text_obj, std::size_t pos, std::size_t delete_count, std::string_view insert)
{
    const detail::TextObject* text = VESK_TRY(state_->text_at(text_obj));
    auto chars = detail::decode_utf8(insert);
    if (!chars)
        return fail(ErrorCode::InvalidUtf8, "the inserted text is not UTF-8");
    std::size_t length = text->sequence.length();
    if (pos > length)
        return fail(ErrorCode::IndexOutOfBounds,
            fmt::format("position {} is beyond the end of the text (length {})", pos, length));
    // pos is at most length here, so the subtraction cannot wrap, as pos + delete_count could.
    // With length 5 and pos 3, at most 2 characters can go.
    if (delete_count > length - pos)
        return fail(ErrorCode::IndexOutOfBounds,
            fmt::format("cannot delete {} characters at position {} of a text of length {}", delete_count, pos, length));
    if (delete_count == 0 && chars->empty())
        return {};
    if (state_->extend_tail(text_obj, pos, delete_count, *chars))
        return {};

    std::vector<detail::Op> ops;
    if (delete_count > 0) {
        detail::DeleteCharsOp erase{text_obj, {}};
        for (detail::OpId id : text->sequence.ids_at(pos, delete_count))
            erase.chars.push_back(state_->to_ref(id));
        ops.emplace_back(std::move(erase));
    }
    // Nothing is applied yet, so pos still counts in the old text. The anchor lies before the
    // deleted range and is not one of the characters the first operation removes.
    if (!chars->empty())
        ops.emplace_back(detail::InsertOp{text_obj, state_->to_ref(text->sequence.id_before(pos)), std::move(*chars)});
    return state_->commit_local(std::move(ops));
}

Result<std::string> Document::text(const ObjId& text_obj) const
{
    const detail::TextObject* text = VESK_TRY(state_->text_at(text_obj));
    return text->sequence.text();
}

Result<std::size_t> Document::length(const ObjId& text_obj) const
{
    const detail::TextObject* text = VESK_TRY(state_->text_at(text_obj));
    return text->sequence.length();
}

} // namespace collab_doc
