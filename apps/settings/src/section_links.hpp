#pragma once

// How the rows, the search catalogue and the search provider address a
// section: its resource "settings.section:<slug>" and that resource's "open"
// action, which carries "settings.open-pane" with the slug.
// FIXME: the action catalogue builds these same resources for the whole
// tree; once it lands, these become its `actions::section_resource_id`,
// `actions::section_open_address` and `actions::open_pane_resource`.

#include <string>

#include "pane_id.hpp"
#include "vesk_actions/address.hpp"
#include "vesk_actions/resource.hpp"

namespace settings {

std::string section_resource_id(PaneId section);
vesk_actions::ActionAddress section_open_address(PaneId section);
// The section resource with the "open" action as its only action.
vesk_actions::Resource open_pane_resource(PaneId section);

} // namespace settings
