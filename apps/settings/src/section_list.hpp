#pragma once

// The registry: every section of the application, one line each, in the
// order the sidebar lists them. A line's place is the section's number
// (`PaneId`), and its name is the section's constant (`sections::<name>`)
// and its folder, `panes/<name>/`, where the section describes itself:
//
//   panes/<name>/section_row.cpp    `<name>_row`: its sidebar row, search
//                                   words, operations, catalogue kind and
//                                   preference keys (section_row.hpp)
//   panes/<name>/section_entry.cpp  `<name>_entry`: its pane, whether it
//                                   carries out commands, and its actions
//                                   (section_table.hpp)
//
// A section added here without those two definitions does not link.

#define VESK_SETTINGS_SECTIONS(X)                                                                                      \
    X(network)                                                                                                         \
    X(bluetooth)                                                                                                       \
    X(devices_sync)                                                                                                    \
    X(sound)                                                                                                           \
    X(displays)                                                                                                        \
    X(mouse_keyboard)                                                                                                  \
    X(keyboard_shortcuts)                                                                                              \
    X(printers)                                                                                                        \
    X(appearance)                                                                                                      \
    X(accessibility)                                                                                                   \
    X(notifications)                                                                                                   \
    X(default_apps)                                                                                                    \
    X(storage)                                                                                                         \
    X(power)                                                                                                           \
    X(time_date)                                                                                                       \
    X(users)                                                                                                           \
    X(region_formats)                                                                                                  \
    X(external_accounts)                                                                                               \
    X(agent_models)                                                                                                    \
    X(permissions)                                                                                                     \
    X(updates)                                                                                                         \
    X(about)
