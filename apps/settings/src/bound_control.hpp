#pragma once

// Pressing a button through the action host ("vesk.control:<id>" invoke)
// when the button is bound to one of the catalogue's actions: the press is
// that action, so it is started as that action and its caller hears how it
// ended, not merely that the button went down.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "vesk_ui/widget.hpp"

namespace settings {

// The catalogue action a bound button stands for.
struct BoundPress {
    std::string resource_id;
    std::string verb;
};

// The button the invocation names (its id as a JSON string) among the
// widgets under `root`: the action it is bound to, or the sentence why it
// cannot be pressed. None when no such button is bound to a catalogue
// action; the button's own control operation then answers.
std::optional<std::expected<BoundPress, std::string>> bound_press(vesk_ui::Widget& root, std::string_view payload);

} // namespace settings
