#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "op_id.hpp"

namespace collab_doc::detail {

// The characters of one text object in document order, deleted ones kept as
// invisible markers (a replicated growable array). Every operation scans the
// array once at most, so an edit costs O(n) in the worst case; lookups start
// from the end, where typing usually happens.
class TextSequence {
public:
    std::size_t length() const { return visible_; }
    std::string text() const;

    // The id of the visible character just before position `pos` (the start
    // marker for 0). Requires pos <= length().
    OpId id_before(std::size_t pos) const;
    // The ids of `count` visible characters from `pos`. Requires the range to
    // lie within the text.
    std::vector<OpId> ids_at(std::size_t pos, std::size_t count) const;

    bool contains(OpId id) const;
    bool contains_all(std::span<const OpId> ids) const;

    // Inserts characters with the consecutive ids first, first + 1, ... after
    // the character `ref`. Characters that concurrent insertions put after
    // `ref` with a higher id stay in front, so every replica ends with the
    // same order. Requires contains(ref).
    void insert_after(OpId ref, OpId first, std::u32string_view chars, const OpOrder& order);
    // Hides the characters with these ids; hiding twice is harmless.
    void remove(std::span<const OpId> ids);
    // Takes visible characters out altogether, markers and all: for
    // characters no other replica can know of.
    void erase(std::span<const OpId> ids);

private:
    struct Element {
        OpId id;
        char32_t scalar;
        bool visible;
    };

    std::size_t index_after(OpId ref) const;

    std::vector<Element> elements_;
    std::size_t visible_ = 0;
};

} // namespace collab_doc::detail
