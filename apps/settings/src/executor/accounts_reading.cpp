/*
 * Supplies the file to read and the way to read it. The path is worked out anew at each reading,
 * so a changed configuration root is followed when no fixed root was given.
 */
#include "executor/accounts_reading.hpp"

#include "accounts/paths.hpp"

namespace settings::executor {

AccountsReading accounts_reading(std::optional<std::filesystem::path> root)
{
    return AccountsReading(
        [root]() -> AccountsReading::Paths {
            auto at = root ? root : accounts::config_root();
            if (!at)
                return {};
            return {accounts::store_file(*at)};
        },
        [](const AccountsReading::Paths& files) {
            // With no root there is no file, which reads as no accounts and no error.
            if (files.empty())
                return AccountsRead{};
            // The root two folders up: "<root>/accounts/accounts.json".
            auto store = accounts::AccountStore::load_in(files.front().parent_path().parent_path());
            return AccountsRead{std::move(store.accounts), store.load_error()};
        },
        AccountsRead{});
}

} // namespace settings::executor
