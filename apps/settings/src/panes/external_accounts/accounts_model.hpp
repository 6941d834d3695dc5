#pragma once

// The state of the External Accounts pane and what it does in a
// synchronisation: the commands the application hands it, the form (add or
// edit, checked with the probe before anything is saved), the replacement
// of a saved password (checked the same way), and the confirmed removal.
// Widgets live in the view.
//
// The account files are read and changed on the page's worker, never on the
// interface thread: the page draws the last reading, says a change is on its
// way in its message strip while it is, and then how it ended; a change
// that fails keeps what was typed. A change pressed is made even when the
// page goes before it is done.
//
// Passwords live only in the two secret buffers the password fields type
// into and in the pending checks; never in the form document, the text
// cells or a log line.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "account_probe/check_thread.hpp"
#include "accounts/account_records.hpp"
#include "accounts/secret_vault.hpp"
#include "accounts/sync_status.hpp"
#include "base/file_stamp.hpp"
#include "collab_doc/document.hpp"
#include "operation_status.hpp"
#include "panes/shared/service_worker.hpp"
#include "areas/external_accounts/account_draft.hpp"
#include "vesk_ui/local_state.hpp"
#include "widgets/message.hpp"

namespace settings::panes::accounts_pane {

namespace keys {
inline constexpr std::string_view form_save = "settings.accounts.form.save";
inline constexpr std::string_view form_cancel = "settings.accounts.form.cancel";
inline constexpr std::string_view reauth_save = "settings.accounts.reauth.save";
inline constexpr std::string_view reauth_cancel = "settings.accounts.reauth.cancel";
inline constexpr std::string_view remove_confirm = "settings.accounts.remove.confirm";
inline constexpr std::string_view remove_cancel = "settings.accounts.remove.cancel";
// Followed by the kind's slug.
inline constexpr std::string_view add = "settings.accounts.add.";
// Followed by the account id.
inline constexpr std::string_view edit = "settings.accounts.edit.";
inline constexpr std::string_view reauth = "settings.accounts.reauth.";
inline constexpr std::string_view test = "settings.accounts.test.";
inline constexpr std::string_view remove = "settings.accounts.remove.";
} // namespace keys

// A per-row key: the prefix followed by the row's id.
inline std::string key_of(std::string_view prefix, std::string_view id) { return std::string(prefix).append(id); }

inline constexpr std::string_view checking_account = "Checking the account before saving\u2026";
inline constexpr std::string_view checking_credential = "Checking the replacement credential\u2026";
inline constexpr std::string_view saving_account = "Saving the account\u2026";
inline constexpr std::string_view saving_password = "Saving the new password\u2026";
inline constexpr std::string_view reading_accounts = "Reading your accounts\u2026";

// One account as the pane lists it.
struct Row {
    std::string id;
    std::string title;
    bool enabled = true;
    AccountKind kind = AccountKind::Mail;
    accounts::AccountRow record;
};

std::vector<Row> rows_of_kind(const accounts::AccountListing& listing, AccountKind kind);

// What the pane keeps while the check of a submitted form runs.
struct PendingDraft {
    std::string draft_id;
    std::optional<std::string> edited_id;
    AccountKind kind = AccountKind::Mail;
    areas::external_accounts::FormTexts texts;
};

// What the pane keeps while the check of a replacement password runs.
struct PendingCredential {
    std::string id;
    accounts::VaultEntry entry;
};

// Saves a checked draft as one journalled change of the store and the
// vault under their lock, built again on what they hold then; the vault is
// touched only when a password was typed. On a worker.
vesk::Result<accounts::Account> save_draft(const std::filesystem::path& root, const PendingDraft& pending);

// What the page draws: the account files as last read on its worker.
struct AccountsReading {
    accounts::AccountListing listing;
    accounts::AccountStore store;
    accounts::AccountSyncStatusStore statuses;
    accounts::SecretVault vault;
    // Which version of the status file `statuses` was read from.
    vesk::FileStamp statuses_stamp;

    // Recovers an interrupted change and brings in the older accounts on
    // the way (see legacy_import.hpp). On a worker.
    static AccountsReading read(const std::optional<std::filesystem::path>& root);
};

class AccountsModel {
public:
    AccountsModel();

    void sync(collab_doc::Document& form, const AccountsCommandCell& commands,
              const std::shared_ptr<account_probe::AccountProbe>& probe);

    // Whether the account files were read yet; until then the page offers
    // nothing.
    bool has_reading() const { return reading_.has_value(); }
    const accounts::AccountListing& listing() const;
    // Why the account store could not be read: the accounts it holds are
    // not listed, and it is left as it is.
    const std::optional<std::string>& store_unread() const { return listing().store_unread; }
    // Which older account documents could not be read, and why.
    const std::optional<std::string>& older_unread() const { return listing().older_unread; }
    // Whether accounts can be added or changed here: the store read.
    bool changes_offered() const { return reading_ && !store_unread(); }
    const accounts::AccountSyncStatusStore& statuses() const;
    bool uses_local_key() const { return true; }
    const std::optional<AccountKind>& form_kind() const { return form_kind_; }
    const std::optional<std::string>& edited_id() const { return edited_id_; }
    // What the form's save came to: the check under way, or why it was
    // not saved.
    const std::optional<widgets::Message>& form_message() const { return form_message_; }
    const std::optional<std::string>& reauth_target() const { return reauth_target_; }
    const std::optional<widgets::Message>& reauth_message() const { return reauth_message_; }
    const std::optional<std::pair<AccountKind, std::string>>& pending_removal() const { return pending_removal_; }
    const std::optional<widgets::Message>& removal_message() const { return removal_message_; }
    // A change of the account files on its way on the worker: the form's
    // save, a replacement password, a removal, or a check's record.
    bool change_on_its_way() const { return worker_.busy(); }
    bool saving_form() const { return saving_form_; }
    bool saving_credential() const { return saving_credential_; }
    const std::optional<std::string>& removing() const { return removing_; }
    // For tests: waits up to `limit` until the worker has run every job.
    bool wait_idle(std::chrono::milliseconds limit) const { return worker_.wait_idle(limit); }
    // What a saved account's own check ("Check server") came to.
    const std::optional<widgets::Message>& row_check_message() const { return row_check_message_; }
    bool row_check_pending() const { return row_check_.has_value(); }
    bool account_check_pending() const { return account_check_.has_value(); }
    bool credential_check_pending() const { return credential_check_.has_value(); }
    // When the first running check gives up waiting for its probe; none
    // while no check runs.
    std::optional<std::chrono::steady_clock::time_point> next_check_deadline() const;
    // Called by each check's thread once its result is in: the loop's wake.
    void set_wake(std::function<void()> wake)
    {
        wake_ = std::move(wake);
        worker_.set_wake(wake_);
    }

    // The cells of the form's text fields and the secret buffers of its
    // two password fields.
    const vesk_ui::LocalState<std::string>& display_name() const { return display_name_; }
    const vesk_ui::LocalState<std::string>& email() const { return email_; }
    const vesk_ui::LocalState<std::string>& username() const { return username_; }
    const vesk_ui::LocalState<std::string>& server_url() const { return server_url_; }
    const std::shared_ptr<vesk::SecretString>& password() const { return password_; }
    const std::shared_ptr<vesk::SecretString>& replacement_password() const { return replacement_; }

    bool take_rebuild() { return std::exchange(rebuild_, false); }

private:
    void take_command(const AccountsCommandCell& commands);
    void open_form(AccountKind kind);
    void open_edit(const std::string& id);
    void open_reauthentication(const std::string& id);
    void reset_fields();
    void close_form();
    void submit_form(const std::shared_ptr<account_probe::AccountProbe>& probe);
    void collect_account_check();
    void submit_reauthentication(const std::shared_ptr<account_probe::AccountProbe>& probe);
    void collect_credential_check();
    void start_row_check(const Row& row, const std::shared_ptr<account_probe::AccountProbe>& probe);
    void collect_row_check();
    void confirm_removal();
    // Asks the worker for a fresh reading.
    void reload();
    void take_reading(AccountsReading reading);
    bool has_saved_secret(const std::string& id) const;

    std::function<void()> wake_;
    std::optional<account_probe::PendingCheck> account_check_;
    std::optional<account_probe::PendingCheck> credential_check_;
    std::optional<std::filesystem::path> root_;
    std::optional<AccountsReading> reading_;
    // Reads and changes the account files; a change pressed is made even
    // when the page goes first.
    ServiceWorker<> worker_{ServiceWorker<>::frame_interval, ServiceWorker<>::Queued::Run};
    bool saving_form_ = false;
    bool saving_credential_ = false;
    std::optional<std::string> removing_;
    std::vector<std::string> removed_ids_;
    std::optional<AccountKind> form_kind_;
    std::optional<widgets::Message> form_message_;
    std::optional<std::string> edited_id_;
    std::optional<widgets::Message> reauth_message_;
    std::optional<std::string> reauth_target_;
    std::optional<PendingDraft> pending_draft_;
    std::optional<PendingCredential> pending_credential_;
    std::optional<std::pair<AccountKind, std::string>> pending_removal_;
    std::optional<widgets::Message> removal_message_;
    std::optional<account_probe::PendingCheck> row_check_;
    std::string row_check_title_;
    std::string row_check_id_;
    std::optional<widgets::Message> row_check_message_;
    vesk_ui::LocalState<std::string> display_name_{std::string()};
    vesk_ui::LocalState<std::string> email_{std::string()};
    vesk_ui::LocalState<std::string> username_{std::string()};
    vesk_ui::LocalState<std::string> server_url_{std::string()};
    std::shared_ptr<vesk::SecretString> password_ = std::make_shared<vesk::SecretString>();
    std::shared_ptr<vesk::SecretString> replacement_ = std::make_shared<vesk::SecretString>();
    bool submit_requested_ = false;
    bool cancel_requested_ = false;
    bool submit_reauth_requested_ = false;
    bool cancel_reauth_requested_ = false;
    bool rebuild_ = true;
};

} // namespace settings::panes::accounts_pane
