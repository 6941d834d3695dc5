#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "accounts/account_kind.hpp"
#include "accounts/account_store.hpp"
#include "accounts/secret_vault.hpp"
#include "accounts/sync_status.hpp"
#include "base/result.hpp"

// The account-change journal: makes a change that touches the account store,
// the sync statuses and the credential vault all-or-nothing.
//
// Before a change, begin_transaction writes the previous state of all three
// (the store and statuses as given, the vault file's exact enciphered bytes)
// into "mutation-journal.json" in the accounts folder (mode 0600, atomic).
// After the change, complete_transaction deletes it. A journal found later
// means a change was interrupted (the process ended, or an undo failed), and
// recover_interrupted_mutation puts all three back as they were, then deletes
// the journal. Recovery runs at start-up, whenever the accounts page loads
// its accounts, and at the start of every change.
//
// Calling order for a change:
//   begin_transaction(store, statuses)        // the caller's fresh loads
//   ... save the vault / store / statuses ...
//   complete_transaction("account save")
// A step that fails after begin undoes what it already saved and calls
// clear_transaction only when the undo succeeded, so a failed undo leaves the
// journal for recovery.
//
// Every operation has a form bound to the desktop's configuration root
// (failing with "no config dir" when there is none) and an `_in` form over an
// explicit root. Failure texts are lower-case and end with the inner error.
//
// Every change, and every recovery, is made by the holder of the account
// files' lock ("accounts.json.lock" beside the store, see account_changes.hpp),
// so a recovery never undoes a change another holder is making. The
// functions that make a whole change (remove_account_in, the changes in
// account_changes.hpp, recover_interrupted_mutation_in) take it themselves;
// begin_transaction and complete_transaction are steps of such a change, made
// by its holder. Never on the interface thread.
namespace accounts {

// The content of the journal: the state before the change. No vault file
// then is kept as none, and a recovery deletes the vault file.
struct AccountMutationJournal {
    AccountStore previous_store;
    AccountSyncStatusStore previous_statuses;
    std::optional<std::string> previous_vault_ciphertext; // raw bytes, never deciphered
    // The store and the statuses as their files held them, with the members
    // of other programs; a recovery writes these back. Null: not taken from
    // the files (the journal then holds the store and statuses above).
    nlohmann::ordered_json previous_store_document;
    nlohmann::ordered_json previous_statuses_document;

    friend bool operator==(const AccountMutationJournal& a, const AccountMutationJournal& b)
    {
        return a.previous_store == b.previous_store && a.previous_statuses == b.previous_statuses &&
               a.previous_vault_ciphertext == b.previous_vault_ciphertext;
    }
};

// Compact JSON with all three members ("previous_vault_ciphertext" as an
// array of byte values, or null). Fails only on text that is not UTF-8.
vesk::Result<std::string> journal_text(const AccountMutationJournal& journal);
// Reading: "previous_store" and "previous_statuses" are required; an absent
// "previous_vault_ciphertext" means no vault file.
vesk::Result<AccountMutationJournal> parse_mutation_journal(std::string_view text);

inline constexpr std::string_view journal_file_name = "mutation-journal.json";

vesk::Result<std::filesystem::path> journal_path();
std::filesystem::path journal_path_in(const std::filesystem::path& root);

// Recovers any interrupted change, then records the state before a change to
// `store` and `statuses` (which the caller loaded just before). Refuses, and
// writes nothing, when the store, the statuses or the vault file exists but
// could not be read: recording them as empty would make a recovery erase
// them. On failure nothing of the change may be done. The caller holds the
// account files' lock.
vesk::Status begin_transaction(const AccountStore& store, const AccountSyncStatusStore& statuses);
vesk::Status begin_transaction_in(const std::filesystem::path& root, const AccountStore& store,
                                  const AccountSyncStatusStore& statuses);

// Deletes the journal (none is fine) and makes the deletion durable.
vesk::Status clear_transaction();
vesk::Status clear_transaction_in(const std::filesystem::path& root);

// Ends a fully applied change. When the journal cannot be deleted, the change
// is rolled back from it and the failure says so; `operation` names the
// change in that text ("account save", "account removal"). The caller
// holds the account files' lock.
vesk::Status complete_transaction(std::string_view operation);
vesk::Status complete_transaction_in(const std::filesystem::path& root, std::string_view operation);

// Restores the store, the statuses and the vault file from a journal, if
// there is one, then deletes it, under the account files' lock (refused
// in words when another holder keeps it past the wait). Stops at the first failure and leaves the
// journal, so the next recovery starts over. A journal that cannot be read
// or is not valid stays in place and every later change is refused until it
// is repaired or removed by hand.
vesk::Status recover_interrupted_mutation();
vesk::Status recover_interrupted_mutation_in(const std::filesystem::path& root);

// Puts one account's previous vault entry back (or drops the account's entry
// when it had none) and saves the vault.
vesk::Status restore_secret(std::string_view account_id, const std::optional<VaultEntry>& previous);
vesk::Status restore_secret_in(const std::filesystem::path& root, std::string_view account_id,
                               const std::optional<VaultEntry>& previous);

// `message` unchanged when the rollback succeeded, else followed by
// "; rollback also failed: " and the rollback's failure text.
std::string with_rollback_failure(std::string message, const vesk::Status& rollback);

// The durable writes of a change, in the order remove_account makes them.
enum class ChangeStep { JournalWritten, VaultWritten, StoreWritten, StatusesWritten, Completed };
// Told after each durable write of a change; lets a test stop the process
// between two writes.
using ChangeStepHook = std::function<void(ChangeStep)>;

// Removes one account, its credential and its sync status as one journalled
// change. The stored account must still be of `kind` ("account type changed
// before removal; refresh Settings and try again" otherwise, before anything
// is written). Takes the account files' lock. An id not in the store is no error: whatever credential and
// status it still has are removed. Fails when any part could not be removed,
// after undoing the parts already removed.
vesk::Status remove_account(AccountKind kind, std::string_view account_id);
vesk::Status remove_account_in(const std::filesystem::path& root, AccountKind kind, std::string_view account_id,
                               const ChangeStepHook& after_step = {},
                               std::chrono::milliseconds wait = std::chrono::milliseconds(2000));

} // namespace accounts
