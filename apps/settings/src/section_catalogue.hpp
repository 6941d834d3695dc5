#pragma once

// The section builder the application hands to the catalogue: each section's
// actions as its entry in the section table builds them, reading live inputs
// only when that section is asked for (the catalogue builds every answer
// afresh).

#include <memory>

#include "catalogue/catalogue.hpp"

namespace os_actions {
struct Services;
}
namespace sim {
class Machine;
}
namespace settings::areas::agent_models {
class SnapshotBoard;
}

namespace settings {

class RememberedAudioGraph;

// Where the sections read live state; either may be null (the machine could
// not be opened), and the sections then read as empty.
struct SectionSources {
    std::shared_ptr<sim::Machine> machine;
    std::shared_ptr<const os_actions::Services> services;
    // The model manager's last answer, which the Agent Models pane also
    // posts to; one of the catalogue's own when none is given.
    std::shared_ptr<areas::agent_models::SnapshotBoard> model_snapshots = {};
    // The real machine's audio graph as last read; none reads it directly.
    std::shared_ptr<RememberedAudioGraph> audio_graph = {};
    // Why the account store did not read when the application last read it;
    // none when it read (or there is no application copy).
    std::shared_ptr<const std::optional<std::string>> accounts_unread = {};
};

actions::SectionBuilder section_catalogue_builder(SectionSources sources);

} // namespace settings
