/*
 * Turns a key press into an edit or a caret move on a TextBuffer. Clipboard and select-all
 * shortcuts are tried first, then the deletion and movement keys. The outcome tells the caller
 * what to do next: Edited means the text changed, Kept means the key was used up but the text is
 * the same, and NotOurs leaves the key to someone else.
 */
#include "vesk_ui/widgets/text_editing.hpp"

#include "vesk_ui/clipboard.hpp"

namespace vesk_ui {

namespace {

enum class Command : std::uint8_t { None, SelectAll, Copy, Cut, Paste };

bool is_letter(const Event& event, char lower)
{
    // The size test comes first, so text[0] is read only when there is one byte. Upper case counts
    // too: for 'c' the sum is 99 - 97 + 65 = 67, which is 'C'.
    return event.key == Key::Character && event.text.size() == 1 &&
           (event.text[0] == lower || event.text[0] == lower - 'a' + 'A');
}

Command command_of(const Event& event)
{
    const Modifiers& m = event.modifiers;
    if (m.alt || m.super)
        return Command::None;
    if (m.ctrl && !m.shift) {
        if (is_letter(event, 'a'))
            return Command::SelectAll;
        if (is_letter(event, 'c') || event.key == Key::Insert)
            return Command::Copy;
        if (is_letter(event, 'x'))
            return Command::Cut;
        if (is_letter(event, 'v'))
            return Command::Paste;
    }
    // Shift+Delete has to be caught here, or the key switch further down would treat it as a plain
    // forward delete.
    if (m.shift && !m.ctrl) {
        if (event.key == Key::Delete)
            return Command::Cut;
        if (event.key == Key::Insert)
            return Command::Paste;
    }
    return Command::None;
}

EditKeyOutcome edited_if(bool changed) { return changed ? EditKeyOutcome::Edited : EditKeyOutcome::Kept; }

} // namespace

EditKeyOutcome apply_edit_key(TextBuffer& buffer, const Event& event, Clipboard* clipboard, FieldSecrecy secrecy)
{
    if (!event.is_key() || event.key_state != KeyPressed)
        return EditKeyOutcome::NotOurs;
    const bool secret = secrecy == FieldSecrecy::Secret;
    switch (command_of(event)) {
    case Command::SelectAll:
        buffer.select_all();
        return EditKeyOutcome::Kept;
    case Command::Copy:
        // In a secret field, or without a clipboard or a selection, nothing is copied, yet the key
        // still counts as used.
        if (clipboard != nullptr && !secret && buffer.has_selection())
            clipboard->set_text(buffer.selected());
        return EditKeyOutcome::Kept;
    case Command::Cut:
        if (clipboard != nullptr && !secret && buffer.has_selection()) {
            // Copied before the erase, because selected() is a view of bytes that backspace()
            // wipes. With a selection open, backspace() removes just that.
            clipboard->set_text(buffer.selected());
            return edited_if(buffer.backspace());
        }
        return EditKeyOutcome::Kept;
    case Command::Paste:
        if (clipboard == nullptr)
            return EditKeyOutcome::Kept;
        // insert() drops line breaks, so several pasted lines join into one.
        return edited_if(buffer.insert(clipboard->text()));
    case Command::None:
        break;
    }

    const bool shift = event.modifiers.shift;
    const bool by_word = event.modifiers.ctrl;
    if (event.modifiers.alt || event.modifiers.super)
        return EditKeyOutcome::NotOurs;
    switch (event.key) {
    case Key::Backspace:
        // Deleting by word would show where the words of a hidden text begin. In a secret field
        // the selection is first stretched to the start, so delete_word_back() removes everything
        // before the caret: "my pass" with the caret at its end becomes empty, not "my ".
        if (by_word && secret && !buffer.has_selection())
            buffer.set_caret(0, true);
        return edited_if(by_word ? buffer.delete_word_back() : buffer.backspace());
    case Key::Delete:
        if (by_word && secret && !buffer.has_selection())
            buffer.move_end(true);
        return edited_if(by_word ? buffer.delete_word_forward() : buffer.delete_forward());
    case Key::ArrowLeft:
        // For the same reason a word move in a secret field goes all the way to the end of the
        // text on that side.
        if (by_word && secret)
            buffer.move_home(shift);
        else if (by_word)
            buffer.move_word_left(shift);
        else
            buffer.move_left(shift);
        return EditKeyOutcome::Kept;
    case Key::ArrowRight:
        if (by_word && secret)
            buffer.move_end(shift);
        else if (by_word)
            buffer.move_word_right(shift);
        else
            buffer.move_right(shift);
        return EditKeyOutcome::Kept;
    case Key::Home:
        buffer.move_home(shift);
        return EditKeyOutcome::Kept;
    case Key::End:
        buffer.move_end(shift);
        return EditKeyOutcome::Kept;
    default:
        return EditKeyOutcome::NotOurs;
    }
}

} // namespace vesk_ui
