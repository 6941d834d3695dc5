#pragma once

// The Displays pane's two worker threads (the display probe and the
// brightness applier), the placement of an output the display configuration
// does not know yet, the tree glyphs of the audio control tool's status
// listing, the shortcut labels, and the list conversions the device panes
// feed their dropdowns and rows with.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "media/audio.hpp"
#include "os_actions/dispatcher.hpp"
#include "os_actions/display.hpp"
#include "section_actions/device/worker_channel.hpp"
#include "settings_store/hardware/display_config.hpp"
#include "settings_store/hardware/shortcuts.hpp"

namespace settings::section_actions::device {

// What the display probe reports once.
struct ProbeMessage {
    // A fraction from 0 to 1; none when the backlight could not be read.
    std::optional<float> brightness;
    // Whether there is a light sensor, or why its service could not tell.
    vesk::Result<bool> has_ambient_light_sensor = false;

    friend bool operator==(const ProbeMessage&, const ProbeMessage&) = default;
};

// A level asked for, in percent. `refused`: the backlight's service refused
// an earlier change, so another is not asked of it (a request for the level
// in force is still answered as such).
struct BrightnessRequest {
    float percent = 0.0f;
    std::optional<std::string> refused{};
};

// The brightness in force once a request was carried out, as a fraction, and
// whether the request changed it; or the service layer's error.
struct BrightnessReply {
    vesk::Result<float> level = 0.0f;
    bool changed = true;
};

// Thread "settings-display-probe": asks for the brightness (none when that
// fails) and for an ambient-light sensor, sends one message, and ends; a
// send to a pane that is gone is ignored.
void probe_worker(Sender<ProbeMessage> sender, os_actions::display::Display& display);

// Thread "settings-brightness-apply": carries out each requested percentage
// in order and answers the fraction in force or the error; ends when the
// pane drops its request sender. With `display`, the backlight's level is
// read first: a request for the level in force is answered as unchanged
// without a call, and one whose level cannot be read fails with why.
// Without it each level is applied through the dispatcher as asked.
void brightness_apply_worker(Receiver<BrightnessRequest> requests, Sender<BrightnessReply> replies,
                             std::shared_ptr<os_actions::Dispatcher> dispatcher,
                             std::shared_ptr<os_actions::display::Display> display = nullptr);

// The configuration entry of the n-th live output (counting from 0): the
// one stored for the connector, or a new one side by side at n × 1920,
// primary only for the first.
settings_store::hardware::OutputConfig& default_output_config(
    std::map<std::string, settings_store::hardware::OutputConfig>& outputs, const std::string& connector,
    std::size_t n);

// White space or one of the light box-drawing characters of the status
// listing's tree (U+2524 is not among them).
bool starts_with_tree_glyph(std::string_view text);
std::string_view trim_tree_glyphs(std::string_view text);

// Stores each chord's display text under its action, replacing an earlier
// text of the same action.
void chord_labels(const std::vector<std::pair<std::uint8_t, settings_store::hardware::KeyChord>>& chords,
                  std::map<std::uint8_t, std::string>& labels);

// List conversions.
struct AudioDeviceEntry {
    std::string name;
    std::uint32_t id = 0;
    std::uint8_t flags = 0;  // 1: the default device

    friend bool operator==(const AudioDeviceEntry&, const AudioDeviceEntry&) = default;
};
std::vector<AudioDeviceEntry> audio_device_entries(const std::vector<media::audio::AudioNode>& nodes);
std::vector<std::pair<std::string, std::uint32_t>> name_id_pairs(const std::vector<media::audio::AudioNode>& nodes);
std::vector<std::string> entry_names(const std::vector<std::pair<std::string, std::uint32_t>>& entries);
std::vector<std::string> layout_labels(const std::vector<std::pair<std::string, std::string>>& layouts,
                                       std::string (*label_of)(const std::string& layout, const std::string& variant));
std::vector<std::string> owned_texts(const std::vector<std::string_view>& texts);

} // namespace settings::section_actions::device
