#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "collab_doc/ids.hpp"

namespace collab_doc {

enum class ObjType : std::uint8_t { Map, Text };

// What `put` stores: a boolean, a signed 64-bit integer, a 64-bit float or a
// UTF-8 string. Plain literals pick the expected kind: true a boolean, 3 an
// integer, 0.5 a float, "x" a string.
using ScalarValue = std::variant<bool, std::int64_t, double, std::string>;

// A nested object held at a key.
struct ObjectRef {
    ObjId id;
    ObjType type = ObjType::Map;

    friend bool operator==(const ObjectRef&, const ObjectRef&) = default;
};

// What `get` reads: one of the scalars, or an object. A string scalar
// (std::string) and a text object (ObjectRef with ObjType::Text) are
// different kinds.
using Value = std::variant<bool, std::int64_t, double, std::string, ObjectRef>;

} // namespace collab_doc
