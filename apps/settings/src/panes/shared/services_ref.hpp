#pragma once

namespace os_actions {
struct Services;
}

namespace settings::panes {

// The live services a pane reads its state through; none when the machine
// could not be opened, in which case a pane says so instead of guessing.
using ServicesRef = const os_actions::Services*;

} // namespace settings::panes
