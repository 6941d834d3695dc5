#include "lib.hpp"

#include "catalogue/preference_action.hpp"
#include "base/log.hpp"
#include "settings_app.hpp"
#include "sim/machine_mode.hpp"
#include "vesk_ui/app.hpp"
#include "vesk_ui/persist.hpp"

namespace settings {

vesk_ui::launch::AppDescriptor app_descriptor()
{
    vesk_ui::launch::AppDescriptor descriptor;
    descriptor.application_id = application_id;
    descriptor.factory = &make_app;
    descriptor.action_hook = &register_actions;
    descriptor.default_window_size = &default_window_size;
    descriptor.persistence_opener = &vesk_ui::persist::open;
    descriptor.start_maximized = false;
    descriptor.resizable = true;
    descriptor.serve_actions = true;
    return descriptor;
}

void app_main()
{
    // The machine is chosen before anything reads a system file or starts a
    // program: the simulated one unless VESK_MACHINE=system.
    if (auto machine = sim::enter_machine_from_environment(); !machine)
        vesk::log::warn({.message = "the simulated machine could not be prepared",
                         .error = machine.error().text,
                         .op = "enter_machine"});
    vesk_ui::launch::run_or_exit(app_descriptor());
}

std::unique_ptr<vesk_ui::Widget> make_app() { return SettingsApp::create(); }

void register_actions(vesk_ui::app::App& app)
{
    vesk_ui::ActionRegistry& registry = app.action_registry_mut();
    actions::register_settings_action(registry);
    app.serves_resources = true;
    app.serves_operations = true;
}

vesk_ui::launch::WindowSize default_window_size() { return {1280, 800}; }

} // namespace settings
