#include <algorithm>

#include "state.hpp"

// Growing the last local change while nobody has seen it, so that a text
// typed a character at a time is one change and not one per character.
namespace collab_doc::detail {

ChangeData* State::open_tail()
{
    if (tail_seen || history.empty() || !waiting.empty())
        return nullptr;
    // An unsealed tail is the only head it will have once sealed; a sealed
    // one must be the only head now.
    const bool unsealed = has_unsealed();
    if (!unsealed && heads.size() != 1)
        return nullptr;
    ChangeData* tail = ChangeAccess::open_data(history.back());
    if (tail == nullptr || (!unsealed && tail->hash != *heads.begin()) || tail->actor != actors[0]
        || tail->ops.size() != 1 || tail->max_op() != max_op)
        return nullptr;
    return tail;
}

void State::rehash_tail(ChangeData& tail)
{
    if (has_unsealed())
        return; // hashed when sealed
    by_hash.erase(tail.hash);
    heads.erase(tail.hash);
    tail.hash = hash_change(tail);
    by_hash.emplace(tail.hash, history.size() - 1);
    heads.insert(tail.hash);
}

void State::drop_tail(const ChangeData& tail)
{
    // An unsealed tail never reached by_hash or the heads.
    if (!has_unsealed()) {
        by_hash.erase(tail.hash);
        heads.erase(tail.hash);
        heads.insert(tail.deps.begin(), tail.deps.end());
        --sealed;
    }
    last_seq[0] = tail.seq - 1;
    max_op = tail.start_op - 1;
    history.pop_back();
    // The change before may have been handed out already.
    tail_seen = true;
}

bool State::extend_tail(const ObjId& text_obj, std::size_t pos, std::size_t delete_count, const std::u32string& chars)
{
    ChangeData* tail = open_tail();
    if (tail == nullptr || (delete_count > 0 && !chars.empty()))
        return false;
    TextSequence& sequence = std::get<TextObject>(objects.at(text_obj)).sequence;
    Op& op = tail->ops.front();
    auto* insert = std::get_if<InsertOp>(&op);
    if (insert != nullptr && insert->obj != text_obj)
        return false;

    if (delete_count == 0) {
        // Typing on right after the last character this change inserted;
        // nothing newer can follow that character.
        const OpId last{max_op, 0};
        if (insert == nullptr || sequence.id_before(pos) != last)
            return false;
        sequence.insert_after(last, OpId{max_op + 1, 0}, chars, order());
        insert->chars += chars;
        max_op += chars.size();
        rehash_tail(*tail);
        return true;
    }

    std::vector<OpId> doomed = sequence.ids_at(pos, delete_count);
    if (insert != nullptr) {
        // Only the last characters the change inserted, in their order.
        if (delete_count > insert->chars.size())
            return false;
        for (std::size_t i = 0; i < delete_count; ++i)
            if (doomed[i] != OpId{max_op - delete_count + 1 + i, 0})
                return false;
        sequence.erase(doomed);
        insert->chars.resize(insert->chars.size() - delete_count);
        max_op -= delete_count;
        if (insert->chars.empty())
            drop_tail(*tail);
        else
            rehash_tail(*tail);
        return true;
    }
    auto* erase = std::get_if<DeleteCharsOp>(&op);
    if (erase == nullptr || erase->obj != text_obj)
        return false;
    for (OpId id : doomed)
        erase->chars.push_back(to_ref(id));
    sequence.remove(doomed);
    rehash_tail(*tail);
    return true;
}

} // namespace collab_doc::detail
