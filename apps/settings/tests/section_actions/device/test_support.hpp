#pragma once

// Reading resources and resolving actions in the section tests: the
// shared helpers under this group's own names.

#include "../section_test_support.hpp"

namespace device_test {

using section_test::action;
using section_test::child_ids;
using section_test::choice;
using section_test::description;
using section_test::labels;
using section_test::resolve;
using section_test::verbs;

} // namespace device_test
