/*
 * Gives a button a control resource so that it can be pressed from outside. Both entry points
 * build the resource with control_resource and store it on the button with the callback;
 * register_control_invoke also binds the button to the "invoke" action, while offer_as_control
 * leaves its action alone.
 */
#include "catalogue/control_invoke.hpp"

#include "actions/operation_encoding.hpp"
#include "actions/operation_kind.hpp"
#include "base/panic.hpp"
#include "vesk_actions/binding.hpp"

namespace settings::actions {

vesk_actions::Resource control_resource(std::string_view id, std::string_view label)
{
    std::string resource_id(control_resource_prefix);
    resource_id += id;
    auto invoke = vesk_actions::ActionSpec::new_unit(
        "invoke", std::string(label), actions::operation_kind::effect,
        control_invoke_action_id, from_operation(control_invoke_action_id, std::string(id)));
    // Stops here rather than returning a resource without its action, because
    // register_control_invoke looks "invoke" up by name.
    if (!invoke)
        vesk::panic("a control id is always JSON serializable");
    return vesk_actions::Resource::new_owned(std::move(resource_id), std::string(label), "vesk.control")
        .with_action(std::move(*invoke));
}

vesk_ui::Button register_control_invoke(vesk_ui::Button button, vesk_ui::Button::ControlCallback callback)
{
    // The order matters: the id and label are read before the button is moved, and the binding is
    // made before the resource is moved into it.
    vesk_actions::Resource resource = control_resource(button.id(), button.label());
    auto binding = vesk_actions::ActionBinding::unit_for(resource, "invoke");
    if (!binding)
        vesk::panic("the synthesized invoke action is nullary");
    vesk_ui::Button bound = std::move(button).on_action(std::move(*binding));
    bound.set_control_resource(std::move(resource), std::move(callback));
    return bound;
}

vesk_ui::Button offer_as_control(vesk_ui::Button button, vesk_ui::Button::ControlCallback callback)
{
    // The accessible name wins over the label, so a button labelled "+" with the accessible name
    // "Add account" is offered as "Add account".
    vesk_actions::Resource resource = control_resource(button.id(), button.accessible_name().value_or(button.label()));
    button.set_control_resource(std::move(resource), std::move(callback));
    return button;
}

} // namespace settings::actions
