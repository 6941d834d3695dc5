#include "panes/network/wifi_continuity.hpp"

#include <nlohmann/json.hpp>

#include "settings_store/settings_store.hpp"

namespace settings::panes::wifi_continuity {

namespace {

bool flag_of(const nlohmann::ordered_json& section, const char* name)
{
    auto found = section.find(name);
    return found != section.end() && found->is_boolean() && found->get<bool>();
}

} // namespace

Refused local_refusal(bool continuity_enabled, bool wifi_settings_enabled)
{
    if (!continuity_enabled || !wifi_settings_enabled)
        return Refused{"Wi-Fi sharing is off in Continuity settings"};
    return Refused{"no certified device can receive Wi-Fi passwords yet"};
}

Command local_command()
{
    return [](const Request&) -> vesk::Result<Reply> {
        // The opt-in is read afresh for every request: the user may change
        // it while the pane is open.
        auto section = settings_store::load_section("continuity");
        bool enabled = false;
        bool wifi = false;
        if (section && section->is_object()) {
            enabled = flag_of(*section, "enabled");
            wifi = flag_of(*section, "wifi_settings");
        }
        return Reply{local_refusal(enabled, wifi)};
    };
}

} // namespace settings::panes::wifi_continuity
