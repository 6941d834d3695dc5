/*
 * Declares the two sets of input changes as structs that each wrap one std::variant. A caller
 * builds an alternative, which converts implicitly to the wrapper; the wrapper is then compared,
 * encoded to JSON or decoded from it. Only declarations of the wrappers' special members and
 * codecs stand here, with the definitions in the matching source file. A new alternative therefore
 * needs its struct, a place in the Variant list and an entry in describe_json.
 */
#pragma once

// Changes of the pointer and keyboard ("settings.input-operation") and of the
// active keyboard input sources ("settings.keyboard-source-operation"); both
// are applied at once by the application object.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "actions/out_of_line_value.hpp"
#include "base/json/codec_fwd.hpp"

namespace settings::actions {

// Argument of "settings.input-operation". Variants in declaration order, which is also the order
// of their names in a refusal.
struct InputOperation {
    // First in the Variant list, so a default-constructed InputOperation holds this one with
    // enabled false.
    struct SetTouchpadNaturalScroll {
        bool enabled;
        // The variant's own comparison needs equality on each alternative. It checks which
        // alternative is held before the fields, so SetTapToClick{true} and SetTapDrag{true}
        // differ.
        bool operator==(const SetTouchpadNaturalScroll&) const = default;
    };
    struct SetMouseNaturalScroll {
        bool enabled;
        bool operator==(const SetMouseNaturalScroll&) const = default;
    };
    struct SetTapToClick {
        bool enabled;
        bool operator==(const SetTapToClick&) const = default;
    };
    struct SetTouchpadPointerSpeed {
        // Carried as given: neither this type nor its JSON description sets a range.
        double value;
        // Doubles are compared exactly, so 0.3 and the result of 0.1 + 0.2 count as different
        // operations.
        bool operator==(const SetTouchpadPointerSpeed&) const = default;
    };
    struct SetMousePointerSpeed {
        double value;
        bool operator==(const SetMousePointerSpeed&) const = default;
    };
    struct SetKeyRepeat {
        double value;
        bool operator==(const SetKeyRepeat&) const = default;
    };
    struct SetTapDrag {
        bool enabled;
        bool operator==(const SetTapDrag&) const = default;
    };
    struct SetDisableWhileTyping {
        bool enabled;
        bool operator==(const SetDisableWhileTyping&) const = default;
    };
    struct SetMiddleEmulation {
        bool enabled;
        bool operator==(const SetMiddleEmulation&) const = default;
    };
    struct SetLeftHanded {
        bool enabled;
        bool operator==(const SetLeftHanded&) const = default;
    };
    struct SetTouchpadGestures {
        bool enabled;
        bool operator==(const SetTouchpadGestures&) const = default;
    };
    struct SetAccelerationProfile {
        // Plain text rather than an enum, so the set of valid profile names is not fixed by this
        // type.
        std::string profile;
        bool operator==(const SetAccelerationProfile&) const = default;
    };
    struct SetComposeKey {
        std::string key;
        bool operator==(const SetComposeKey&) const = default;
    };
    struct SetActiveSource {
        // Names the source by its label, unlike the moves and removal below, which go by position.
        std::string label;
        bool operator==(const SetActiveSource&) const = default;
    };

    using Variant = std::variant<SetTouchpadNaturalScroll, SetMouseNaturalScroll, SetTapToClick, SetTouchpadPointerSpeed, SetMousePointerSpeed, SetKeyRepeat, SetTapDrag, SetDisableWhileTyping, SetMiddleEmulation, SetLeftHanded, SetTouchpadGestures, SetAccelerationProfile, SetComposeKey, SetActiveSource>;
    Variant value;

    VESK_OUT_OF_LINE_VALUE(InputOperation);
    // Lets an alternative be passed wherever an InputOperation is expected. Without the
    // constraint, copying a non-const InputOperation would choose this template over the copy
    // constructor, since V&& matches it exactly.
    template <typename V>
        requires std::is_constructible_v<Variant, V&&>
    InputOperation(V&& v) : value(std::forward<V>(v))
    {
    }
};

// Argument of "settings.keyboard-source-operation". Variants in declaration order, which is also the order
// of their names in a refusal.
struct KeyboardSourceOperation {
    // First alternative, so a default-constructed KeyboardSourceOperation is an Add with an empty
    // label.
    struct Add {
        std::string label;
        bool operator==(const Add&) const = default;
    };
    // Positions are zero-based places in the active list.
    struct MoveUp {
        // No label travels with the index, so it points at the intended source only while the list
        // keeps its order. Index 2 is the third entry.
        std::uint64_t index;
        bool operator==(const MoveUp&) const = default;
    };
    struct MoveDown {
        std::uint64_t index;
        bool operator==(const MoveDown&) const = default;
    };
    struct Remove {
        std::uint64_t index;
        bool operator==(const Remove&) const = default;
    };

    using Variant = std::variant<Add, MoveUp, MoveDown, Remove>;
    Variant value;

    VESK_OUT_OF_LINE_VALUE(KeyboardSourceOperation);
    template <typename V>
        requires std::is_constructible_v<Variant, V&&>
    KeyboardSourceOperation(V&& v) : value(std::forward<V>(v))
    {
    }
};

} // namespace settings::actions

// Stands at global scope with the full type name. Including files need only the light forward
// header to get this declaration.
VESK_JSON_DECLARE_CODEC(settings::actions::InputOperation);
VESK_JSON_DECLARE_CODEC(settings::actions::KeyboardSourceOperation);
