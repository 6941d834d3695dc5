#pragma once

#include <string_view>

namespace vesk_ui::launch {

// An application identifier names files and sockets, so only dotted names of
// letters, digits, '-' and '_' are accepted: nothing that could climb out of
// the folder it is joined to.
bool is_valid_application_id(std::string_view id);

} // namespace vesk_ui::launch
