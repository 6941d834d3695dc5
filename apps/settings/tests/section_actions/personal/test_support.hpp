#pragma once

// Reading resources and resolving actions in the section tests: the
// shared helpers under this group's own names, and the preference and
// child helpers only these tests use.

#include <string>
#include <string_view>
#include <vector>

#include "../section_test_support.hpp"
#include "vesk_actions/resource.hpp"

namespace personal_test {

using section_test::action;
using section_test::child_ids;
using section_test::choice;
using section_test::description;
using section_test::labels;
using section_test::resolve;
using section_test::verbs;

// The child with that id; the test fails (and an empty resource stands in)
// when there is none.
const vesk_actions::Resource& child(const vesk_actions::Resource& resource, std::string_view id);

// The payload of a preference action, after checking that it is a
// configuration action carrying "settings.action" with the preference
// contract.
std::string resolve_setting(const vesk_actions::ActionSpec& spec, const vesk_actions::ActionArgs& args = {});

// {"SetSetting":{"key":...,"value":{"Bool":...}}} and the text form.
std::string set_bool(std::string_view key, bool value);
std::string set_text(std::string_view key, std::string_view value);

} // namespace personal_test
