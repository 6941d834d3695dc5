/*
 * Turns JSON text into a Value tree and copies named members of one record into typed variables.
 * Parsing checks the nesting first, then runs the library parser, with a callback when repeated
 * keys must be refused. Fields::of wraps a parsed object or array, and the read overloads find
 * their member through get, check its type and range, and leave the output alone when the member
 * is absent. Syntax errors and mismatched values come back as vesk::fail texts that name the
 * record and field where one is known. Fields keeps the address of the value, not a copy, so the
 * value must outlive it.
 */
#include "settings_store/strict_json.hpp"

#include <fmt/format.h>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

#include "base/stored_json.hpp"

namespace settings_store::json {

namespace {

vesk::Result<Value> parse_with(std::string_view text, bool refuse_duplicates)
{
    // The parsed tree is copied and destroyed recursively; refuse what would
    // overflow the stack before it is built.
    if (auto nesting = vesk::check_json_nesting(text); !nesting)
        return vesk::fail("the document cannot be read: " + nesting.error().text);
    // One set of keys for each object still open, innermost last. Keys are compared only within
    // their own object, so {"a":{"a":1}} passes while {"a":1,"a":2} is refused.
    std::vector<std::set<std::string>> open_objects;
    // Holds the first repeated key only. The parse still runs to the end, so a syntax error
    // further on is reported in place of the duplicate.
    std::optional<std::string> duplicate;
    Value::parser_callback_t callback = [&](int, nlohmann::json::parse_event_t event, Value& parsed) {
        using Event = nlohmann::json::parse_event_t;
        switch (event) {
        case Event::object_start:
            open_objects.emplace_back();
            break;
        case Event::object_end:
            if (!open_objects.empty())
                open_objects.pop_back();
            break;
        case Event::key:
            if (!open_objects.empty() && parsed.is_string()) {
                auto key = parsed.get<std::string>();
                if (!open_objects.back().insert(key).second && !duplicate)
                    duplicate = key;
            }
            break;
        default:
            break;
        }
        // Returning false would make the library drop the element from the tree.
        return true;
    };
    try {
        // Without the callback nothing fills `duplicate`, so the check below lets the value
        // through.
        Value value = refuse_duplicates ? Value::parse(text.begin(), text.end(), callback)
                                        : Value::parse(text.begin(), text.end());
        if (duplicate)
            return vesk::fail(fmt::format("duplicate field `{}`", *duplicate));
        return value;
    } catch (const nlohmann::json::exception& e) {
        // The library's own tag ("[json.exception.parse_error.101] ") names
        // nothing a person can act on.
        std::string_view what = e.what();
        if (what.starts_with("[json.exception.")) {
            // "[json.exception.parse_error.101] parse error at ..." becomes "parse error at ...":
            // the two added characters are the bracket and the space. The view points into the
            // exception, so the string is built before the catch block ends.
            if (auto end = what.find("] "); end != std::string_view::npos)
                what.remove_prefix(end + 2);
        }
        return vesk::fail(std::string(what));
    }
}

// An integer that does not fit the field's width refuses the record.
template <typename N>
vesk::Status out_of_width(const Fields& fields, std::string_view key, N n, std::string_view width)
{
    return vesk::fail(fmt::format("{}: field `{}`: invalid value: integer `{}`, expected {}", fields.record(), key, n, width));
}

// An absent member succeeds and leaves `out` as the caller set it, which is how defaults survive.
// For a u8, 255 is stored, 256 and -1 are refused as out of width, and 1.0 is a type error because
// the library holds it as a float.
template <typename T>
vesk::Status read_unsigned(const Fields& fields, std::string_view key, T& out, std::string_view width)
{
    const Value* v = fields.get(key);
    if (!v)
        return {};
    // The unsigned test must come first: is_number_integer is true for unsigned values as well,
    // and a value above the int64_t maximum would look negative when fetched as signed.
    if (v->is_number_unsigned() || (v->is_number_integer() && v->get<std::int64_t>() >= 0)) {
        auto n = v->get<std::uint64_t>();
        if (n > std::numeric_limits<T>::max())
            return out_of_width(fields, key, n, width);
        out = static_cast<T>(n);
        return {};
    }
    // Only negative integers get here. They are fetched as signed so that the message shows -1 and
    // not a wrapped number.
    if (v->is_number_integer())
        return out_of_width(fields, key, v->get<std::int64_t>(), width);
    return expect_type_error(fields.record(), key, *v, width);
}

template <typename T>
vesk::Status read_signed(const Fields& fields, std::string_view key, T& out, std::string_view width)
{
    const Value* v = fields.get(key);
    if (!v)
        return {};
    // Unsigned values are handled apart because fetching 2^63 as int64_t would turn it negative
    // and let it pass as an i64. For an i32, 2147483647 is stored and 2147483648 refused.
    if (v->is_number_unsigned()) {
        auto n = v->get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
            return out_of_width(fields, key, n, width);
        out = static_cast<T>(n);
        return {};
    }
    if (v->is_number_integer()) {
        auto n = v->get<std::int64_t>();
        if (n < std::numeric_limits<T>::min() || n > std::numeric_limits<T>::max())
            return out_of_width(fields, key, n, width);
        out = static_cast<T>(n);
        return {};
    }
    return expect_type_error(fields.record(), key, *v, width);
}

// A JSON null clears an optional field; any other value reads as the plain field.
template <typename T>
vesk::Status read_optional(const Fields& fields, std::string_view key, std::optional<T>& out)
{
    const Value* v = fields.get(key);
    if (!v)
        return {};
    if (v->is_null()) {
        out.reset();
        return {};
    }
    // Reads into a temporary, so a refused value leaves `out` with its earlier content.
    T value{};
    VESK_TRY_VOID(fields.read(key, value));
    out = std::move(value);
    return {};
}

} // namespace

vesk::Result<Value> parse(std::string_view text) { return parse_with(text, false); }

vesk::Result<Value> parse_strict(std::string_view text) { return parse_with(text, true); }

std::string pretty(const Value& value) { return value.dump(2) + "\n"; }

// Scalars are shown with their value, arrays and objects by kind alone, which keeps messages
// short. dump quotes and escapes strings, so a line break inside one stays visible as \n.
std::string describe(const Value& value)
{
    switch (value.type()) {
    case Value::value_t::null:
        return "null";
    case Value::value_t::boolean:
        return fmt::format("boolean `{}`", value.get<bool>());
    case Value::value_t::number_integer:
    case Value::value_t::number_unsigned:
        return fmt::format("integer `{}`", value.dump());
    case Value::value_t::number_float:
        return fmt::format("floating point `{}`", value.dump());
    case Value::value_t::string:
        return fmt::format("string {}", value.dump());
    case Value::value_t::array:
        return "sequence";
    case Value::value_t::object:
        return "map";
    default:
        return "other value";
    }
}

vesk::Status expect_type_error(const std::string& record, std::string_view key, const Value& found, std::string_view expected)
{
    return vesk::fail(fmt::format("{}: field `{}`: invalid type: {}, expected {}", record, key, describe(found), expected));
}

// A record may be an object or an array whose element i belongs to keys[i]. A shorter array is
// accepted and its trailing keys read as absent; with two keys, an array of three is refused,
// since the third element has no name. Unknown members of an object are not refused here.
vesk::Result<Fields> Fields::of(const Value& value, std::string_view record, std::span<const std::string_view> keys)
{
    Fields fields;
    fields.record_ = std::string(record);
    fields.keys_ = keys;
    if (value.is_object()) {
        fields.object_ = &value;
        return fields;
    }
    if (value.is_array()) {
        if (value.size() > keys.size())
            return vesk::fail(fmt::format("invalid length {}, expected struct {} with at most {} elements", value.size(), record,
                                          keys.size()));
        fields.array_ = &value;
        return fields;
    }
    return vesk::fail(fmt::format("invalid type: {}, expected struct {}", describe(value), record));
}

// nullptr means absent, while a stored null gives a pointer to a null value; read_optional relies
// on that difference. `keys_` is consulted only for the array form.
const Value* Fields::get(std::string_view key) const
{
    if (object_) {
        auto it = object_->find(key);
        return it == object_->end() ? nullptr : &*it;
    }
    if (array_) {
        for (std::size_t i = 0; i < keys_.size() && i < array_->size(); ++i)
            if (keys_[i] == key)
                return &(*array_)[i];
    }
    return nullptr;
}

vesk::Status Fields::read(std::string_view key, bool& out) const
{
    const Value* v = get(key);
    if (!v)
        return {};
    if (!v->is_boolean())
        return expect_type_error(record_, key, *v, "a boolean");
    out = v->get<bool>();
    return {};
}

vesk::Status Fields::read(std::string_view key, std::optional<bool>& out) const { return read_optional(*this, key, out); }

// The last argument only words the error message; the accepted range follows from the type of
// `out`. Keep the two in step when adding a width.
vesk::Status Fields::read(std::string_view key, std::uint8_t& out) const { return read_unsigned(*this, key, out, "u8"); }
vesk::Status Fields::read(std::string_view key, std::uint16_t& out) const { return read_unsigned(*this, key, out, "u16"); }
vesk::Status Fields::read(std::string_view key, std::uint32_t& out) const { return read_unsigned(*this, key, out, "u32"); }
vesk::Status Fields::read(std::string_view key, std::uint64_t& out) const { return read_unsigned(*this, key, out, "u64"); }
vesk::Status Fields::read(std::string_view key, std::int32_t& out) const { return read_signed(*this, key, out, "i32"); }
vesk::Status Fields::read(std::string_view key, std::int64_t& out) const { return read_signed(*this, key, out, "i64"); }

vesk::Status Fields::read(std::string_view key, std::optional<std::uint64_t>& out) const
{
    return read_optional(*this, key, out);
}

vesk::Status Fields::read(std::string_view key, std::optional<std::int64_t>& out) const
{
    return read_optional(*this, key, out);
}

vesk::Status Fields::read(std::string_view key, double& out) const
{
    const Value* v = get(key);
    if (!v)
        return {};
    // Integers are accepted too, so 1 reads as 1.0; beyond 2^53 a double cannot hold each integer
    // exactly.
    if (!v->is_number())
        return expect_type_error(record_, key, *v, "f64");
    out = v->get<double>();
    return {};
}

vesk::Status Fields::read(std::string_view key, std::string& out) const
{
    const Value* v = get(key);
    if (!v)
        return {};
    if (!v->is_string())
        return expect_type_error(record_, key, *v, "a string");
    out = v->get<std::string>();
    return {};
}

vesk::Status Fields::read(std::string_view key, std::optional<std::string>& out) const
{
    return read_optional(*this, key, out);
}

} // namespace settings_store::json
