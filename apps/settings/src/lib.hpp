#pragma once

// The program's start-up path: one application descriptor handed to the
// toolkit's launcher, which owns the window, the loop and every frame.

#include <memory>

#include "vesk_ui/launch.hpp"

namespace vesk_ui::app {
class App;
}

namespace settings {

inline constexpr std::string_view application_id = "so.vesk.settings";

// Fills the descriptor and runs the launcher until the application ends.
void app_main();
// The descriptor app_main hands to the launcher.
vesk_ui::launch::AppDescriptor app_descriptor();
// The start-up work that writes files, before the factory and off the
// interface thread: removes the temporary copies a killed writer left and
// undoes an account change a crash left half made.
void prepare_start();
// The factory: the application object as the root of the widget tree.
std::unique_ptr<vesk_ui::Widget> make_app();
// The action hook: registers the application's actions and lets the action
// host serve its resources and operations.
void register_actions(vesk_ui::app::App& app);
// 1280 x 800, width first.
vesk_ui::launch::WindowSize default_window_size();

} // namespace settings
