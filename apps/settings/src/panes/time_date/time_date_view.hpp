#pragma once

// The Time & Date pane's content: the "Clock", "Time-zone map", "Automatic
// time source" and "Display" cards.

#include <optional>
#include <string>

#include "widgets/message.hpp"
#include "areas/time_date/time_date_state.hpp"
#include "vesk_ui/widget.hpp"

namespace settings::panes::time_date {

// `failure`: why the change the pane was built for could not be made.
vesk_ui::WidgetBox build_time_date_view(const TimeDateState& state,
                                        const std::optional<widgets::Message>& failure = std::nullopt);

// The caption under the map.
std::string map_caption(std::size_t zones_with_coordinates);

} // namespace settings::panes::time_date
