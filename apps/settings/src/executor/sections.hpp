/*
 * Binds section names to PaneId constants usable at compile time. The numbers have gaps (6, 11 to
 * 14, 18 and 19), so a name added here takes its section's own number, not the next one in line.
 */
#pragma once

// The sections the executor selects, by their fixed numbers.

#include "pane_id.hpp"

namespace settings::executor::sections {

inline constexpr PaneId network{0};
inline constexpr PaneId bluetooth{1};
inline constexpr PaneId devices_sync{2};
inline constexpr PaneId sound{3};
inline constexpr PaneId displays{4};
inline constexpr PaneId mouse_keyboard{5};
inline constexpr PaneId time_date{7};
inline constexpr PaneId users{8};
inline constexpr PaneId printers{9};
inline constexpr PaneId power{10};
inline constexpr PaneId storage{15};
inline constexpr PaneId external_accounts{16};
inline constexpr PaneId agent_models{17};
inline constexpr PaneId updates{20};

} // namespace settings::executor::sections
