#pragma once

// Reading resources and resolving actions in the section tests of every
// group.

#include <string>
#include <string_view>
#include <vector>

#include "vesk_actions/resource.hpp"

namespace section_test {

std::vector<std::string> verbs(const vesk_actions::Resource& resource);
std::vector<std::string> labels(const vesk_actions::Resource& resource);
std::vector<std::string> child_ids(const vesk_actions::Resource& resource);

// The action with that verb; the test fails (and an empty action stands in)
// when there is none.
const vesk_actions::ActionSpec& action(const vesk_actions::Resource& resource, std::string_view verb);

// The resolver's payload, after checking that it stayed on the action's
// identifier and, for a device-local operation, that the executor's key of
// it is that identifier, ":" and the payload.
std::string resolve(const vesk_actions::ActionSpec& spec, const vesk_actions::ActionArgs& args = {});

// The arguments of a choice action: the option's text.
vesk_actions::ActionArgs choice(std::string text);

// The description the host is told of an action with parameters.
std::string description(const vesk_actions::ActionSpec& spec);

} // namespace section_test
