#pragma once

// The light half of the typed JSON layer: the entry points and the means to
// declare a type's codec in its header while its description is compiled in
// one source file. A header that declares a type includes this; only the
// source file that describes it includes codec.hpp.
//
//   // display_operation.hpp
//   struct DisplayOperation { ... };
//   VESK_JSON_DECLARE_CODEC(settings::actions::DisplayOperation);
//
//   // display_operation.cpp
//   #include "base/json/codec.hpp"
//   auto describe_json(vesk::json::Tag<DisplayOperation>) { ... }
//   VESK_JSON_DEFINE_CODEC(settings::actions::DisplayOperation);
//
// Descriptions are template-heavy; kept in a header they are compiled again
// by every file that includes it.

#include <string>
#include <string_view>

#include "base/json/value.hpp"
#include "base/result.hpp"

namespace vesk::json {

// Reading and writing of one C++ type: `static Value write(const T&)` and
// `static Status read(const Value&, T&)`. Specialised in codec.hpp for the
// built-in member types and for every described type, and by
// VESK_JSON_DECLARE_CODEC for types described in a source file.
template <typename T>
struct Codec;

template <typename T>
Value to_json(const T& value)
{
    return Codec<T>::write(value);
}

template <typename T>
Result<T> from_json(const Value& v)
{
    T out{};
    VESK_TRY_VOID(Codec<T>::read(v, out));
    return out;
}

template <typename T>
std::string encode(const T& value)
{
    return dump(to_json(value));
}

template <typename T>
std::string encode_pretty(const T& value)
{
    return dump_pretty(to_json(value));
}

template <typename T>
Result<T> decode(std::string_view text)
{
    const Value v = VESK_TRY(parse(text));
    return from_json<T>(v);
}

} // namespace vesk::json

// Declares the codec of TYPE (a fully qualified name) at global scope; the
// definition is VESK_JSON_DEFINE_CODEC in one source file.
#define VESK_JSON_DECLARE_CODEC(TYPE)                                             \
    template <>                                                                   \
    struct vesk::json::Codec<TYPE> {                                              \
        static ::vesk::json::Value write(const TYPE& value);                      \
        static ::vesk::Status read(const ::vesk::json::Value& json, TYPE& out);   \
    }

// Defines a declared codec from the type's description (its describe_json,
// found by argument-dependent lookup, or its Description<TYPE>), at global
// scope in the source file that includes codec.hpp.
#define VESK_JSON_DEFINE_CODEC(TYPE)                                                                  \
    ::vesk::json::Value vesk::json::Codec<TYPE>::write(const TYPE& value)                             \
    {                                                                                                 \
        return ::vesk::json::description_of<TYPE>().write(value);                                     \
    }                                                                                                 \
    ::vesk::Status vesk::json::Codec<TYPE>::read(const ::vesk::json::Value& json, TYPE& out)          \
    {                                                                                                 \
        return ::vesk::json::description_of<TYPE>().read(json, out);                                  \
    }                                                                                                 \
    static_assert(true)
