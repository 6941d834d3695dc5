#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vesk_ui {

// One line of UTF-8 text being edited: the text, a caret and a selection
// anchor, both byte offsets that always stand on character boundaries.
// Every edit builds the new text and wipes the old one, and the buffer
// wipes its text when it is dropped, so a typed password does not linger
// in freed memory.
class TextBuffer {
public:
    TextBuffer() = default;
    explicit TextBuffer(std::string text);
    TextBuffer(const TextBuffer&) = default;
    TextBuffer(TextBuffer&&) noexcept = default;
    TextBuffer& operator=(const TextBuffer& other);
    TextBuffer& operator=(TextBuffer&& other) noexcept;
    ~TextBuffer();

    const std::string& text() const { return text_; }
    std::size_t caret() const { return caret_; }
    std::size_t anchor() const { return anchor_; }
    bool has_selection() const { return caret_ != anchor_; }
    std::size_t selection_start() const { return caret_ < anchor_ ? caret_ : anchor_; }
    std::size_t selection_end() const { return caret_ < anchor_ ? anchor_ : caret_; }
    std::string_view selected() const;

    // Replaces the whole text; the caret goes to its end.
    void set_text(std::string text);
    // Replaces the selection with `text`, without line breaks and other
    // control characters (a field is one line). Answers whether the text
    // changed.
    bool insert(std::string_view text);
    // Deletes the selection, else the character before (Backspace) or
    // after (Delete) the caret.
    bool backspace();
    bool delete_forward();
    // Deletes the selection, else back to the start of the word before the
    // caret, or on to the end of the word after it.
    bool delete_word_back();
    bool delete_word_forward();

    // Caret moves; with `extend` the anchor stays, growing the selection.
    void move_left(bool extend);
    void move_right(bool extend);
    void move_home(bool extend);
    void move_end(bool extend);
    // Caret moves by words: to the start of the word before the caret, to
    // the end of the word after it.
    void move_word_left(bool extend);
    void move_word_right(bool extend);
    void select_all();
    // Drops the selection, keeping the caret.
    void collapse() { anchor_ = caret_; }
    // Puts the caret on the boundary at or before `offset`.
    void set_caret(std::size_t offset, bool extend);

    // Character boundaries next to an offset.
    std::size_t previous_boundary(std::size_t offset) const;
    std::size_t next_boundary(std::size_t offset) const;
    // Word edges next to an offset: words are runs of anything but blanks
    // and ASCII punctuation.
    std::size_t previous_word_start(std::size_t offset) const;
    std::size_t next_word_end(std::size_t offset) const;
    // Number of characters (code points).
    std::size_t length() const;

private:
    bool erase_selection();
    // Deletes the text between the caret and `to`.
    bool erase_to(std::size_t to);
    // Takes `next` as the text and wipes the text it replaces.
    void replace(std::string next);

    std::string text_;
    std::size_t caret_ = 0;
    std::size_t anchor_ = 0;
};

} // namespace vesk_ui
