#pragma once

// Buttons that other desktop components can press through the action host:
// each becomes the resource "vesk.control:<button id>" (kind "vesk.control")
// with the one nullary action "invoke", an effect operation carrying
// "vesk.ui.control.invoke" with the button's id as a JSON string.

#include <functional>
#include <string_view>

#include "vesk_actions/resource.hpp"
#include "vesk_ui/widgets/button.hpp"

namespace settings::actions {

inline constexpr std::string_view control_resource_prefix = "vesk.control:";
inline constexpr std::string_view control_invoke_action_id = "vesk.ui.control.invoke";

// The control resource of a button with that id and label.
vesk_actions::Resource control_resource(std::string_view id, std::string_view label);

// Makes the button that control resource, bound to its "invoke" action, and
// stores `callback` to run when "invoke" arrives; replaces what an earlier
// registration stored. The invocation answers what the callback answers.
vesk_ui::Button register_control_invoke(vesk_ui::Button button, vesk_ui::Button::ControlCallback callback);

// Offers the button as that control resource and keeps its own form key and
// action. A button bound to an action is pressed through the host by
// starting that action (the application does so, and answers its outcome);
// `callback`, when given, answers for a button without one.
vesk_ui::Button offer_as_control(vesk_ui::Button button, vesk_ui::Button::ControlCallback callback = {});

} // namespace settings::actions
