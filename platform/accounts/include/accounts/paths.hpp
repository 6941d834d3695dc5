#pragma once

#include <filesystem>
#include <optional>

// Where the account library keeps its files.
namespace accounts {

// The account configuration root: the desktop's configuration root
// ($XDG_CONFIG_HOME/vesk, else $HOME/.config/vesk); none when no home is known.
std::optional<std::filesystem::path> config_root();

// "accounts" under the root: the account store, the sync statuses, and the
// program's journal and import marker.
std::filesystem::path accounts_dir_in(const std::filesystem::path& root);

// "vault" under the root: "vault.enc" and its key file.
std::filesystem::path vault_dir_in(const std::filesystem::path& root);

} // namespace accounts
