/*
 * Finds the button a payload names in the widget tree and tells the caller whether its press
 * stands for a catalogue action, is refused, or is left to the button's own callback.
 */
#include "bound_control.hpp"

#include "base/json/codec.hpp"
#include "catalogue/control_invoke.hpp"
#include "vesk_ui/widgets/button.hpp"

namespace settings {

namespace {

// Depth first, the widget before its children; a button with the right id but no control resource
// is passed over and the search goes on.
vesk_ui::Button* button_with_id(vesk_ui::Widget& widget, std::string_view id)
{
    if (auto* button = dynamic_cast<vesk_ui::Button*>(&widget); button != nullptr && button->id() == id &&
                                                                  button->control_resource().has_value())
        return button;
    for (vesk_ui::Widget* child : widget.children_mut())
        if (auto* found = button_with_id(*child, id))
            return found;
    return nullptr;
}

} // namespace

std::optional<std::expected<BoundPress, std::string>> bound_press(vesk_ui::Widget& root, std::string_view payload)
{
    auto id = vesk::json::decode<std::string>(payload);
    if (!id)
        return std::nullopt;
    vesk_ui::Button* button = button_with_id(root, *id);
    if (button == nullptr)
        return std::nullopt;
    const auto& binding = button->binding();
    // A button bound to its own control resource answers through its
    // callback.
    if (!binding || binding->resource_id.starts_with(actions::control_resource_prefix))
        return std::nullopt;
    // Checked after the binding, so a disabled button without a catalogue action still answers
    // none, not an error.
    if (!button->is_enabled())
        return std::unexpected(std::string("the control is not available"));
    return BoundPress{binding->resource_id, binding->verb};
}

} // namespace settings
