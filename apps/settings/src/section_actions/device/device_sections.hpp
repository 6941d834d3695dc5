#pragma once

// The device sections for the catalogue: one builder that answers the own
// resource of Network, Bluetooth, Sound, Displays, Mouse & Keyboard,
// Time & Date, Power and Updates from live state, and none for any other
// section.
//
// The application builds each section's resource from its entry in the
// section table (section_table.cpp); this builder serves a host that offers
// the device sections alone:
//   actions::catalogue_root(form, accounts, section_actions::device::device_section_builder(live))

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "catalogue/catalogue.hpp"
#include "media/audio.hpp"
#include "os_actions/battery.hpp"
#include "os_actions/bluez.hpp"
#include "os_actions/power.hpp"
#include "pane_id.hpp"
#include "section_actions/device/input_time_actions.hpp"
#include "settings_store/hardware/display.hpp"
#include "vesk_actions/resource.hpp"

namespace settings::section_actions::device {

// Where the device sections read live state. A service left empty reads as
// nothing there (no devices, an empty audio graph, no charge control, no
// display snapshot, no installed layouts).
struct DeviceLiveState {
    std::shared_ptr<os_actions::bluez::Bluez> bluez;
    // When set, read instead of `bluez` and `battery`: answers at once, so a
    // stuck service never holds the catalogue.
    std::function<vesk::Result<std::vector<os_actions::bluez::BluetoothDevice>>()> bluetooth_devices;
    std::function<std::optional<os_actions::battery::ChargeCapability>()> charge_capability;
    // With `charge_capability`: the profiles the profile service last offered,
    // none before its first answer.
    std::function<std::optional<std::vector<os_actions::power::PowerProfile>>()> power_profiles;
    std::shared_ptr<media::audio::AudioEnumerator> audio;
    // Where set, the graph as last read, taken instead of reading `audio`.
    std::function<media::audio::AudioGraph()> audio_graph;
    std::shared_ptr<os_actions::battery::Battery> battery;
    std::shared_ptr<os_actions::power::Power> power;
    std::function<std::optional<settings_store::hardware::DisplayHardwareSnapshot>()> display_snapshot =
        [] { return settings_store::hardware::DisplayHardwareSnapshot::load(); };
    std::function<std::vector<InstalledLayout>()> installed_layouts;
};

// The section's own resource (without "open"), or none when the section is
// not a device section.
// "settings.section:power" over what the live state last read.
vesk_actions::Resource power_section_live(const DeviceLiveState& live);

std::optional<vesk_actions::Resource> device_section_resource(PaneId section, const actions::SectionInputs& inputs,
                                                              const DeviceLiveState& live);

actions::SectionBuilder device_section_builder(DeviceLiveState live);

} // namespace settings::section_actions::device
