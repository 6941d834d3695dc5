// A strict JSON reader of our own: it keeps repeated member names (the typed
// layer refuses them), tells integers from floats exactly, and records where
// every value ends, which a general-purpose DOM reader does not.

#include <charconv>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "base/json/value.hpp"
#include "utf8.hpp"

namespace vesk::json {
namespace {

// Recursive descent over the text with one cursor, pos_. Each value reader starts with the cursor
// on the value's first byte and leaves it just past the last one, without eating the whitespace
// that follows. The first failure is passed straight up, so no partial value is returned.
class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    Result<Value> document()
    {
        // The text must hold exactly one value, with whitespace allowed around it. Anything left
        // over is refused: "1 2" fails at the 2.
        skip_whitespace();
        auto value = VESK_TRY(parse_value(0));
        skip_whitespace();
        if (pos_ < text_.size())
            return fail_here("trailing characters");
        return value;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    std::uint32_t line_ = 1;
    // Offset of the current line's first byte. Only skip_whitespace changes it and line_, which is
    // enough because a raw newline inside a string is refused.
    std::size_t line_start_ = 0;

    bool at_end() const { return pos_ >= text_.size(); }
    unsigned char peek() const { return static_cast<unsigned char>(text_[pos_]); }

    // Position of the byte at `offset` (which may be one before the start of
    // the current line only when nothing of it was read yet).
    Position position_of(std::size_t offset_plus_one) const
    {
        // Columns count bytes from 1, not characters: with the line starting at offset 10, the
        // byte at offset 12 is passed as 13 and gets column 3.
        return Position{line_, static_cast<std::uint32_t>(offset_plus_one - line_start_)};
    }
    // The byte under the cursor, or the last byte when the text ended.
    Position here() const { return position_of(at_end() ? text_.size() : pos_ + 1); }
    // The last byte consumed.
    Position last() const { return position_of(pos_); }

    std::unexpected<Error> fail_at(Position p, std::string_view message) const
    {
        return fail(fmt::format("{} at line {} column {}", message, p.line, p.column));
    }
    std::unexpected<Error> fail_here(std::string_view message) const { return fail_at(here(), message); }

    void skip_whitespace()
    {
        while (!at_end()) {
            const char c = text_[pos_];
            // Only a line feed starts a new line. A carriage return is plain whitespace that takes
            // up a column, so CRLF counts as one line break.
            if (c == '\n') {
                ++pos_;
                ++line_;
                line_start_ = pos_;
            } else if (c == ' ' || c == '\t' || c == '\r') {
                ++pos_;
            } else {
                break;
            }
        }
    }

    Result<Value> finish(Value v)
    {
        // The end is taken from the last consumed byte, so this has to run before any following
        // whitespace is skipped.
        v.set_end(last());
        return v;
    }

    // The depth passed in is that of the enclosing container, 0 at the top. Only arrays and
    // objects add one; the other values do not nest.
    Result<Value> parse_value(std::size_t depth)
    {
        if (at_end())
            return fail_here("EOF while parsing a value");
        switch (peek()) {
        case 'n':
            VESK_TRY_VOID(literal("null"));
            return finish(Value());
        case 't':
            VESK_TRY_VOID(literal("true"));
            return finish(Value(true));
        case 'f':
            VESK_TRY_VOID(literal("false"));
            return finish(Value(false));
        case '"': {
            auto s = VESK_TRY(parse_string());
            return finish(Value(std::move(s)));
        }
        case '[':
            return parse_array(depth + 1);
        case '{':
            return parse_object(depth + 1);
        default:
            if (peek() == '-' || (peek() >= '0' && peek() <= '9'))
                return parse_number();
            return fail_here("expected value");
        }
    }

    // Compares byte by byte, so a failure points at the first wrong byte. What follows the word is
    // left to the caller: in "nullx" the word matches and document then refuses the x as trailing.
    Status literal(std::string_view word)
    {
        for (char expected : word) {
            if (at_end())
                return fail_here("EOF while parsing a value");
            if (text_[pos_] != expected)
                return fail_here("expected ident");
            ++pos_;
        }
        return {};
    }

    // First walks the number by the JSON grammar, then converts exactly the bytes it walked. The
    // walk is needed because from_chars is looser and would take "01" or "1.". A point or an
    // exponent makes the number a float, even when its value is whole, as in 1e2.
    Result<Value> parse_number()
    {
        const std::size_t start = pos_;
        const bool negative = peek() == '-';
        if (negative)
            ++pos_;
        if (at_end())
            return fail_here("EOF while parsing a value");
        // A leading zero must be the whole integer part: "0.5" goes on to the point, while "01" is
        // refused at the 1.
        if (peek() == '0') {
            ++pos_;
            if (!at_end() && peek() >= '0' && peek() <= '9')
                return fail_here("invalid number");
        } else if (peek() >= '1' && peek() <= '9') {
            while (!at_end() && peek() >= '0' && peek() <= '9')
                ++pos_;
        } else {
            return fail_here("invalid number");
        }
        bool is_float = false;
        if (!at_end() && peek() == '.') {
            is_float = true;
            ++pos_;
            if (at_end())
                return fail_here("EOF while parsing a value");
            if (!(peek() >= '0' && peek() <= '9'))
                return fail_here("invalid number");
            while (!at_end() && peek() >= '0' && peek() <= '9')
                ++pos_;
        }
        if (!at_end() && (peek() == 'e' || peek() == 'E')) {
            is_float = true;
            ++pos_;
            if (!at_end() && (peek() == '+' || peek() == '-'))
                ++pos_;
            if (at_end())
                return fail_here("EOF while parsing a value");
            if (!(peek() >= '0' && peek() <= '9'))
                return fail_here("invalid number");
            while (!at_end() && peek() >= '0' && peek() <= '9')
                ++pos_;
        }
        const std::string_view digits = text_.substr(start, pos_ - start);
        if (!is_float) {
            // The sign is taken off so that both signs share one unsigned conversion, which covers
            // the full range up to 2^64 - 1.
            const std::string_view magnitude = negative ? digits.substr(1) : digits;
            std::uint64_t u = 0;
            auto [ptr, ec] = std::from_chars(magnitude.data(), magnitude.data() + magnitude.size(), u);
            if (ec == std::errc() && ptr == magnitude.data() + magnitude.size()) {
                if (!negative)
                    return finish(Value(u));
                // 2^63, the magnitude of the lowest int64_t, which is one more than that of the
                // highest.
                constexpr auto limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1;
                // "-0" is stored as unsigned zero, so a signed integer made by this reader is
                // always below zero. "-0.0" takes the float path and keeps its sign.
                if (u == 0)
                    return finish(Value(std::uint64_t{0}));
                // The negation is done in unsigned arithmetic, where it wraps: for 5, 0 - u is
                // 2^64 - 5, which converts to -5. It also works for 2^63, which has no positive
                // int64_t to negate. Larger magnitudes fall through to the float reading.
                if (u <= limit)
                    return finish(Value(static_cast<std::int64_t>(0 - u)));
            }
            // Integers past 64 bits are read as floats, as the float reading below does.
        }
        double d = 0;
        auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), d);
        // from_chars gives the same error for too large and too small and leaves d untouched, so
        // the size has to be judged from the digits.
        if (ec == std::errc::result_out_of_range) {
            // Underflow reads as zero; overflow is not a number we can hold.
            if (decimal_magnitude(digits) > 0)
                return fail_at(last(), "number out of range");
            d = negative ? -0.0 : 0.0;
        } else if (ec != std::errc() || ptr != digits.data() + digits.size()) {
            return fail_at(last(), "invalid number");
        }
        if (!std::isfinite(d))
            return fail_at(last(), "number out of range");
        return finish(Value(d));
    }

    // Roughly the decimal exponent of a number text: above zero means its
    // magnitude is at least 1, which tells overflow from underflow.
    static long decimal_magnitude(std::string_view digits)
    {
        long magnitude = 0;
        std::size_t i = digits.empty() || digits[0] != '-' ? 0 : 1;
        bool seen_nonzero = false;
        bool after_point = false;
        for (; i < digits.size() && digits[i] != 'e' && digits[i] != 'E'; ++i) {
            const char c = digits[i];
            if (c == '.') {
                after_point = true;
            } else if (!after_point) {
                // Zeros before the first nonzero digit add nothing, but later ones do: "100"
                // counts three.
                if (c != '0' || seen_nonzero) {
                    seen_nonzero = true;
                    ++magnitude;
                }
            } else if (!seen_nonzero) {
                if (c != '0')
                    seen_nonzero = true;
                else
                    --magnitude;
            }
        }
        if (i < digits.size()) {
            long exponent = 0;
            std::size_t j = i + 1;
            const bool negative_exponent = j < digits.size() && digits[j] == '-';
            if (j < digits.size() && (digits[j] == '-' || digits[j] == '+'))
                ++j;
            // The cap keeps a very long exponent from growing without bound; by then its sign has
            // long decided the result.
            for (; j < digits.size(); ++j)
                exponent = std::min<long>(exponent * 10 + (digits[j] - '0'), 1'000'000'000);
            magnitude += negative_exponent ? -exponent : exponent;
        }
        return magnitude;
    }

    // Reads exactly four hex digits in either case, with the cursor on the first. On a wrong
    // character the cursor stays there, so the error points at it.
    Result<unsigned> hex4()
    {
        unsigned code = 0;
        for (int i = 0; i < 4; ++i) {
            if (at_end())
                return fail_here("EOF while parsing a string");
            const char c = text_[pos_];
            unsigned digit = 0;
            if (c >= '0' && c <= '9')
                digit = static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                digit = static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                digit = static_cast<unsigned>(c - 'A' + 10);
            else
                return fail_here("invalid escape");
            code = code * 16 + digit;
            ++pos_;
        }
        return code;
    }

    // Splits a code point into six-bit groups behind a lead byte. U+00E9 takes two bytes: 0xC0 | 3
    // is 0xC3 and 0x80 | 0x29 is 0xA9. The caller has already refused or joined surrogates, so
    // none is encoded here.
    static void append_utf8(std::string& out, unsigned code)
    {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // Starts on the opening quote and ends past the closing one, returning the text with its
    // escapes resolved. Object names and string values both come through here.
    Result<std::string> parse_string()
    {
        ++pos_; // opening quote
        std::string out;
        while (true) {
            if (at_end())
                return fail_here("EOF while parsing a string");
            const unsigned char c = peek();
            if (c == '"') {
                ++pos_;
                return out;
            }
            // Raw line feeds are refused here too, which keeps the line count right without
            // counting inside strings.
            if (c < 0x20)
                return fail_here("control character (\\u0000-\\u001F) found while parsing a string");
            if (c == '\\') {
                ++pos_;
                if (at_end())
                    return fail_here("EOF while parsing a string");
                // The cursor steps past the escape letter at once, so last() points at that letter
                // when it is unknown.
                const char e = text_[pos_++];
                switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    unsigned code = VESK_TRY(hex4());
                    // The low half of a surrogate pair cannot come first, and it is not a
                    // character by itself.
                    if (code >= 0xDC00 && code <= 0xDFFF)
                        return fail_at(last(), "lone leading surrogate in hex escape");
                    if (code >= 0xD800 && code <= 0xDBFF) {
                        if (at_end())
                            return fail_here("EOF while parsing a string");
                        // The bound is tested before the second byte is read, so text ending in a
                        // lone backslash is refused without reading past the end.
                        if (text_[pos_] != '\\' || pos_ + 1 >= text_.size() || text_[pos_ + 1] != 'u')
                            return fail_here("unexpected end of hex escape");
                        pos_ += 2;
                        const unsigned low = VESK_TRY(hex4());
                        if (low < 0xDC00 || low > 0xDFFF)
                            return fail_at(last(), "lone leading surrogate in hex escape");
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    }
                    append_utf8(out, code);
                    break;
                }
                default:
                    return fail_at(last(), "invalid escape");
                }
                continue;
            }
            if (c < 0x80) {
                out += static_cast<char>(c);
                ++pos_;
                continue;
            }
            // Longer sequences are checked and copied whole; the cursor stays on the first byte if
            // the sequence is malformed.
            const std::size_t n = detail::utf8_length(text_, pos_);
            if (n == 0)
                return fail_here("invalid unicode code point");
            out.append(text_.substr(pos_, n));
            pos_ += n;
        }
    }

    // Arrays and objects share their framing: the depth limit, the brackets,
    // the commas and the refusal of a trailing comma; `read_item` reads one
    // element into `items`.
    template <typename Items, typename ReadItem>
    Result<Value> parse_container(std::size_t depth, char close, std::string_view eof_message,
                                  std::string_view separator_message, ReadItem read_item)
    {
        // The outermost container has depth 1, so max_depth levels are accepted and the next one
        // is refused at its opening bracket. This bounds the recursion through parse_value.
        if (depth > max_depth)
            return fail_here("recursion limit exceeded");
        ++pos_;
        Items items;
        skip_whitespace();
        // An empty container is settled here, so the loop below can insist on an item each time
        // round.
        if (!at_end() && peek() == close) {
            ++pos_;
            return finish(Value(std::move(items)));
        }
        // Whitespace is already skipped here, before the first item and after each comma.
        while (true) {
            if (at_end())
                return fail_here(eof_message);
            VESK_TRY_VOID(read_item(items));
            skip_whitespace();
            if (at_end())
                return fail_here(eof_message);
            if (peek() == close) {
                ++pos_;
                return finish(Value(std::move(items)));
            }
            // After an item only the closing bracket or a comma may follow; "[1 2]" is refused at
            // the 2.
            if (peek() != ',')
                return fail_here(separator_message);
            ++pos_;
            skip_whitespace();
            // If the text ends after the comma, the check at the top of the loop reports that
            // instead.
            if (!at_end() && peek() == close)
                return fail_here("trailing comma");
        }
    }

    Result<Value> parse_array(std::size_t depth)
    {
        return parse_container<json::Array>(depth, ']', "EOF while parsing a list", "expected `,` or `]`",
                                            [&](json::Array& items) -> Status {
                                                // Items get this array's own depth, and parse_value
                                                // adds one for a container among them.
                                                items.push_back(VESK_TRY(parse_value(depth)));
                                                return {};
                                            });
    }

    Result<Value> parse_object(std::size_t depth)
    {
        return parse_container<json::Object>(
            depth, '}', "EOF while parsing an object", "expected `,` or `}`", [&](json::Object& members) -> Status {
                // Reading a byte without an end check is fine here, because parse_container has
                // just made sure that one is left.
                if (peek() != '"')
                    return fail_here("key must be a string");
                auto name = VESK_TRY(parse_string());
                // Taken before whitespace is skipped, so it marks the name's closing quote and not
                // the colon or a gap before it.
                const Position name_end = last();
                skip_whitespace();
                if (at_end())
                    return fail_here("EOF while parsing an object");
                if (peek() != ':')
                    return fail_here("expected `:`");
                ++pos_;
                skip_whitespace();
                auto value = VESK_TRY(parse_value(depth));
                members.push_back(Member{std::move(name), std::move(value), name_end});
                return {};
            });
    }
};

} // namespace

Result<Value> parse(std::string_view text)
{
    // Strings are copied out while reading, so the text only has to outlive this call.
    return Parser(text).document();
}

} // namespace vesk::json
