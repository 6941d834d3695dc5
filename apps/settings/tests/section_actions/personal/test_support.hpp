#pragma once

// Reading resources and resolving actions in the section tests.

#include <string>
#include <string_view>
#include <vector>

#include "vesk_actions/resource.hpp"

namespace personal_test {

std::vector<std::string> verbs(const vesk_actions::Resource& resource);
std::vector<std::string> labels(const vesk_actions::Resource& resource);
std::vector<std::string> child_ids(const vesk_actions::Resource& resource);

// The action with that verb; the test fails (and an empty action stands in)
// when there is none.
const vesk_actions::ActionSpec& action(const vesk_actions::Resource& resource, std::string_view verb);

// The child with that id; the test fails (and an empty resource stands in)
// when there is none.
const vesk_actions::Resource& child(const vesk_actions::Resource& resource, std::string_view id);

// The resolver's payload, after checking that it stayed on the action's
// identifier and, for a device-local operation, that the executor's key of
// it is that identifier, ":" and the payload.
std::string resolve(const vesk_actions::ActionSpec& spec, const vesk_actions::ActionArgs& args = {});

// The payload of a preference action, after checking that it is a
// configuration action carrying "settings.action" with the preference
// contract.
std::string resolve_setting(const vesk_actions::ActionSpec& spec, const vesk_actions::ActionArgs& args = {});

// The description the host is told of an action with parameters.
std::string description(const vesk_actions::ActionSpec& spec);

// {"SetSetting":{"key":...,"value":{"Bool":...}}} and the text form.
std::string set_bool(std::string_view key, bool value);
std::string set_text(std::string_view key, std::string_view value);

} // namespace personal_test
