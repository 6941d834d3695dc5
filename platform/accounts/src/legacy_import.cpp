#include "accounts/legacy_import.hpp"

#include <sys/stat.h>

#include "account_lock.hpp"
#include "accounts/account_changes.hpp"
#include "accounts/account_journal.hpp"
#include "accounts/paths.hpp"
#include "atomic_file/atomic_file.hpp"
#include "base/interface_thread.hpp"
#include "base/log.hpp"
#include "base/stored_json.hpp"
#include "settings_store/store_write.hpp"

namespace accounts {

namespace fs = std::filesystem;

namespace {

using vesk::log::warn;

// The records of one older document: none when it is missing; why not
// when it exists but does not read.
template <typename Store>
vesk::Result<Store> read_older(const fs::path& file, vesk::Result<Store> (*parse)(std::string_view))
{
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(file, ec)))
        return Store{};
    auto text = vesk::read_stored_json(file, 16u << 20);
    vesk::Result<Store> store = text ? parse(*text) : vesk::Result<Store>(std::unexpected(text.error()));
    if (!store)
        warn("older account file is unreadable; its accounts were not imported", file.string() + ": " + store.error().text);
    return store;
}

bool marker_present(const fs::path& marker)
{
    struct stat info {};
    return ::stat(marker.c_str(), &info) == 0;
}

} // namespace

bool merge_legacy_accounts(AccountStore& store, const std::vector<DavAccount>& webdav,
                           const std::vector<NextcloudAccount>& nextcloud, std::vector<std::string>* skipped)
{
    const auto before = store.accounts.size();
    auto add = [&](const auto& record) {
        if (store.get(record.id)) {
            if (skipped)
                skipped->push_back(record.id);
            return;
        }
        store.upsert(account_from_legacy(record));
    };
    for (const auto& record : webdav)
        add(record);
    for (const auto& record : nextcloud)
        add(record);
    return store.accounts.size() != before;
}

AccountListing load_store_with_legacy_import()
{
    auto root = config_root();
    if (!root)
        return AccountListing::from_store(AccountStore::load());
    return load_store_with_legacy_import_in(*root);
}

AccountListing load_store_with_legacy_import_in(const fs::path& root, std::chrono::milliseconds wait)
{
    vesk::refuse_file_access_on_interface_thread("accounts::load_store_with_legacy_import", root.native());
    auto lock = detail::lock_account_files(root, wait);
    if (!lock) {
        // Another program is changing the accounts: what they read as now,
        // with nothing recovered or imported under its feet.
        warn("could not recover interrupted account mutation", lock.error().text);
        return AccountListing::from_store(AccountStore::load_in(root));
    }
    auto recovered = detail::recover_locked(root);
    if (!recovered)
        warn("could not recover interrupted account mutation", recovered.error().text);
    const auto loaded = AccountStore::load_in(root);
    const auto marker = accounts_dir_in(root) / legacy_import_marker_name;
    // While a change waits to be rolled back, accounts merged into the store
    // now would be dropped by that roll-back after the marker said the import
    // was done: the import waits for a load that finds no pending change.
    if (!recovered || marker_present(marker))
        return AccountListing::from_store(loaded);
    const auto webdav = read_older<DavStore>(root / "files" / "accounts.json", parse_dav_store);
    const auto nextcloud = read_older<NextcloudStore>(root / "nextcloud" / "accounts.json", parse_nextcloud_store);
    std::optional<std::string> older_unread;
    std::vector<AccountKind> older_unread_kinds;
    const auto unread = [&](std::string_view name, AccountKind kind, const vesk::Error& error) {
        older_unread = (older_unread ? *older_unread + "; " : std::string()) + std::string(name) + ": " + error.text;
        older_unread_kinds.push_back(kind);
    };
    if (!webdav)
        unread("files/accounts.json", AccountKind::WebDav, webdav.error());
    if (!nextcloud)
        unread("nextcloud/accounts.json", AccountKind::Nextcloud, nextcloud.error());
    auto merged = loaded;
    std::vector<std::string> skipped;
    const bool changed = merge_legacy_accounts(merged, webdav ? webdav->accounts : std::vector<DavAccount>{},
                                               nextcloud ? nextcloud->accounts : std::vector<NextcloudAccount>{},
                                               &skipped);
    if (!skipped.empty()) {
        std::string ids;
        for (const auto& id : skipped)
            ids += (ids.empty() ? "" : ", ") + id;
        warn("older account records were not imported: their ids are already in use", "skipped ids: " + ids);
    }
    if (changed) {
        if (auto saved = merged.save_in(lock->store, root); !saved) {
            // Listing accounts that are not in the store would offer to edit
            // or remove accounts that do not exist.
            warn("could not persist imported legacy accounts", saved.error().text);
            auto listing = AccountListing::from_store(loaded);
            listing.older_unread = std::move(older_unread);
            listing.older_unread_kinds = std::move(older_unread_kinds);
            return listing;
        }
    }
    auto listing = AccountListing::from_store(merged);
    // An older document that did not read is tried again at the next load:
    // once it is mended, its accounts come.
    if (older_unread) {
        listing.older_unread = std::move(older_unread);
        listing.older_unread_kinds = std::move(older_unread_kinds);
        return listing;
    }
    // The accounts folder also holds the journal: owner-only.
    auto marked = atomic_file::create_private_folders(marker.parent_path());
    if (marked)
        marked = settings_store::StoreWrite::write(lock->store, marker, "imported\n");
    if (!marked)
        warn("could not mark legacy account import complete", marked.error().text);
    return listing;
}

} // namespace accounts
