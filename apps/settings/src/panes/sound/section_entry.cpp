// The sound section's pane and actions (see section_table.hpp).

#include "panes/sound/audio_pane.hpp"
#include "section_actions/device/sound_actions.hpp"
#include "section_live.hpp"
#include "section_table.hpp"

namespace settings::registry {

using namespace panes;
namespace device = section_actions::device;

// Registers the pane and picks where the section's actions come from. A graph function wins even
// when an audio service is present; the service comes next, and an empty graph is used when
// neither is there.
constexpr SectionEntry sound_entry{
    .pane = commanded<AudioPane>,
    .performs_commands = true,
    .actions = [](const SectionLive& live, const actions::SectionInputs&) {
        if (live.device.audio_graph)
            return device::sound_section_from(live.device.audio_graph());
        return live.device.audio ? device::sound_section(*live.device.audio)
                                 : device::sound_section_from(media::audio::AudioGraph{});
    },
};

} // namespace settings::registry
