/*
 * Picks the builder for a device section by its slug and feeds it live state. Where both are set,
 * a function that returns a reading is preferred to the service object, and with neither the
 * section is built from an empty reading. The lambda from device_section_builder runs this afresh
 * on each call.
 */
#include "section_actions/device/device_sections.hpp"

#include <string_view>

#include "section_actions/device/display_actions.hpp"
#include "section_actions/device/network_bluetooth_actions.hpp"
#include "section_actions/device/power_update_actions.hpp"
#include "section_actions/device/sound_actions.hpp"

namespace settings::section_actions::device {

vesk_actions::Resource power_section_live(const DeviceLiveState& live)
{
    // Once charge_capability is set, battery and power are left alone, even if it returns none.
    if (live.charge_capability) {
        // The profiles stay in this local while power_section_from runs, because it receives a
        // pointer to them; null means no profiles have been offered yet.
        auto offered = live.power_profiles ? live.power_profiles() : std::nullopt;
        return power_section_from(live.charge_capability(), offered ? &*offered : nullptr);
    }
    return live.battery ? power_section(*live.battery, live.power.get()) : power_section_from(std::nullopt);
}

std::optional<vesk_actions::Resource> device_section_resource(PaneId section, const actions::SectionInputs& inputs,
                                                              const DeviceLiveState& live)
{
    const std::string_view slug = section.slug();
    if (slug == "network")
        return network_section();
    if (slug == "bluetooth") {
        if (live.bluetooth_devices)
            return bluetooth_section_from(live.bluetooth_devices());
        if (live.bluez)
            return bluetooth_section(*live.bluez);
        return bluetooth_section_from(std::vector<os_actions::bluez::BluetoothDevice>{});
    }
    if (slug == "sound")
        return live.audio_graph ? sound_section_from(live.audio_graph())
               : live.audio     ? sound_section(*live.audio)
                                : sound_section_from(media::audio::AudioGraph{});
    // DeviceLiveState fills display_snapshot with a loader by default, so the empty case arises
    // only when a host clears it.
    if (slug == "displays")
        return displays_section(live.display_snapshot ? live.display_snapshot() : std::nullopt);
    if (slug == "mouse_keyboard")
        return input_section(inputs.form, inputs.preferences,
                             live.installed_layouts ? live.installed_layouts() : std::vector<InstalledLayout>{});
    if (slug == "time_date")
        return time_date_section();
    if (slug == "power")
        return power_section_live(live);
    if (slug == "updates")
        return updates_section();
    return std::nullopt;
}

actions::SectionBuilder device_section_builder(DeviceLiveState live)
{
    // The closure owns the live state, so its shared services stay alive as long as the builder
    // does.
    return [live = std::move(live)](PaneId section, const actions::SectionInputs& inputs) {
        return device_section_resource(section, inputs, live);
    };
}

} // namespace settings::section_actions::device
