#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "vesk_ui/widget.hpp"

namespace vesk_ui::testing {

// Compares a widget's for_each_child_mut with its children_mut(): a walk
// left to run visits the listed children in their order and answers that
// it was not stopped; a walk stopped at each child in turn visits the
// children up to it, no further, and answers that it was. Answers the first
// difference in words, none when the two agree. Test support only.
inline std::optional<std::string> child_walk_mismatch(Widget& widget)
{
    const std::vector<Widget*> listed = widget.children_mut();
    // `stop_after` 0: the walk is never stopped.
    for (std::size_t stop_after = 0; stop_after <= listed.size(); ++stop_after) {
        std::vector<Widget*> visited;
        const bool stopped = widget.for_each_child_mut([&](Widget& child) {
            visited.push_back(&child);
            return visited.size() == stop_after;
        });
        const std::string walk = std::string(widget.type_name()) + ", walk " +
                                 (stop_after == 0 ? "left to run" : "stopped at child " + std::to_string(stop_after));
        const std::size_t reached = stop_after == 0 ? listed.size() : stop_after;
        if (visited != std::vector<Widget*>(listed.begin(), listed.begin() + static_cast<std::ptrdiff_t>(reached)))
            return walk + ": visited " + std::to_string(visited.size()) + " children of " +
                   std::to_string(listed.size()) + ", not the listed ones in their order";
        if (stopped != (stop_after != 0))
            return walk + ": answered " + (stopped ? "stopped" : "not stopped");
    }
    return std::nullopt;
}

} // namespace vesk_ui::testing
