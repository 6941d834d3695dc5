// The sound section as every part of the application reads it (see
// section_row.hpp).

#include "section_row.hpp"

#include "actions/operation_encoding.hpp"
#include "vesk_ui/widgets/icon.hpp"

namespace settings::registry {

namespace sound_words {
using namespace std::string_view_literals;
constexpr std::array keywords{
    "audio"sv, "volume"sv, "mute"sv, "microphone"sv, "mic"sv, "speaker"sv, "output"sv, "input"sv, "device"sv,
    "system sounds"sv, "output device"sv, "input device"sv, "balance"sv, "speaker test"sv, "test speakers"sv,
    "input level"sv, "alert sound"sv, "profile"sv};
// The labels of the pane's controls and rows, as the pane shows them.
constexpr std::array labels{
    "device capabilities"sv, "mono audio"sv};
} // namespace sound_words

constexpr SectionRow sound_row{
    .slug = "sound",
    .title = "Sound",
    .subtitle = "Output, input, volume, and system sounds",
    .icon = vesk_ui::icon::Speaker,
    .group = SectionGroup::devices,
    .keywords = sound_words::keywords,
    .labels = sound_words::labels,
    .operations = {actions::audio_operation_id},
    // "settings.audio-device:" items are built here but not resolvable.
    .item_prefixes = {"settings.audio-output:", "settings.audio-input:", "settings.audio-playback:",
                      "settings.audio-recording:"},
    .stored_sections = {"audio"},
    .stored_words = "sound",
};

} // namespace settings::registry
