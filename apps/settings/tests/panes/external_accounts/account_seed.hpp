/*
 * Fills the account store, the secret vault and the sync statuses with sample data that agrees
 * across all three. The id given to each account ties them together: it keys the vault entries and
 * the statuses. Accounts are upserted into whatever store is already there, and each of the three
 * parts is saved on its own.
 */
#pragma once

// A few believable accounts for the page's picture and its benchmark: mail,
// a calendar and a file server, with what their apps reported of their
// last sync. Written into the configuration root of the environment.

#include <chrono>

#include "accounts/account_store.hpp"
#include "accounts/secret_vault.hpp"
#include "accounts/sync_status.hpp"

namespace settings::testing {

// Save results are dropped, so a failed write raises nothing here and a caller that depends on the
// data must check for it.
inline void seed_accounts()
{
    using accounts::Account;
    auto store = accounts::AccountStore::load();
    auto mail = Account::new_account("ada@example.net", "email");
    mail.display_name = "Ada Lovelace";
    mail.config = {{"display_name", "Ada Lovelace"}, {"email", "ada@example.net"}, {"imap_host", "imap.example.net"},
                   {"imap_port", 993}, {"imap_tls", true}, {"smtp_host", "smtp.example.net"}, {"smtp_port", 465},
                   {"smtp_tls", true}, {"username", "ada@example.net"}};
    auto calendar = Account::new_account("caldav-1", "caldav");
    calendar.display_name = "Team calendar";
    calendar.config = {{"id", "caldav-1"}, {"label", "Team calendar"},
                       {"base_url", "https://cal.example.net/dav/calendars/ada/"}, {"username", "ada"},
                       {"server_url", "https://cal.example.net/dav/calendars/ada"}};
    auto files = Account::new_account("webdav-1", "webdav");
    files.display_name = "Studio files";
    files.config = {{"id", "webdav-1"}, {"label", "Studio files"},
                    {"base_url", "https://files.example.net/remote.php/dav/files/ada"}, {"username", "ada"}};
    for (auto* account : {&mail, &calendar, &files})
        store.upsert(*account);
    (void)store.save();
    auto vault = accounts::SecretVault::open();
    // The calendar gets no entry, which fits its status below asking for authentication.
    vault.put(mail.id, accounts::VaultEntry{vesk::SecretString("app-password"), {}});
    vault.put(files.id, accounts::VaultEntry{vesk::SecretString("files-password"), {}});
    (void)vault.try_save();

    // Ages are taken back from the current time, so they read the same on any day: now - 120 shows
    // as "2 min ago".
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // The file account gets no status, so its row can show the text for an account with no
    // reported sync.
    accounts::AccountSyncStatusStore statuses;
    statuses.statuses[mail.id] = {accounts::AccountSyncHealth::Healthy, now - 120, now - 120, "Inbox up to date"};
    // The two times differ here: 10 minutes ago, and 3 * 86400 = 259200 seconds, or 3 days, ago.
    statuses.statuses[calendar.id] = {accounts::AccountSyncHealth::NeedsAuthentication, now - 600, now - 3 * 86400,
                                      "Password changed on the server"};
    (void)statuses.save();
}

} // namespace settings::testing
