/*
 * Gives the pointer, keyboard and input source operations their JSON form and holds the one
 * definition of their copy, move and equality members. Each describe_json pairs a variant's
 * written name with its C++ type and fields. The codec macros outside the namespace come after
 * these functions, whose deduced return types must be known before use. The value macros at the
 * end supply what the header only declares.
 */
#include "actions/input_operations.hpp"

#include "base/json/codec.hpp"

namespace settings::actions {

auto describe_json(vesk::json::Tag<InputOperation>)
{
    using namespace vesk::json;
    using O = InputOperation;
    // The variant's name is the single outer key and its fields sit in an inner object, as in
    // {"SetTapToClick":{"enabled":true}}. The quoted names are the wire format, independent of the
    // C++ names, and they also end up in operation keys.
    return external_enum(
        "InputOperation", &O::value,
        struct_variant<O::SetTouchpadNaturalScroll>("SetTouchpadNaturalScroll", field("enabled", &O::SetTouchpadNaturalScroll::enabled)),
        struct_variant<O::SetMouseNaturalScroll>("SetMouseNaturalScroll", field("enabled", &O::SetMouseNaturalScroll::enabled)),
        struct_variant<O::SetTapToClick>("SetTapToClick", field("enabled", &O::SetTapToClick::enabled)),
        struct_variant<O::SetTouchpadPointerSpeed>("SetTouchpadPointerSpeed", field("value", &O::SetTouchpadPointerSpeed::value)),
        struct_variant<O::SetMousePointerSpeed>("SetMousePointerSpeed", field("value", &O::SetMousePointerSpeed::value)),
        struct_variant<O::SetKeyRepeat>("SetKeyRepeat", field("value", &O::SetKeyRepeat::value)),
        struct_variant<O::SetTapDrag>("SetTapDrag", field("enabled", &O::SetTapDrag::enabled)),
        struct_variant<O::SetDisableWhileTyping>("SetDisableWhileTyping", field("enabled", &O::SetDisableWhileTyping::enabled)),
        struct_variant<O::SetMiddleEmulation>("SetMiddleEmulation", field("enabled", &O::SetMiddleEmulation::enabled)),
        struct_variant<O::SetLeftHanded>("SetLeftHanded", field("enabled", &O::SetLeftHanded::enabled)),
        struct_variant<O::SetTouchpadGestures>("SetTouchpadGestures", field("enabled", &O::SetTouchpadGestures::enabled)),
        struct_variant<O::SetAccelerationProfile>("SetAccelerationProfile", field("profile", &O::SetAccelerationProfile::profile)),
        struct_variant<O::SetComposeKey>("SetComposeKey", field("key", &O::SetComposeKey::key)),
        struct_variant<O::SetActiveSource>("SetActiveSource", field("label", &O::SetActiveSource::label)));
}

auto describe_json(vesk::json::Tag<KeyboardSourceOperation>)
{
    using namespace vesk::json;
    using O = KeyboardSourceOperation;
    // MoveUp for the third source is written {"MoveUp":{"index":2}}. Two such requests give the
    // same operation key, even if the list was reordered between them.
    return external_enum(
        "KeyboardSourceOperation", &O::value,
        struct_variant<O::Add>("Add", field("label", &O::Add::label)),
        struct_variant<O::MoveUp>("MoveUp", field("index", &O::MoveUp::index)),
        struct_variant<O::MoveDown>("MoveDown", field("index", &O::MoveDown::index)),
        struct_variant<O::Remove>("Remove", field("index", &O::Remove::index)));
}

} // namespace settings::actions

VESK_JSON_DEFINE_CODEC(settings::actions::InputOperation);
VESK_JSON_DEFINE_CODEC(settings::actions::KeyboardSourceOperation);

namespace settings::actions {

// The macro pastes its argument as both class and constructor name, so it needs the bare name and
// must be expanded inside the namespace.
VESK_DEFINE_OUT_OF_LINE_VALUE(InputOperation);
VESK_DEFINE_OUT_OF_LINE_VALUE(KeyboardSourceOperation);

} // namespace settings::actions
