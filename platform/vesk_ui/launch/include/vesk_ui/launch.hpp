#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.hpp"
#include "vesk_ui/persist.hpp"

namespace vesk_ui {
class Widget;
}
namespace vesk_ui::app {
class App;
}

// The launcher: an application fills one descriptor and hands it to
// run_or_exit, which owns the window, the event loop and every frame.
namespace vesk_ui::launch {

// Entries that this launcher has no use for keep their places so the
// descriptor's order stays fixed. They must stay empty: run_or_exit refuses a
// descriptor that fills one, so nothing given there is silently ignored.
using ReservedList = std::span<const std::string_view>;
using ReservedEntry = std::optional<std::string_view>;

// Builds the root widget; the launcher owns it for the rest of the run.
using Factory = std::unique_ptr<Widget> (*)();
// Registers the application's actions on the toolkit's application object.
using ActionHook = void (*)(app::App&);
// Width first, in logical pixels.
using WindowSize = std::pair<std::uint32_t, std::uint32_t>;
using WindowSizeFn = WindowSize (*)();
// Opens the window-state store of an application (vesk_ui::persist::open).
using PersistenceOpener = vesk::Result<persist::Store> (*)(std::string_view application_id);
// Start-up work that writes or removes files (what a killed run left
// behind): run on the launching thread after the single-instance lock and
// before the factory, while the thread is not yet the interface thread.
using Prepare = void (*)();

// The launch record, in its fixed order. Its entries are plain function
// references that capture nothing; it only lives for the launcher call.
struct AppDescriptor {
    std::string_view application_id{};

    ReservedList reserved_list_1{};
    ReservedList reserved_list_2{};
    ReservedList reserved_list_3{};
    ReservedList reserved_list_4{};
    ReservedList reserved_list_5{};

    ReservedEntry reserved_entry_1{};
    ReservedEntry reserved_entry_2{};
    ReservedEntry reserved_entry_3{};

    Factory factory = nullptr;

    ReservedEntry reserved_entry_4{};
    ReservedEntry reserved_entry_5{};
    ReservedEntry reserved_entry_6{};
    ReservedEntry reserved_entry_7{};

    ActionHook action_hook = nullptr;

    ReservedEntry reserved_entry_8{};
    ReservedEntry reserved_entry_9{};
    ReservedEntry reserved_entry_10{};
    ReservedEntry reserved_entry_11{};

    WindowSizeFn default_window_size = nullptr;
    // When present, the window comes back at the size it had when it was last
    // closed, and its size is stored again when it closes. Without a store
    // (or a stored size) the window opens at the default size.
    PersistenceOpener persistence_opener = nullptr;

    // The window opens maximised.
    bool start_maximized = false;
    // The person may resize the window.
    bool resizable = false;
    // The action host is served on the application's socket
    // ($XDG_RUNTIME_DIR/vesk/actions/<application id>.sock).
    bool serve_actions = false;
    // The name a person reads in the window's title bar ("Settings"); the
    // application identifier when empty.
    std::string_view title{};
    Prepare prepare = nullptr;
};

// The title the window opens with.
std::string window_title(const AppDescriptor& descriptor);

// Runs the application and returns when it ends: the window was closed,
// without a window the process was asked to stop (SIGINT, SIGTERM), or the
// requested picture and accessibility tree were written. When the
// application cannot run at all (an invalid descriptor, a factory that builds
// nothing, a picture that cannot be written), it prints the reason to
// standard error and ends the process itself with status 1.
//
// Environment:
//   VESK_UI_HEADLESS=1           no window, even when a display is present;
//                                the loop runs until SIGINT or SIGTERM
//   VESK_UI_SCREENSHOT=FILE.png  no window: render until the tree settles (or
//                                2 s), write the picture at the default window
//                                size, return
//   VESK_UI_A11Y_DUMP=FILE.json  write the accessibility tree at that moment
//                                (with a picture, or alone, which also returns)
// When SDL cannot open a display, the launcher runs headless as well.
void run_or_exit(const AppDescriptor& descriptor);

} // namespace vesk_ui::launch
