#include "lib.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "accounts/account_journal.hpp"
#include "accounts/paths.hpp"
#include "atomic_file/atomic_file.hpp"
#include "bounded_command/bounded_command.hpp"
#include "catalogue/preference_action.hpp"
#include "base/log.hpp"
#include "settings_app.hpp"
#include "settings_store/settings_store.hpp"
#include "sim/machine.hpp"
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
    descriptor.title = "Settings";
    descriptor.prepare = &prepare_start;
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
    // Nothing this program started outlives it: a program still running
    // (stuck, or stopped) ends with whatever it started.
    bounded_command::end_started_programs();
    // Every object of ours is gone and every file written by now. A worker
    // still detached on a service call that never answered may be inside a
    // library, and exit() would tear static objects down under it; the
    // process ends here instead.
    std::fflush(nullptr);
    std::_Exit(0);
}

namespace {

// A writer killed between creating its temporary copy and renaming it leaves
// the copy behind, and the machine state's copy holds password digests. The
// launcher lets no second instance get this far, so no writer of ours runs
// yet and every such copy in our folders is stale.
void remove_stale_temporaries()
{
    std::vector<std::filesystem::path> folders;
    if (auto root = settings_store::config_root())
        folders = {*root, accounts::accounts_dir_in(*root), accounts::vault_dir_in(*root)};
    if (auto state = sim::Machine::default_state_file())
        folders.push_back(state->parent_path());
    for (const auto& folder : folders)
        atomic_file::remove_stale_temporaries_in(folder);
}

} // namespace

void prepare_start()
{
    remove_stale_temporaries();
    // The simulated machine's files are written here; the window then opens
    // the machine on its own thread by reading them.
    if (auto kind = sim::machine_kind_from_environment(); !kind || *kind != sim::MachineKind::System)
        if (auto prepared = sim::Machine::prepare_default(); !prepared)
            vesk::log::warn({.message = "could not prepare the device services",
                             .error = prepared.error().text,
                             .op = "open_services"});
    // An account change that a crash left half made is undone before
    // anything reads the accounts.
    if (accounts::config_root()) {
        if (auto recovered = accounts::recover_interrupted_mutation(); !recovered)
            vesk::log::warn({.message = "could not recover interrupted account mutation",
                             .error = recovered.error().text});
    }
}

std::unique_ptr<vesk_ui::Widget> make_app()
{
    auto app = SettingsApp::create();
    app->follow_stored_appearance_from_start();
    return app;
}

void register_actions(vesk_ui::app::App& app)
{
    vesk_ui::ActionRegistry& registry = app.action_registry_mut();
    actions::register_settings_action(registry);
    app.serves_resources = true;
    app.serves_operations = true;
}

vesk_ui::launch::WindowSize default_window_size() { return {1280, 800}; }

} // namespace settings
