/*
 * Turns a Value tree into JSON text, compact or indented. Both entry points run a Writer, which
 * walks the tree recursively and appends to one string, sending names and strings through
 * write_string and floats through format_double. A finite float always gets a point or an
 * exponent, so the parser reads it back as a float and not as an integer.
 */
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "base/json/value.hpp"
#include "utf8.hpp"

namespace vesk::json {

std::string format_double(double value)
{
    // JSON has no notation for infinities or NaN, so they are written as null and read back as
    // null, not as a number.
    if (!std::isfinite(value))
        return "null";
    // The shortest digits that read back, laid out positionally for
    // magnitudes from 1e-5 to 1e16 and with an exponent beyond.
    char buffer[64];
    // The scientific form is only raw material: its digits and exponent are taken apart below and
    // laid out again. 1500 arrives as 1.5e+03, giving digits "15" and exponent 3.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    (void)ec;
    std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    std::string out;
    if (!text.empty() && text.front() == '-') {
        out += '-';
        text.remove_prefix(1);
    }
    const auto e_at = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e_at))
        if (c != '.')
            digits += c;
    const int exponent = std::atoi(std::string(text.substr(e_at + 1)).c_str());
    const int length = static_cast<int>(digits.size());
    const int kk = exponent + 1; // 10^(kk-1) <= |value| < 10^kk
    // k is how many zeros are missing between the last digit and the point; below zero, some
    // digits belong after the point.
    const int k = kk - length;
    // Whole numbers: 1500 has digits "15", kk 4 and k 2, so two zeros and ".0" follow, giving
    // 1500.0.
    if (k >= 0 && kk <= 16) {
        out += digits;
        out.append(static_cast<std::size_t>(k), '0');
        out += ".0";
    } else if (kk > 0 && kk <= 16) {
        out += digits.substr(0, static_cast<std::size_t>(kk));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(kk));
    } else if (kk > -5 && kk <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-kk), '0');
        out += digits;
    } else {
        // The rest gets one digit before the point and an exponent without plus sign or padding:
        // 1e16 and 1.5e-7.
        out += digits[0];
        if (length > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += std::to_string(kk - 1);
    }
    return out;
}

namespace {

constexpr char hex_digits[] = "0123456789abcdef";

void write_string(std::string& out, std::string_view s)
{
    out += '"';
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += hex_digits[c >> 4];
                    out += hex_digits[c & 0xF];
                } else {
                    out += static_cast<char>(c);
                }
            }
            ++i;
            continue;
        }
        // Well-formed sequences are copied whole. A byte that starts none is replaced by U+FFFD
        // and skipped alone, so the output stays valid UTF-8 and reading resumes at the very next
        // byte.
        const std::size_t n = detail::utf8_length(s, i);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(s.substr(i, n));
            i += n;
        }
    }
    out += '"';
}

class Writer {
public:
    explicit Writer(bool pretty) : pretty_(pretty) {}

    void value(const Value& v, std::size_t depth)
    {
        switch (v.kind()) {
        case Value::Kind::Null: out += "null"; break;
        case Value::Kind::Bool: out += *v.if_bool() ? "true" : "false"; break;
        case Value::Kind::Unsigned: out += std::to_string(*v.if_unsigned()); break;
        case Value::Kind::Signed: out += std::to_string(*v.if_signed()); break;
        case Value::Kind::Float: out += format_double(*v.if_float()); break;
        case Value::Kind::String: write_string(out, *v.if_string()); break;
        case Value::Kind::Array: {
            const auto& items = *v.if_array();
            // Empty containers stay on one line in both layouts, since the newline calls below
            // would otherwise split the brackets.
            if (items.empty()) {
                out += "[]";
                break;
            }
            out += '[';
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (i > 0)
                    out += ',';
                newline(depth + 1);
                value(items[i], depth + 1);
            }
            // The closing bracket goes back to the container's own depth, one step left of its
            // items.
            newline(depth);
            out += ']';
            break;
        }
        case Value::Kind::Object: {
            const auto& members = *v.if_object();
            if (members.empty()) {
                out += "{}";
                break;
            }
            out += '{';
            for (std::size_t i = 0; i < members.size(); ++i) {
                if (i > 0)
                    out += ',';
                newline(depth + 1);
                write_string(out, members[i].name);
                out += pretty_ ? ": " : ":";
                value(members[i].value, depth + 1);
            }
            newline(depth);
            out += '}';
            break;
        }
        }
    }

    std::string out;

private:
    bool pretty_;

    void newline(std::size_t depth)
    {
        // Compact output shares the same walk; line breaks and indentation simply vanish here.
        if (!pretty_)
            return;
        out += '\n';
        out.append(depth * 2, ' ');
    }
};

} // namespace

std::string dump(const Value& value)
{
    Writer w(false);
    w.value(value, 0);
    // A member is not moved implicitly on return, so without std::move the whole text would be
    // copied.
    return std::move(w.out);
}

std::string dump_pretty(const Value& value)
{
    Writer w(true);
    w.value(value, 0);
    return std::move(w.out);
}

} // namespace vesk::json
