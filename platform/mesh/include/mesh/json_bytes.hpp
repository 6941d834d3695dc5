#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "base/json/codec.hpp"

// JSON forms of fixed-size byte strings used by the mesh records:
// - 32-byte keys: an array of exactly 32 integers 0..255;
// - 64-byte signatures: written as an array of 64 integers 0..255; read from
//   such an array or from a string whose bytes are the signature. Any other
//   count is refused with "expected 64-byte signature, got N".
namespace vesk::json {

namespace mesh_bytes {

// The bytes as an array of integers 0..255.
inline Value byte_array(std::span<const std::uint8_t> bytes)
{
    Array items;
    for (auto b : bytes)
        items.push_back(Value(b));
    return Value(std::move(items));
}

} // namespace mesh_bytes

template <>
struct Codec<std::array<std::uint8_t, 32>> {
    static Value write(const std::array<std::uint8_t, 32>& bytes)
    {
        return mesh_bytes::byte_array(bytes);
    }
    static Status read(const Value& v, std::array<std::uint8_t, 32>& out)
    {
        const Array* items = v.if_array();
        if (!items)
            return detail::invalid_type(v, "an array of 32 bytes");
        if (items->size() != 32)
            return detail::invalid_length(v.end(), items->size(), "a 32-byte key", 32);
        for (std::size_t i = 0; i < 32; ++i)
            VESK_TRY_VOID(Codec<std::uint8_t>::read((*items)[i], out[i]));
        return {};
    }
};

template <>
struct Codec<std::array<std::uint8_t, 64>> {
    static Value write(const std::array<std::uint8_t, 64>& bytes)
    {
        return mesh_bytes::byte_array(bytes);
    }
    static Status read(const Value& v, std::array<std::uint8_t, 64>& out)
    {
        if (const std::string* text = v.if_string()) {
            if (text->size() != 64)
                return detail::error_at(v.end(), "expected 64-byte signature, got " + std::to_string(text->size()));
            for (std::size_t i = 0; i < 64; ++i)
                out[i] = static_cast<std::uint8_t>((*text)[i]);
            return {};
        }
        const Array* items = v.if_array();
        if (!items)
            return detail::invalid_type(v, "a 64-byte signature");
        for (const Value& item : *items) {
            std::uint8_t ignored = 0;
            VESK_TRY_VOID(Codec<std::uint8_t>::read(item, ignored));
        }
        if (items->size() != 64)
            return detail::error_at(v.end(), "expected 64-byte signature, got " + std::to_string(items->size()));
        for (std::size_t i = 0; i < 64; ++i)
            VESK_TRY_VOID(Codec<std::uint8_t>::read((*items)[i], out[i]));
        return {};
    }
};

} // namespace vesk::json
