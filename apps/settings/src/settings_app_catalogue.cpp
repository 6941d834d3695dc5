#include "settings_app.hpp"

#include <functional>

#include "catalogue/catalogue.hpp"
#include "catalogue_availability.hpp"
#include "section_actions/device/network_bluetooth_actions.hpp"
#include "section_catalogue.hpp"
#include "vesk_ui/resource_query.hpp"
#include "vesk_ui/widgets/app_shell.hpp"

// What the window offers the action host: the catalogue read from live
// state on each request, on the accounts and settings.json as they are now.

namespace settings {

prefs::SettingsPrefs SettingsApp::current_preferences()
{
    auto* stored = stored_preferences();
    if (stored == nullptr)
        return prefs::SettingsPrefs{};
    // The file is read beside the interface thread: a caller's query waits
    // for a changed file and is answered again once it is read; at its
    // bound, and for a caller without one, it is answered from the reading
    // before.
    prefs::SettingsPrefs read = stored->get_beside();
    if (auto* query = vesk_ui::ResourceQuery::current(); query != nullptr && !query->at_bound() && stored->reading())
        query->await_reading();
    return read;
}

std::vector<vesk_actions::Resource> SettingsApp::resources()
{
    // A caller acts on what it reads: the accounts as they are now, also
    // when another program or pane changed them since (read beside this
    // thread, the query waiting for that reading).
    take_accounts();
    const prefs::ShownReading shown(stored_preferences());
    return actions::catalogue_root(*catalogue_form_, current_preferences(), account_summaries_, section_builder_);
}

std::optional<vesk_actions::Resource> SettingsApp::resolve_resource(std::string_view address)
{
    if (actions::owner_of_item(address) == sections::external_accounts ||
        address == actions::section_resource_id(sections::external_accounts))
        take_accounts();
    const prefs::ShownReading shown(stored_preferences());
    if (auto found = actions::resolve_resource(*catalogue_form_, [this] { return current_preferences(); },
                                               account_summaries_, address, section_builder_))
        return found;
    return section_actions::device::unlisted_bluetooth_device(address);
}

std::unique_ptr<vesk_ui::ActionAvailability> SettingsApp::action_availability()
{
    // Bound controls name the open pane's section (and its items); the other
    // sections are not built. Widgets of the shell may offer resources of
    // their own, as the toolkit's listing would find them.
    return std::make_unique<CatalogueAvailability>(
        [this](PaneId section) {
            const prefs::ShownReading shown(stored_preferences());
            return actions::section_resource(section, *catalogue_form_, current_preferences(), account_summaries_,
                                             section_builder_);
        },
        [this] {
            const prefs::ShownReading shown(stored_preferences());
            std::vector<vesk_actions::Resource> out;
            std::function<void(vesk_ui::Widget&)> visit = [&](vesk_ui::Widget& widget) {
                for (auto& resource : widget.resources())
                    out.push_back(std::move(resource));
                for (vesk_ui::Widget* child : widget.children_mut())
                    visit(*child);
            };
            if (shell_)
                visit(*shell_);
            return out;
        });
}

std::vector<std::shared_ptr<vesk_ui::SearchProvider>> SettingsApp::search_providers()
{
    return {std::make_shared<SettingsSearchProvider>(search_provider_->shared_name(), search_provider_->catalog())};
}

} // namespace settings
