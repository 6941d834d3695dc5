/*
 * Holds single-line UTF-8 text with a caret and an anchor, both byte offsets; the stretch between
 * them is the selection. Incoming text passes through clean(), and edits build a new string and
 * hand it to replace(), which zeroes the old bytes first. Since replace() leaves the caret and
 * anchor alone, an edit has to put them right afterwards. The boundary and word helpers return
 * character starts, so that no edit cuts a character in half.
 */
#include "vesk_ui/widgets/text_buffer.hpp"

#include <algorithm>
#include <cctype>

#include <string.h>

namespace vesk_ui {

namespace {

bool is_continuation(unsigned char c) { return (c & 0xc0) == 0x80; }

// Length of the UTF-8 sequence starting with `lead`, or 0 for a byte that
// cannot start one.
std::size_t sequence_length(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xc2 && lead <= 0xdf)
        return 2;
    if (lead >= 0xe0 && lead <= 0xef)
        return 3;
    if (lead >= 0xf0 && lead <= 0xf4)
        return 4;
    return 0;
}

// Keeps whole, valid-looking sequences and drops control characters and
// broken bytes, so the buffer always holds well-formed text.
std::string clean(std::string_view text)
{
    std::string out;
    // The output is never longer than the input, so this one allocation is enough and growth
    // leaves no partial copies behind.
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        auto lead = static_cast<unsigned char>(text[i]);
        std::size_t n = sequence_length(lead);
        if (n == 0 || i + n > text.size()) {
            ++i;
            continue;
        }
        bool whole = true;
        for (std::size_t k = 1; k < n; ++k)
            whole = whole && is_continuation(static_cast<unsigned char>(text[i + k]));
        if (!whole) {
            // Skips the lead byte alone, so a good character right after it survives: of the bytes
            // c3 41, c3 goes and the "A" stays.
            ++i;
            continue;
        }
        if (n == 1 && (lead < 0x20 || lead == 0x7f)) {
            // A tab becomes a space; other controls (line breaks) vanish.
            if (lead == '\t')
                out.push_back(' ');
            ++i;
            continue;
        }
        if (n == 2 && lead == 0xc2 && static_cast<unsigned char>(text[i + 1]) < 0xa0) {
            i += n;  // C1 controls
            continue;
        }
        out.append(text.substr(i, n));
        i += n;
    }
    return out;
}

// Blanks and ASCII punctuation part words; every other character (any
// non-ASCII one too) belongs to a word.
bool parts_words(unsigned char c) { return c < 0x80 && !std::isalnum(c); }

void wipe(std::string& text)
{
    // Only size() bytes are zeroed, so this has to come before clear(). A plain memset on memory
    // about to be released could be optimised away; explicit_bzero is not.
    if (!text.empty())
        explicit_bzero(text.data(), text.size());
    text.clear();
}

} // namespace

TextBuffer::TextBuffer(std::string text) { set_text(std::move(text)); }

TextBuffer& TextBuffer::operator=(const TextBuffer& other)
{
    if (this != &other) {
        replace(other.text_);
        caret_ = other.caret_;
        anchor_ = other.anchor_;
    }
    return *this;
}

TextBuffer& TextBuffer::operator=(TextBuffer&& other) noexcept
{
    // Without this test a self-move would wipe the very text it is about to take.
    if (this != &other) {
        wipe(text_);
        text_ = std::move(other.text_);
        caret_ = other.caret_;
        anchor_ = other.anchor_;
    }
    return *this;
}

TextBuffer::~TextBuffer() { wipe(text_); }

// Takes the new text by value, so a string made from text_ is complete before the old bytes are
// zeroed.
void TextBuffer::replace(std::string next)
{
    wipe(text_);
    text_ = std::move(next);
}

// The view points into text_ and is valid only until the next edit.
std::string_view TextBuffer::selected() const
{
    return std::string_view(text_).substr(selection_start(), selection_end() - selection_start());
}

void TextBuffer::set_text(std::string text)
{
    replace(clean(text));
    wipe(text);
    caret_ = anchor_ = text_.size();
}

// With "hello", the anchor at 1 and the caret at 4, this leaves "ho" and puts both offsets at 1.
bool TextBuffer::erase_selection()
{
    if (!has_selection())
        return false;
    std::size_t start = selection_start();
    std::string next = text_.substr(0, start);
    next.append(text_, selection_end());
    replace(std::move(next));
    caret_ = anchor_ = start;
    return true;
}

bool TextBuffer::insert(std::string_view text)
{
    // Cleaning copies the text before the erase, so `text` may be a view into this buffer. A piece
    // that cleans to nothing still removes the selection, and the result reports that.
    std::string piece = clean(text);
    bool changed = erase_selection();
    if (piece.empty())
        return changed;
    std::string next;
    next.reserve(text_.size() + piece.size());
    next.append(text_, 0, caret_);
    next.append(piece);
    next.append(text_, caret_);
    // Read before the wipe, which empties the piece. The count is in bytes: an "é" inserted at
    // offset 1 moves the caret to 3.
    std::size_t inserted = piece.size();
    wipe(piece);
    replace(std::move(next));
    caret_ += inserted;
    anchor_ = caret_;
    return true;
}

bool TextBuffer::backspace()
{
    if (erase_selection())
        return true;
    if (caret_ == 0)
        return false;
    std::size_t start = previous_boundary(caret_);
    std::string next = text_.substr(0, start);
    next.append(text_, caret_);
    replace(std::move(next));
    caret_ = anchor_ = start;
    return true;
}

bool TextBuffer::delete_forward()
{
    if (erase_selection())
        return true;
    if (caret_ >= text_.size())
        return false;
    std::string next = text_.substr(0, caret_);
    next.append(text_, next_boundary(caret_));
    replace(std::move(next));
    // The caret stays where it is, because only text after it was removed.
    anchor_ = caret_;
    return true;
}

// Turns the range into a selection and erases that, so `to` may lie on either side of the caret.
// The anchor is overwritten, so callers deal with an existing selection first.
bool TextBuffer::erase_to(std::size_t to)
{
    if (to == caret_)
        return false;
    anchor_ = caret_;
    caret_ = to;
    return erase_selection();
}

bool TextBuffer::delete_word_back()
{
    if (erase_selection())
        return true;
    return erase_to(previous_word_start(caret_));
}

bool TextBuffer::delete_word_forward()
{
    if (erase_selection())
        return true;
    return erase_to(next_word_end(caret_));
}

void TextBuffer::move_word_left(bool extend)
{
    caret_ = previous_word_start(caret_);
    if (!extend)
        anchor_ = caret_;
}

void TextBuffer::move_word_right(bool extend)
{
    caret_ = next_word_end(caret_);
    if (!extend)
        anchor_ = caret_;
}

// Goes back over separators, then over the word before them: in "foo, bar" offset 8 gives 5, and 5
// gives 0. Walking by bytes splits no character, since non-ASCII bytes count as word bytes and the
// walk stops only next to an ASCII byte or at the start.
std::size_t TextBuffer::previous_word_start(std::size_t offset) const
{
    offset = std::min(offset, text_.size());
    while (offset > 0 && parts_words(static_cast<unsigned char>(text_[offset - 1])))
        --offset;
    while (offset > 0 && !parts_words(static_cast<unsigned char>(text_[offset - 1])))
        --offset;
    return offset;
}

// The mirror image of previous_word_start(): in "foo, bar" offset 0 gives 3, and 3 gives 8.
std::size_t TextBuffer::next_word_end(std::size_t offset) const
{
    offset = std::min(offset, text_.size());
    while (offset < text_.size() && parts_words(static_cast<unsigned char>(text_[offset])))
        ++offset;
    while (offset < text_.size() && !parts_words(static_cast<unsigned char>(text_[offset])))
        ++offset;
    return offset;
}

void TextBuffer::move_left(bool extend)
{
    // A plain move with a selection open goes to its left edge instead of one character from the
    // caret.
    if (has_selection() && !extend)
        caret_ = selection_start();
    else
        caret_ = previous_boundary(caret_);
    if (!extend)
        anchor_ = caret_;
}

void TextBuffer::move_right(bool extend)
{
    if (has_selection() && !extend)
        caret_ = selection_end();
    else
        caret_ = next_boundary(caret_);
    if (!extend)
        anchor_ = caret_;
}

void TextBuffer::move_home(bool extend)
{
    caret_ = 0;
    if (!extend)
        anchor_ = caret_;
}

void TextBuffer::move_end(bool extend)
{
    caret_ = text_.size();
    if (!extend)
        anchor_ = caret_;
}

void TextBuffer::select_all()
{
    anchor_ = 0;
    caret_ = text_.size();
}

void TextBuffer::set_caret(std::size_t offset, bool extend)
{
    offset = std::min(offset, text_.size());
    // An offset inside a character moves back to its start: in "é", offset 1 becomes 0.
    while (offset > 0 && offset < text_.size() && is_continuation(static_cast<unsigned char>(text_[offset])))
        --offset;
    caret_ = offset;
    if (!extend)
        anchor_ = caret_;
}

std::size_t TextBuffer::previous_boundary(std::size_t offset) const
{
    if (offset == 0)
        return 0;
    offset = std::min(offset, text_.size()) - 1;
    while (offset > 0 && is_continuation(static_cast<unsigned char>(text_[offset])))
        --offset;
    return offset;
}

std::size_t TextBuffer::next_boundary(std::size_t offset) const
{
    if (offset >= text_.size())
        return text_.size();
    // Below the end of the text this moves on by at least one byte, so a loop that steps through
    // the boundaries comes to an end.
    ++offset;
    while (offset < text_.size() && is_continuation(static_cast<unsigned char>(text_[offset])))
        ++offset;
    return offset;
}

std::size_t TextBuffer::length() const
{
    return static_cast<std::size_t>(
        std::count_if(text_.begin(), text_.end(), [](char c) { return !is_continuation(static_cast<unsigned char>(c)); }));
}

} // namespace vesk_ui
