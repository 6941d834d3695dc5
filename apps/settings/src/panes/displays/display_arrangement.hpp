#pragma once

// Turns the per-output keys of the Displays form into a candidate output
// layout: each changed key applied to its output's entry, one primary
// output, and a common mode for mirrored outputs.

#include <optional>
#include <vector>

#include "collab_doc/document.hpp"
#include "panes/displays/display_options.hpp"

namespace settings::panes::display {

// The candidate built on `base` (the staged layout, else the one in force),
// or none when the form asks for nothing `base` does not already have. The
// primary keys of the form are rewritten to the primary output chosen.
std::optional<DisplayConfig> build_candidate(collab_doc::Document& form, const std::vector<LiveOutput>& outputs,
                                             const DisplayConfig& base);

// The output a label names ("<label>" or the catalogue's "<name>"); the
// first in list order.
const LiveOutput* output_named(const std::vector<LiveOutput>& outputs, std::string_view label);

} // namespace settings::panes::display
