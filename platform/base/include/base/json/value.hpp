#pragma once

// A JSON document held in memory: objects keep their members in order (and
// keep a repeated name twice, so a typed reader can refuse it), integers keep
// their sign and full 64-bit range apart from floats, and every value remembers
// where it ended in the text it was read from, so typed readers can say where a
// fault is.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.hpp"

namespace vesk::json {

// Line (from 1) and column (byte in the line, from 1) of the last byte of a
// value or member name. Line 0 means the value was built in memory.
struct Position {
    std::uint32_t line = 0;
    std::uint32_t column = 0;

    friend bool operator==(const Position&, const Position&) = default;
};

class Value;
struct Member;
using Array = std::vector<Value>;
using Object = std::vector<Member>;

class Value {
public:
    enum class Kind { Null, Bool, Unsigned, Signed, Float, String, Array, Object };

    // Constructors are defined below, once `Member` is complete.
    Value();
    Value(std::nullptr_t);
    Value(bool b);
    // Integers are held as Unsigned when not negative, Signed otherwise, so one
    // number has one form whichever C++ type it came from.
    template <std::integral I>
        requires(!std::same_as<I, bool> && !std::same_as<I, char>)
    Value(I i);
    Value(double d);
    Value(std::string s);
    Value(std::string_view s);
    Value(const char* s);
    Value(json::Array a);
    Value(json::Object o);
    Value(const Value&);
    Value(Value&&) noexcept;
    Value& operator=(const Value&);
    Value& operator=(Value&&) noexcept;
    ~Value();

    Kind kind() const { return static_cast<Kind>(data_.index()); }
    bool is_null() const { return kind() == Kind::Null; }

    // Each accessor answers null when the value is of another kind.
    const bool* if_bool() const { return std::get_if<bool>(&data_); }
    const std::uint64_t* if_unsigned() const { return std::get_if<std::uint64_t>(&data_); }
    const std::int64_t* if_signed() const { return std::get_if<std::int64_t>(&data_); }
    const double* if_float() const { return std::get_if<double>(&data_); }
    const std::string* if_string() const { return std::get_if<std::string>(&data_); }
    const json::Array* if_array() const { return std::get_if<json::Array>(&data_); }
    const json::Object* if_object() const { return std::get_if<json::Object>(&data_); }
    json::Array* if_array() { return std::get_if<json::Array>(&data_); }
    json::Object* if_object() { return std::get_if<json::Object>(&data_); }

    // Object helpers. `find` gives the first member of that name; `set`
    // replaces the first member of that name or appends a new one at the end,
    // so a rewritten document keeps the order it had. Both answer null / do
    // nothing on a value that is not an object.
    const Value* find(std::string_view name) const;
    Value* find(std::string_view name);
    void set(std::string_view name, Value value);

    Position end() const { return end_; }
    void set_end(Position p) { end_ = p; }

    // Equal kind and content; positions are not compared. Floats compare as
    // numbers (so 0.0 equals -0.0), integers of the two signs never equal.
    friend bool operator==(const Value& a, const Value& b);

private:
    std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, std::string, json::Array,
                 json::Object>
        data_;
    Position end_;
};

struct Member {
    std::string name;
    Value value;
    Position name_end;

    friend bool operator==(const Member& a, const Member& b)
    {
        return a.name == b.name && a.value == b.value;
    }
};

inline Value::Value() = default;
inline Value::Value(std::nullptr_t) {}
inline Value::Value(bool b) : data_(b) {}
template <std::integral I>
    requires(!std::same_as<I, bool> && !std::same_as<I, char>)
inline Value::Value(I i)
{
    if constexpr (std::is_signed_v<I>) {
        if (i < 0) {
            data_ = static_cast<std::int64_t>(i);
            return;
        }
    }
    data_ = static_cast<std::uint64_t>(i);
}
inline Value::Value(double d) : data_(d) {}
inline Value::Value(std::string s) : data_(std::move(s)) {}
inline Value::Value(std::string_view s) : data_(std::string(s)) {}
inline Value::Value(const char* s) : data_(std::string(s)) {}
inline Value::Value(json::Array a) : data_(std::move(a)) {}
inline Value::Value(json::Object o) : data_(std::move(o)) {}
inline Value::Value(const Value&) = default;
inline Value::Value(Value&&) noexcept = default;
inline Value& Value::operator=(const Value&) = default;
inline Value& Value::operator=(Value&&) noexcept = default;
inline Value::~Value() = default;

// Deepest nesting of arrays and objects that `parse` accepts.
inline constexpr std::size_t max_depth = 128;

// Reads one JSON text (RFC 8259, UTF-8) with only whitespace around it.
// Refusals are one sentence ending in " at line L column C", for example
// "EOF while parsing an object at line 1 column 12", "trailing comma at line 3
// column 1", "recursion limit exceeded at line 1 column 129".
Result<Value> parse(std::string_view text);

// Compact text: no whitespace, members in their order. Floats in the shortest
// form that reads back to the same double (always with a '.' or an exponent),
// a non-finite float as null; strings escape '"', '\\' and control characters
// and carry every other character as UTF-8 (bytes that are not UTF-8 become
// U+FFFD, so whatever is written reads back).
std::string dump(const Value& value);

// As `dump`, with line breaks and two blanks of indentation per level, and
// ": " between a name and its value.
std::string dump_pretty(const Value& value);

// Text of a double as `dump` writes it ("1.0", "0.5", "1e-7", "1.8446744073709552e19").
std::string format_double(double value);

} // namespace vesk::json
