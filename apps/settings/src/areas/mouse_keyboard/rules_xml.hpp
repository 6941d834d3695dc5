#pragma once

// A small reader for the keyboard rules files: well-formed XML in UTF-8,
// read in one pass as elements opening and closing and the text between
// them. The rules are read as part of the first frame's catalogue, so this
// stands in for a general XML library (and the Unicode library it brings),
// which cost more to load than the file costs to read.
//
// What it takes: the declaration, comments, processing instructions and a
// document type (skipped; one with an internal subset is refused, as are
// entities other than the predefined and character references), elements
// with attributes (skipped), text and CDATA sections. What it refuses: a
// document that is not UTF-8, a truncated one, mismatched tags, text or a
// second element outside the root.

#include <functional>
#include <string_view>

namespace settings::areas::mouse_keyboard {

struct XmlHandlers {
    std::function<void(std::string_view name)> start;
    std::function<void(std::string_view name)> end;
    // One run of text between two tags, references decoded; a comment or a
    // CDATA section splits a run.
    std::function<void(std::string_view text)> text;
};

// Reads `document` to its end; false when it is not well formed (the
// handlers may have seen part of it).
bool read_xml(std::string_view document, const XmlHandlers& handlers);

} // namespace settings::areas::mouse_keyboard
