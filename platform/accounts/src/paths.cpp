/*
 * Builds the account and vault folder paths by joining names onto a root; nothing is created or
 * checked on disk.
 */
#include "accounts/paths.hpp"

#include "settings_store/settings_store.hpp"

namespace accounts {

std::optional<std::filesystem::path> config_root() { return settings_store::config_root(); }

std::filesystem::path accounts_dir_in(const std::filesystem::path& root) { return root / "accounts"; }

std::filesystem::path vault_dir_in(const std::filesystem::path& root) { return root / "vault"; }

} // namespace accounts
