/*
 * Words the errors for a JSON value that does not fit what was expected. The helpers build a
 * phrase for what was found and what was wanted, and error_at turns it into a failure, with the
 * position when there is one.
 */
#include "base/json/codec.hpp"

#include <fmt/format.h>

namespace vesk::json::detail {

namespace {

// A text as a quoted literal with escapes, so a refusal shows exactly what was
// found even when it holds control characters.
std::string quoted_literal(std::string_view s)
{
    std::string out = "\"";
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\0': out += "\\0"; break;
        default:
            if (c < 0x20 || c == 0x7F)
                out += fmt::format("\\u{{{:x}}}", c);
            else
                out += ch;
        }
    }
    out += '"';
    return out;
}

} // namespace

std::string describe_unexpected(const Value& v)
{
    switch (v.kind()) {
    case Value::Kind::Null: return "null";
    case Value::Kind::Bool: return *v.if_bool() ? "boolean `true`" : "boolean `false`";
    case Value::Kind::Unsigned: return fmt::format("integer `{}`", *v.if_unsigned());
    case Value::Kind::Signed: return fmt::format("integer `{}`", *v.if_signed());
    // format_double keeps a whole float apart from an integer: 1.0 shows as 1.0, not 1.
    case Value::Kind::Float: return fmt::format("floating point `{}`", format_double(*v.if_float()));
    case Value::Kind::String: return "string " + quoted_literal(*v.if_string());
    // Containers are only named, so a message does not grow with their contents.
    case Value::Kind::Array: return "sequence";
    case Value::Kind::Object: return "map";
    }
    return "value";
}

std::unexpected<Error> error_at(Position p, std::string_view message)
{
    if (p.line == 0)
        return fail(std::string(message));
    return fail(fmt::format("{} at line {} column {}", message, p.line, p.column));
}

std::unexpected<Error> invalid_type(const Value& v, std::string_view expected)
{
    // The position is where the value ends, not where it starts.
    return error_at(v.end(), fmt::format("invalid type: {}, expected {}", describe_unexpected(v), expected));
}

std::unexpected<Error> invalid_value(const Value& v, std::string_view expected)
{
    return error_at(v.end(), fmt::format("invalid value: {}, expected {}", describe_unexpected(v), expected));
}

std::string one_of(std::span<const std::string_view> names)
{
    // One name stands alone, two are joined by "or", and three or more read like "one of `a`, `b`,
    // `c`".
    if (names.size() == 1)
        return fmt::format("`{}`", names[0]);
    if (names.size() == 2)
        return fmt::format("`{}` or `{}`", names[0], names[1]);
    std::string out = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            out += ", ";
        out += fmt::format("`{}`", names[i]);
    }
    return out;
}

std::unexpected<Error> unknown_variant(Position p, std::string_view name, std::span<const std::string_view> names)
{
    // With an empty list, one_of would give "one of " with nothing after it, so this case has its
    // own wording.
    if (names.empty())
        return error_at(p, fmt::format("unknown variant `{}`, there are no variants", name));
    return error_at(p, fmt::format("unknown variant `{}`, expected {}", name, one_of(names)));
}

std::unexpected<Error> invalid_length(Position p, std::size_t found, std::string_view expecting, std::size_t wanted)
{
    return error_at(p, fmt::format("invalid length {}, expected {} with {} element{}", found, expecting, wanted,
                                   wanted == 1 ? "" : "s"));
}

} // namespace vesk::json::detail
