/*
 * Reads a document in one pass by eating it from the front of a string view and reporting element
 * starts, element ends and text to the handlers. read_xml checks the encoding, then Reader::read
 * picks a method by the prefix of what is left; each one either consumes its construct or returns
 * false, which ends the whole read. Names of open elements are kept on a stack as views into the
 * document, so its bytes must stay in place until the read returns. Handlers run during the pass,
 * so calls made before a failure are not taken back.
 */
#include "areas/mouse_keyboard/rules_xml.hpp"

#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include <glib.h>

namespace settings::areas::mouse_keyboard {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool is_name_start(char c)
{
    // Bytes from 0x80 up belong to multi-byte characters and are accepted without decoding. The
    // cast matters where char is signed: there they would compare as negative.
    const auto u = static_cast<unsigned char>(c);
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || u >= 0x80;
}

bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

bool is_blank(std::string_view text)
{
    for (char c : text)
        if (!is_space(c))
            return false;
    return true;
}

// Appends the UTF-8 form of a code point XML allows; false for one it does
// not (a surrogate, a control character, beyond Unicode).
bool append_code_point(std::uint32_t cp, std::string& out)
{
    const bool allowed = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
                         (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
    if (!allowed)
        return false;
    // GLib writes up to six bytes and no terminator, hence the buffer size and the append by
    // length.
    char buffer[6];
    const auto length = g_unichar_to_utf8(static_cast<gunichar>(cp), buffer);
    out.append(buffer, static_cast<std::size_t>(length));
    return true;
}

// The text with its references decoded; false for an unknown or broken one.
bool decode(std::string_view raw, std::string& out)
{
    out.clear();
    while (!raw.empty()) {
        const auto amp = raw.find('&');
        // Without a further "&" the position is npos and substr takes all that is left, so the
        // last stretch is copied before the return below.
        out.append(raw.substr(0, amp));
        if (amp == std::string_view::npos)
            return true;
        const auto semi = raw.find(';', amp);
        if (semi == std::string_view::npos)
            return false;
        // The name between "&" and ";": for "a&#x41;b" it is "#x41", which appends "A" and leaves
        // "b" for the next round.
        const std::string_view ref = raw.substr(amp + 1, semi - amp - 1);
        raw.remove_prefix(semi + 1);
        if (ref == "lt")
            out += '<';
        else if (ref == "gt")
            out += '>';
        else if (ref == "amp")
            out += '&';
        else if (ref == "quot")
            out += '"';
        else if (ref == "apos")
            out += '\'';
        else if (ref.size() >= 2 && ref[0] == '#') {
            // Only a lower-case "x" marks hexadecimal. In "&#X41;" the digits would be "X41",
            // which the decimal parse refuses.
            const bool hex = ref[1] == 'x';
            const std::string_view digits = ref.substr(hex ? 2 : 1);
            std::uint32_t cp = 0;
            auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
            // from_chars stops at the first character that is no digit, so the end is compared as
            // well: "&#12z;" is refused, as are "&#x;" with no digits and a number too large for
            // 32 bits.
            if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
                !append_code_point(cp, out))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

class Reader {
public:
    Reader(std::string_view document, const XmlHandlers& handlers) : rest_(document), handlers_(handlers) {}

    bool read()
    {
        // A leading byte order mark is not text; left in place it would count as non-blank text
        // outside the root.
        if (rest_.starts_with("\xEF\xBB\xBF"))
            rest_.remove_prefix(3);
        while (!rest_.empty()) {
            if (rest_.front() != '<') {
                if (!text())
                    return false;
            } else if (rest_.starts_with("<?")) {
                if (!skip_past("?>"))
                    return false;
            } else if (rest_.starts_with("<!--")) {
                if (!skip_past("-->"))
                    return false;
            } else if (rest_.starts_with("<![CDATA[")) {
                // Even an empty CDATA section is refused outside the root, where plain text may at
                // least be blank.
                if (open_.empty())
                    return false;
                rest_.remove_prefix(9);
                const auto end = rest_.find("]]>");
                if (end == std::string_view::npos)
                    return false;
                // Passed on undecoded: inside CDATA "&amp;" means those five characters.
                if (handlers_.text)
                    handlers_.text(rest_.substr(0, end));
                rest_.remove_prefix(end + 3);
            } else if (rest_.starts_with("<!DOCTYPE")) {
                if (!document_type())
                    return false;
            } else if (rest_.starts_with("</")) {
                if (!end_tag())
                    return false;
            } else if (!start_tag()) {
                // The fallback for every other "<". Markup such as "<!ELEMENT" ends up here too
                // and fails, because "!" cannot start a name.
                return false;
            }
        }
        // A truncated document leaves elements open, and an empty or comment-only one has no root;
        // both end the loop normally and are caught here.
        return root_seen_ && open_.empty();
    }

private:
    bool skip_past(std::string_view marker)
    {
        const auto end = rest_.find(marker, 2);
        if (end == std::string_view::npos)
            return false;
        rest_.remove_prefix(end + marker.size());
        return true;
    }

    // Takes a name off the front. An empty result means none starts here and nothing was consumed;
    // callers treat that as malformed.
    std::string_view name()
    {
        if (rest_.empty() || !is_name_start(rest_.front()))
            return {};
        std::size_t length = 1;
        while (length < rest_.size() && is_name_char(rest_[length]))
            ++length;
        const auto taken = rest_.substr(0, length);
        rest_.remove_prefix(length);
        return taken;
    }

    void skip_spaces()
    {
        while (!rest_.empty() && is_space(rest_.front()))
            rest_.remove_prefix(1);
    }

    bool text()
    {
        const auto end = rest_.find('<');
        const std::string_view raw = rest_.substr(0, end);
        rest_.remove_prefix(raw.size());
        // Outside the root only literal white space passes. It is tested undecoded, so "&#32;" is
        // refused there.
        if (open_.empty())
            return is_blank(raw);
        if (!decode(raw, decoded_))
            return false;
        // The view points into a buffer that the next text run or attribute value overwrites; a
        // handler that keeps the text has to copy it.
        if (handlers_.text)
            handlers_.text(decoded_);
        return true;
    }

    // Only before the root, and without an internal subset: the entities
    // one could declare are not expanded here.
    bool document_type()
    {
        if (root_seen_)
            return false;
        for (std::size_t i = 9; i < rest_.size(); ++i) {
            const char c = rest_[i];
            if (c == '[')
                return false;
            // Quoted identifiers are jumped over, so a ">" or "[" inside one does not count. The
            // loop's own increment then steps past the closing quote.
            if (c == '"' || c == '\'') {
                const auto close = rest_.find(c, i + 1);
                if (close == std::string_view::npos)
                    return false;
                i = close;
            } else if (c == '>') {
                rest_.remove_prefix(i + 1);
                return true;
            }
        }
        return false;
    }

    bool start_tag()
    {
        rest_.remove_prefix(1);
        const std::string_view element = name();
        // With nothing open and a root already seen, this would be a second root.
        if (element.empty() || (open_.empty() && root_seen_))
            return false;
        for (;;) {
            // Noted before the spaces are dropped, because an attribute needs one in front:
            // a="1"b="2" is refused, while "<a/>" needs none.
            const bool spaced = !rest_.empty() && is_space(rest_.front());
            skip_spaces();
            if (rest_.starts_with("/>") || rest_.starts_with(">")) {
                const bool empty = rest_.front() == '/';
                rest_.remove_prefix(empty ? 2 : 1);
                root_seen_ = true;
                // Reported only once the whole tag has been checked, so an element with a broken
                // attribute is not announced.
                if (handlers_.start)
                    handlers_.start(element);
                // "<a/>" reports a start and an end at once and does not go on the stack, since no
                // end tag will follow to take it off.
                if (empty) {
                    if (handlers_.end)
                        handlers_.end(element);
                } else {
                    open_.push_back(element);
                }
                return true;
            }
            // An attribute, skipped: name = "value".
            if (!spaced || name().empty())
                return false;
            skip_spaces();
            if (!rest_.starts_with("="))
                return false;
            rest_.remove_prefix(1);
            skip_spaces();
            if (rest_.empty() || (rest_.front() != '"' && rest_.front() != '\''))
                return false;
            // The value ends at the same kind of quote that opened it, so the other kind may
            // appear inside.
            const auto close = rest_.find(rest_.front(), 1);
            // The value is decoded only to check its references; the result is not used. A literal
            // "<" is refused, which also stops a missing quote from swallowing the tags after it.
            if (close == std::string_view::npos || rest_.substr(1, close - 1).find('<') != std::string_view::npos ||
                !decode(rest_.substr(1, close - 1), decoded_))
                return false;
            rest_.remove_prefix(close + 1);
        }
    }

    bool end_tag()
    {
        rest_.remove_prefix(2);
        const std::string_view element = name();
        skip_spaces();
        // The test for an empty stack has to come before back(), which is undefined on an empty
        // vector.
        if (element.empty() || !rest_.starts_with(">") || open_.empty() || open_.back() != element)
            return false;
        rest_.remove_prefix(1);
        open_.pop_back();
        if (handlers_.end)
            handlers_.end(element);
        return true;
    }

    // The part not yet read; it only shrinks, from the front.
    std::string_view rest_;
    const XmlHandlers& handlers_;
    // Names of the elements now open, outermost first, as views into the document.
    std::vector<std::string_view> open_;
    // Stays true from the first complete start tag on; it bars a second root and a late document
    // type.
    bool root_seen_ = false;
    std::string decoded_;
};

} // namespace

bool read_xml(std::string_view document, const XmlHandlers& handlers)
{
    // Everything after this works on bytes; a document in another encoding
    // (or broken UTF-8) is refused as a whole.
    if (!g_utf8_validate(document.data(), static_cast<gssize>(document.size()), nullptr))
        return false;
    return Reader(document, handlers).read();
}

} // namespace settings::areas::mouse_keyboard
