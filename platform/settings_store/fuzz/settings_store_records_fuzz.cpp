// Feeds arbitrary bytes to every reader of the settings store's files that
// other components write: notification-policy records, roaming provenance,
// the display snapshot, layout and transaction, key chords and input sources.
#include "settings_store/hardware/display.hpp"
#include "settings_store/hardware/display_config.hpp"
#include "settings_store/hardware/input.hpp"
#include "settings_store/hardware/shortcuts.hpp"
#include "settings_store/notification_policy.hpp"
#include "settings_store/roaming_provenance.hpp"
#include "settings_store/strict_json.hpp"

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    using namespace settings_store;
    (void)notification_policy::parse_focus_schedule(text);
    (void)notification_policy::parse_app_rule(text);
    (void)roaming_provenance::RoamingProvenance::parse(text);
    if (auto snapshot = hardware::DisplayHardwareSnapshot::parse(text)) {
        auto outputs = snapshot->outputs();
        hardware::DisplayConfig layout;
        for (const auto& o : outputs)
            layout.entry_or_insert(o.connector, {}).mode = o.current_mode;
        (void)layout.validate_for(outputs);
    }
    if (auto value = json::parse_strict(text)) {
        if (auto layout = hardware::display_config_from_json(*value))
            (void)layout->validate_for({});
    }
    if (auto chord = hardware::KeyChord::parse(text))
        (void)hardware::KeyChord::parse(chord->display());
    (void)hardware::KeyboardInputSource::parse(text);
    return 0;
}
