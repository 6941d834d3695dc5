#pragma once

// The typed JSON layer: one declarative description per type, from which both
// the writer and the reader come.
//
//   vesk::json::encode(value)          -> std::string   compact, fields in declaration order
//   vesk::json::encode_pretty(value)   -> std::string   two blanks of indentation
//   vesk::json::decode<T>(text)        -> Result<T>     strict reading, errors as text
//   vesk::json::to_json(value)         -> Value         for embedding in a larger document
//   vesk::json::from_json<T>(value)    -> Result<T>
//
// The entry points live in codec_fwd.hpp, which also lets a header declare a
// type's codec while its description is compiled in one source file.
//
// Describing a type: declare `describe_json(vesk::json::Tag<T>)` in T's own
// namespace (found by argument-dependent lookup), returning one description
// (for a type of someone else's namespace, specialise `Description<T>` below):
//
//   struct OutputMode { std::uint32_t width; std::uint32_t height; std::uint32_t refresh_mhz; };
//   constexpr auto describe_json(vesk::json::Tag<OutputMode>)
//   {
//       using namespace vesk::json;
//       return record<OutputMode>("OutputMode", field("width", &OutputMode::width),
//           field("height", &OutputMode::height), field("refresh_mhz", &OutputMode::refresh_mhz));
//   }
//
//   struct DisplayOperation {
//       struct SetBrightness { double value; };
//       struct Apply {};
//       std::variant<SetBrightness, Apply> value;
//   };
//   constexpr auto describe_json(vesk::json::Tag<DisplayOperation>)
//   {
//       using namespace vesk::json;
//       using D = DisplayOperation;
//       return external_enum("DisplayOperation", &D::value,
//           struct_variant<D::SetBrightness>("SetBrightness", field("value", &D::SetBrightness::value)),
//           unit_variant<D::Apply>("Apply"));
//   }
//
// Descriptions:
//   record<T>(name, fields...)           object of the fields in order; also read from an array of
//                                        the field values in order. `.refusing_unknown()` refuses
//                                        members of other names (default: skipped);
//                                        `.written_as_array()` writes the array form.
//   field(name, &T::member)              a member; std::optional members may be absent or null
//                                        and are written as null; `.or_default()` lets any member
//                                        be absent (it then keeps its default value).
//   external_enum(name, &T::v, alts...)  std::variant member, externally tagged: a unit variant
//                                        is the string "Name", a struct variant {"Name":{fields}},
//                                        a newtype variant {"Name":value}. The alternatives are
//                                        listed in the std::variant's order.
//   internal_enum(name, tag, &T::v, alts...)  internally tagged: {"tag":"Name", fields...};
//                                        unit and struct variants only.
//   unit_variant<A>(name), struct_variant<A>(name, fields...), newtype_variant<A>(name)
//                                        alternatives; for a newtype A is the wrapped type itself.
//                                        Alternatives nested in the enum's class carry no default
//                                        member initialisers (the enclosing class is incomplete
//                                        where std::variant asks whether they default-construct).
//   unit_enum<E>(name, {"a", "b"})       a C++ enum whose enumerators 0..N-1 are unit variants.
//
// Member types with a built-in reading: bool, std::string, u8/u16/u32/u64, i8/i16/i32/i64 (only
// integer literals in range: no fraction, exponent or quotes), double/float (any number),
// std::optional, std::vector, std::map<std::string, T>, json::Value (kept as read).
//
// Reading refuses, in one style, ending with " at line L column C" when the text is known:
//   missing field `x`                    duplicate field `x`
//   unknown field `x`, expected one of `a`, `b`, `c`   (refusing records only)
//   unknown variant `Y`, expected one of `A`, `B`, `C` ("expected `A`" / "expected `A` or `B`"
//                                        for one or two names)
//   invalid type: integer `1`, expected a boolean
//   invalid value: integer `4294967296`, expected u32
//   invalid length 1, expected struct variant DisplayOperation::SetMode with 2 elements
//   invalid type: unit variant, expected struct variant
//   and the syntax messages of `parse` (value.hpp).

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/json/codec_fwd.hpp"
#include "base/json/describe.hpp"
#include "base/json/value.hpp"
#include "base/result.hpp"

namespace vesk::json {

// Codecs of described types and of the built-in member types.

template <Described T>
struct Codec<T> {
    static Value write(const T& value) { return describe_json(Tag<T>{}).write(value); }
    static Status read(const Value& v, T& out) { return describe_json(Tag<T>{}).read(v, out); }
};

template <DescribedElsewhere T>
struct Codec<T> {
    static Value write(const T& value) { return Description<T>::get().write(value); }
    static Status read(const Value& v, T& out) { return Description<T>::get().read(v, out); }
};

template <>
struct Codec<bool> {
    static Value write(bool b) { return Value(b); }
    static Status read(const Value& v, bool& out)
    {
        const bool* b = v.if_bool();
        if (b == nullptr)
            return detail::invalid_type(v, "a boolean");
        out = *b;
        return {};
    }
};

template <>
struct Codec<std::string> {
    static Value write(const std::string& s) { return Value(s); }
    static Status read(const Value& v, std::string& out)
    {
        const std::string* s = v.if_string();
        if (s == nullptr)
            return detail::invalid_type(v, "a string");
        out = *s;
        return {};
    }
};

namespace detail {
template <typename I>
constexpr std::string_view integer_name()
{
    if constexpr (std::is_signed_v<I>) {
        if constexpr (sizeof(I) == 1)
            return "i8";
        else if constexpr (sizeof(I) == 2)
            return "i16";
        else if constexpr (sizeof(I) == 4)
            return "i32";
        else
            return "i64";
    } else {
        if constexpr (sizeof(I) == 1)
            return "u8";
        else if constexpr (sizeof(I) == 2)
            return "u16";
        else if constexpr (sizeof(I) == 4)
            return "u32";
        else
            return "u64";
    }
}
} // namespace detail

template <std::integral I>
    requires(!std::same_as<I, bool> && !std::same_as<I, char> && sizeof(I) <= 8)
struct Codec<I> {
    static Value write(I i) { return Value(i); }
    static Status read(const Value& v, I& out)
    {
        constexpr std::string_view name = detail::integer_name<I>();
        if (const std::uint64_t* u = v.if_unsigned()) {
            if (*u > static_cast<std::uint64_t>(std::numeric_limits<I>::max()))
                return detail::invalid_value(v, name);
            out = static_cast<I>(*u);
            return {};
        }
        if (const std::int64_t* s = v.if_signed()) {
            if constexpr (std::is_unsigned_v<I>) {
                return detail::invalid_value(v, name);
            } else {
                if (*s < static_cast<std::int64_t>(std::numeric_limits<I>::min()))
                    return detail::invalid_value(v, name);
                out = static_cast<I>(*s);
                return {};
            }
        }
        return detail::invalid_type(v, name);
    }
};

template <std::floating_point F>
struct Codec<F> {
    static Value write(F f) { return Value(static_cast<double>(f)); }
    static Status read(const Value& v, F& out)
    {
        constexpr std::string_view name = sizeof(F) == 4 ? "f32" : "f64";
        if (const double* d = v.if_float())
            out = static_cast<F>(*d);
        else if (const std::uint64_t* u = v.if_unsigned())
            out = static_cast<F>(*u);
        else if (const std::int64_t* s = v.if_signed())
            out = static_cast<F>(*s);
        else
            return detail::invalid_type(v, name);
        return {};
    }
};

template <typename T>
struct Codec<std::optional<T>> {
    static Value write(const std::optional<T>& o) { return o ? Codec<T>::write(*o) : Value(); }
    static Status read(const Value& v, std::optional<T>& out)
    {
        if (v.is_null()) {
            out.reset();
            return {};
        }
        T inner{};
        VESK_TRY_VOID(Codec<T>::read(v, inner));
        out = std::move(inner);
        return {};
    }
};

template <typename T>
struct Codec<std::vector<T>> {
    static Value write(const std::vector<T>& items)
    {
        Array out;
        out.reserve(items.size());
        for (const auto& item : items)
            out.push_back(Codec<T>::write(item));
        return Value(std::move(out));
    }
    static Status read(const Value& v, std::vector<T>& out)
    {
        const Array* items = v.if_array();
        if (items == nullptr)
            return detail::invalid_type(v, "a sequence");
        out.clear();
        out.reserve(items->size());
        for (const Value& item : *items) {
            T value{};
            VESK_TRY_VOID(Codec<T>::read(item, value));
            out.push_back(std::move(value));
        }
        return {};
    }
};

template <typename T>
struct Codec<std::map<std::string, T>> {
    static Value write(const std::map<std::string, T>& entries)
    {
        Object out;
        out.reserve(entries.size());
        for (const auto& [key, value] : entries)
            out.push_back(Member{key, Codec<T>::write(value), {}});
        return Value(std::move(out));
    }
    static Status read(const Value& v, std::map<std::string, T>& out)
    {
        const Object* members = v.if_object();
        if (members == nullptr)
            return detail::invalid_type(v, "a map");
        out.clear();
        for (const Member& m : *members) {
            T value{};
            VESK_TRY_VOID(Codec<T>::read(m.value, value));
            if (!out.emplace(m.name, std::move(value)).second)
                return detail::error_at(m.name_end, "duplicate key `" + m.name + "`");
        }
        return {};
    }
};

template <>
struct Codec<Value> {
    static Value write(const Value& v) { return v; }
    static Status read(const Value& v, Value& out)
    {
        out = v;
        return {};
    }
};

// The description of a described type, for VESK_JSON_DEFINE_CODEC.
template <typename T>
auto description_of()
{
    if constexpr (Described<T>)
        return describe_json(Tag<T>{});
    else
        return Description<T>::get();
}

} // namespace vesk::json
