#pragma once

#include <cstdint>

#include "vesk_ui/event.hpp"
#include "vesk_ui/widgets/text_buffer.hpp"

// The editing keys every one-line text field answers, in one place so that
// every field answers them alike: Ctrl+A selects all; the arrows, Home and
// End move the caret (with Shift they select, with Ctrl the arrows go by
// words); Backspace and Delete delete (with Ctrl, a word); Ctrl+C, Ctrl+X
// and Ctrl+V (and Ctrl+Insert, Shift+Delete, Shift+Insert) copy, cut and
// paste through the event's clipboard.
namespace vesk_ui {

enum class EditKeyOutcome : std::uint8_t {
    // Not an editing key: the key goes on to whoever else wants it.
    NotOurs,
    // An editing key that changed nothing in the text (a move, a copy, a
    // delete at the edge).
    Kept,
    // The text changed.
    Edited,
};

enum class FieldSecrecy : std::uint8_t {
    Plain,
    // A password: its text never goes to the clipboard, and a word is the
    // whole field, so Ctrl+Backspace tells nothing about where words end.
    Secret,
};

EditKeyOutcome apply_edit_key(TextBuffer& buffer, const Event& event, Clipboard* clipboard,
                              FieldSecrecy secrecy = FieldSecrecy::Plain);

} // namespace vesk_ui
