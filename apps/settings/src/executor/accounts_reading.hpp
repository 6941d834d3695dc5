#pragma once

// The accounts as this program last read them, for what the window answers
// without reading a file: the catalogue's account items and the account
// requests taken through the action host. accounts.json is read beside the
// interface thread whenever it changed (file_reading.hpp).

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "accounts/account_store.hpp"
#include "file_reading.hpp"

namespace settings::executor {

struct AccountsRead {
    std::vector<accounts::Account> accounts;
    // Why accounts.json did not read; nothing is offered then that could
    // not be made.
    std::optional<std::string> unread;

    friend bool operator==(const AccountsRead&, const AccountsRead&) = default;
};

using AccountsReading = FileReading<AccountsRead>;

// accounts.json under `root`, else under the desktop's configuration root
// as it is when each reading begins.
AccountsReading accounts_reading(std::optional<std::filesystem::path> root);

} // namespace settings::executor
