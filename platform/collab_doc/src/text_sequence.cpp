/*
 * Keeps one text as a vector of elements in document order and translates between positions, ids
 * and vector indexes. Positions count visible elements only, while lookups by id also find hidden
 * ones, so an insertion can still anchor on a removed character. The three mutating methods keep
 * visible_ equal to the number of visible elements, and id_before relies on that count when it
 * walks from the back. A reference id that is not in the vector ends in a panic.
 */
#include "text_sequence.hpp"

#include <algorithm>
#include <unordered_set>

#include "base/panic.hpp"
#include "utf8.hpp"

namespace collab_doc::detail {

std::string TextSequence::text() const
{
    std::string out;
    // visible_ counts characters, not bytes, so this is a lower bound and text beyond ASCII makes
    // the string grow.
    out.reserve(visible_);
    for (const Element& element : elements_)
        if (element.visible)
            append_utf8(out, element.scalar);
    return out;
}

OpId TextSequence::id_before(std::size_t pos) const
{
    if (pos == 0)
        return text_start;
    // Walk from whichever end is nearer in visible characters.
    if (pos > visible_ / 2) {
        // Counting down, the last visible character is number visible_. With 5 visible and pos 4,
        // the walk passes number 5 and returns the next visible one. A pos above visible_ never
        // matches and reaches the panic.
        std::size_t seen = visible_;
        for (auto it = elements_.rbegin(); it != elements_.rend(); ++it) {
            if (!it->visible)
                continue;
            if (seen == pos)
                return it->id;
            --seen;
        }
    } else {
        std::size_t seen = 0;
        for (const Element& element : elements_) {
            if (!element.visible)
                continue;
            if (++seen == pos)
                return element.id;
        }
    }
    vesk::panic("text position beyond the checked length");
}

std::vector<OpId> TextSequence::ids_at(std::size_t pos, std::size_t count) const
{
    std::vector<OpId> ids;
    ids.reserve(count);
    std::size_t seen = 0;
    for (const Element& element : elements_) {
        if (ids.size() == count)
            break;
        if (!element.visible)
            continue;
        // The comparison uses the count before this character: pos 2 with count 2 skips characters
        // 0 and 1 and takes 2 and 3.
        if (seen++ >= pos)
            ids.push_back(element.id);
    }
    if (ids.size() != count)
        vesk::panic("text range beyond the checked length");
    return ids;
}

bool TextSequence::contains(OpId id) const
{
    if (id == text_start)
        return true;
    return std::any_of(elements_.rbegin(), elements_.rend(), [&](const Element& e) { return e.id == id; });
}

bool TextSequence::contains_all(std::span<const OpId> ids) const
{
    // The set folds duplicates, so a repeated id needs one match. Hidden elements match too, and
    // an empty list gives true.
    std::unordered_set<OpId, OpIdHash> wanted(ids.begin(), ids.end());
    for (const Element& element : elements_)
        wanted.erase(element.id);
    return wanted.empty();
}

std::size_t TextSequence::index_after(OpId ref) const
{
    if (ref == text_start)
        return 0;
    // i stays one past the element examined, so it is already the insertion index and never wraps
    // below zero.
    for (std::size_t i = elements_.size(); i > 0; --i)
        if (elements_[i - 1].id == ref)
            return i;
    vesk::panic("text insertion after an unknown character");
}

void TextSequence::insert_after(OpId ref, OpId first, std::u32string_view chars, const OpOrder& order)
{
    // Whatever directly follows `ref` with a higher id than ours was inserted
    // concurrently after `ref` (or after one of those); it keeps its place in
    // front. The first lower id marks where our characters go.
    std::size_t at = index_after(ref);
    while (at < elements_.size() && order.newer(elements_[at].id, first))
        ++at;
    // Building the block first lets the vector shift its tail once instead of once per character.
    std::vector<Element> block;
    block.reserve(chars.size());
    for (std::size_t i = 0; i < chars.size(); ++i)
        block.push_back(Element{OpId{first.counter + i, first.actor}, chars[i], true});
    elements_.insert(elements_.begin() + static_cast<std::ptrdiff_t>(at), block.begin(), block.end());
    visible_ += chars.size();
}

void TextSequence::remove(std::span<const OpId> ids)
{
    std::unordered_set<OpId, OpIdHash> doomed(ids.begin(), ids.end());
    for (Element& element : elements_) {
        // Skipping hidden elements keeps visible_ from being lowered twice for one character.
        if (element.visible && doomed.contains(element.id)) {
            element.visible = false;
            --visible_;
        }
    }
}

void TextSequence::erase(std::span<const OpId> ids)
{
    std::unordered_set<OpId, OpIdHash> doomed(ids.begin(), ids.end());
    // Hidden elements stay even when listed, so each element dropped here was counted in visible_.
    auto gone = std::remove_if(elements_.begin(), elements_.end(),
                               [&](const Element& e) { return e.visible && doomed.contains(e.id); });
    // The count must be taken before the erase below, which invalidates gone.
    visible_ -= static_cast<std::size_t>(elements_.end() - gone);
    elements_.erase(gone, elements_.end());
}

} // namespace collab_doc::detail
