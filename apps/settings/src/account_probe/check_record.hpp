#pragma once

// What a connection check found, kept in the account's sync status, so the
// account reads as checked (up to date, or needing attention and why) right
// after it, in the pane and wherever the status is shown. Written under the
// account files' lock, on a worker: never on the interface thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace settings::account_probe {

// `root`: the account configuration root; none for the desktop's own.
vesk::Status record_check(const std::optional<std::filesystem::path>& root, std::string_view account_id,
                          const vesk::Result<std::string>& result, std::int64_t now_unix);

// The same at the present time; a status that cannot be written is logged
// (the check's own outcome stands).
void record_check_now(const std::optional<std::filesystem::path>& root, std::string_view account_id,
                      const vesk::Result<std::string>& result);

} // namespace settings::account_probe
