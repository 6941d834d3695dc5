/*
 * Turns button presses and commands of the accounts pane into forms, connection checks and changes
 * of the account files. A save passes through several stages: the typed fields become a draft, a
 * check tries it with the probe, a later sync collects the answer, and a worker job then writes
 * the files and reads them again. The job works on captured copies, and the function it returns is
 * what updates the model. Replacing a password follows the same path, while a removal goes from
 * its confirmation straight to the worker. Changes to what the page shows set rebuild_, which
 * take_rebuild hands on once.
 */
#include "panes/external_accounts/accounts_model.hpp"

#include <algorithm>

#include "account_probe/check_record.hpp"
#include "accounts/account_journal.hpp"
#include "accounts/paths.hpp"
#include "base/file_stamp.hpp"
#include "accounts/account_changes.hpp"
#include "accounts/legacy_import.hpp"
#include "panes/shared/form_fields.hpp"

namespace settings::panes::accounts_pane {

using areas::external_accounts::FormTexts;
using areas::external_accounts::build_account_draft;
using areas::external_accounts::kind_slug;

namespace {

constexpr std::string_view account_check_stopped = "account check stopped unexpectedly";
constexpr std::string_view credential_check_stopped = "credential check stopped unexpectedly";
constexpr std::string_view no_config_dir = "no config dir";

// Returned by reference while reading_ is empty, so callers of listing() and statuses() get a
// valid object before the first reading is in.
const accounts::AccountListing no_listing;
const accounts::AccountSyncStatusStore no_statuses;

// Gives an empty text when the config is no object, or the member is absent or not a string, so an
// odd record opens with a blank field instead of throwing.
std::string member_text(const nlohmann::ordered_json& config, const char* name)
{
    if (!config.is_object())
        return {};
    auto it = config.find(name);
    return it != config.end() && it->is_string() ? it->get<std::string>() : std::string();
}

} // namespace

// Brings the record types of one kind down to a common id and title. Mail rows keep enabled at its
// default of true, because the mail branch does not set it.
std::vector<Row> rows_of_kind(const accounts::AccountListing& listing, AccountKind kind)
{
    std::vector<Row> rows;
    for (auto& record : listing.rows_of_kind(kind)) {
        Row row;
        row.kind = kind;
        if (const auto* mail = std::get_if<accounts::MailAccountEntry>(&record)) {
            row.id = mail->id;
            // The first text that is not empty wins: a mail account without a display name is
            // listed under its email, and one with neither as "New account".
            row.title = !mail->config.display_name.empty() ? mail->config.display_name
                        : !mail->config.email.empty()      ? mail->config.email
                                                           : "New account";
        } else if (const auto* dav = std::get_if<accounts::DavAccount>(&record)) {
            row.id = dav->id;
            row.title = dav->label;
            row.enabled = dav->enabled;
        } else if (const auto* cloud = std::get_if<accounts::NextcloudAccount>(&record)) {
            row.id = cloud->id;
            row.title = cloud->label;
            row.enabled = cloud->enabled;
        }
        // The pointers taken by get_if point into record, so it may be moved only after the fields
        // above are copied from it.
        row.record = std::move(record);
        rows.push_back(std::move(row));
    }
    return rows;
}

// Without a root the listing is built from an empty store and the stamp stays at its default, so
// the model still gets a reading and the page stops waiting for one.
AccountsReading AccountsReading::read(const std::optional<std::filesystem::path>& root)
{
    if (!root)
        return {accounts::AccountListing::from_store(accounts::AccountStore{}), {}, {}, accounts::SecretVault::open(),
                {}};
    // The stamp first: a status written after it is read again.
    auto stamp = vesk::FileStamp::of(accounts::status_store_file(*root));
    // A reading takes the lock only to roll back or import: while another
    // program holds it, the files are read as they are, without a long wait.
    constexpr std::chrono::milliseconds reading_wait{200};
    // Comes before the store, the statuses and the vault are loaded, because it may roll back or
    // import; loaded earlier, they could miss what this call changes on disk.
    auto listing = accounts::load_store_with_legacy_import_in(*root, reading_wait);
    return {std::move(listing), accounts::AccountStore::load_in(*root), accounts::AccountSyncStatusStore::load_in(*root),
            accounts::SecretVault::open_in(accounts::vault_dir_in(*root)), stamp};
}

// Only queues the first reading. reading_ stays empty until the function returned by that job has
// run, and until then submits and commands are held back.
AccountsModel::AccountsModel() : root_(accounts::config_root()) { reload(); }

const accounts::AccountListing& AccountsModel::listing() const { return reading_ ? reading_->listing : no_listing; }

const accounts::AccountSyncStatusStore& AccountsModel::statuses() const
{
    return reading_ ? reading_->statuses : no_statuses;
}

// Finds the earliest deadline among the checks that are running, skipping the empty ones. With the
// form's check due in 8 seconds and a row's check due in 3, it returns the row's time.
std::optional<std::chrono::steady_clock::time_point> AccountsModel::next_check_deadline() const
{
    std::optional<std::chrono::steady_clock::time_point> first;
    for (const auto* check : {&account_check_, &credential_check_, &row_check_})
        if (*check && (!first || (*check)->deadline < *first))
            first = (*check)->deadline;
    return first;
}

// One pass over everything asked for since the last one. The order matters: commands come before
// the buttons, because they set the request flags read further down, and each cancel comes before
// its save, so when both arrive together the form closes and the submit finds nothing to do.
void AccountsModel::sync(collab_doc::Document& form, const AccountsCommandCell& commands,
                         const std::shared_ptr<account_probe::AccountProbe>& probe)
{
    // Comes first, so that the commands and presses below are judged on the latest reading and on
    // saving flags that are up to date.
    worker_.finish();
    take_command(commands);
    // A check run for the action host, or a status the sync service wrote,
    // shows on the accounts' badges as soon as it is kept.
    if (root_ && reading_ && !worker_.busy() &&
        vesk::FileStamp::of(accounts::status_store_file(*root_)) != reading_->statuses_stamp)
        reload();

    // The flag is taken before the other conditions are tested, so a press made while a form is
    // open is used up and does not open another form later.
    for (auto kind : areas::external_accounts::all_kinds)
        if (fields::take_flag(form, key_of(keys::add, kind_slug(kind))) && !form_kind_ && changes_offered())
            open_form(kind);

    // Wrapped in a lambda so that one return leaves both loops: at most one account is opened for
    // editing in a pass.
    [&] {
        for (auto kind : areas::external_accounts::all_kinds)
            for (const auto& row : rows_of_kind(listing(), kind))
                if (fields::take_flag(form, key_of(keys::edit, row.id))) {
                    open_edit(row.id);
                    return;
                }
    }();

    // A save on its way is made; its answer closes the form or says why not.
    if (fields::take_flag(form, keys::form_cancel) || std::exchange(cancel_requested_, false))
        if (form_kind_ && !saving_form_)
            close_form();

    // The button and the SubmitForm command lead to the same call. submit_form itself turns away a
    // save without an open form, or one made while a check or a save is under way.
    if (fields::take_flag(form, keys::form_save) || std::exchange(submit_requested_, false))
        submit_form(probe);

    collect_account_check();

    // The secret is tested first, so the button's flag is read only for rows that have a saved
    // password to replace.
    for (auto kind : areas::external_accounts::all_kinds)
        for (const auto& row : rows_of_kind(listing(), kind))
            if (has_saved_secret(row.id) && fields::take_flag(form, key_of(keys::reauth, row.id)))
                open_reauthentication(row.id);

    // Once the new password is being written, a cancel has no effect. Before that, the check and
    // the pending credential are dropped together, so a late answer is not collected and nothing
    // is saved.
    if ((fields::take_flag(form, keys::reauth_cancel) || std::exchange(cancel_reauth_requested_, false)) &&
        !saving_credential_) {
        reauth_target_.reset();
        reauth_message_.reset();
        credential_check_.reset();
        pending_credential_.reset();
        // Cleared in place, since replacement_password() shares this same buffer with its callers.
        replacement_->clear();
        rebuild_ = true;
    }

    if (fields::take_flag(form, keys::reauth_save) || std::exchange(submit_reauth_requested_, false))
        submit_reauthentication(probe);

    collect_credential_check();

    // A saved account's own check: its outcome is shown on the page.
    for (auto kind : areas::external_accounts::all_kinds)
        for (const auto& row : rows_of_kind(listing(), kind))
            if (fields::take_flag(form, key_of(keys::test, row.id)))
                start_row_check(row, probe);
    collect_row_check();

    // Handled before the confirmation: if both flags are set in one pass, the request is already
    // gone and confirm_removal does nothing.
    if (fields::take_flag(form, keys::remove_cancel)) {
        pending_removal_.reset();
        rebuild_ = true;
    }
    if (fields::take_flag(form, keys::remove_confirm)) {
        confirm_removal();
        rebuild_ = true;
    }
    for (auto kind : areas::external_accounts::all_kinds)
        for (const auto& row : rows_of_kind(listing(), kind)) {
            // A row may still be listed while its removal runs. removing_ names the account the
            // worker is deleting and removed_ids_ those already deleted, so neither can be put up
            // for removal again.
            if (std::find(removed_ids_.begin(), removed_ids_.end(), row.id) != removed_ids_.end() ||
                removing_ == row.id)
                continue;
            if (fields::take_flag(form, key_of(keys::remove, row.id))) {
                // Only asks for confirmation; the files are left alone until remove_confirm
                // arrives. A press on another row replaces the request.
                pending_removal_ = {kind, row.id};
                removal_message_.reset();
                rebuild_ = true;
            }
        }
}

// Opens forms directly for Add, Edit and Reauthenticate, and leaves the submits and cancels to
// sync as request flags. The cell is set back to none before the command is carried out, so a
// request is acted on once.
void AccountsModel::take_command(const AccountsCommandCell& commands)
{
    auto command = commands.get();
    // A request that came before the accounts were read waits for them: it
    // is judged on what they hold.
    if (command.tag() == AccountsPaneCommand::none().tag() || !reading_)
        return;
    (void)commands.publish(AccountsPaneCommand::none());
    using C = AccountsPaneCommand;
    std::visit(
        [&](const auto& c) {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, C::Add>) {
                // Nothing is offered over a store that does not read.
                if (!form_kind_ && changes_offered())
                    open_form(c.kind);
            } else if constexpr (std::is_same_v<T, C::Edit>) {
                open_edit(c.id);
            } else if constexpr (std::is_same_v<T, C::Reauthenticate>) {
                open_reauthentication(c.id);
            } else if constexpr (std::is_same_v<T, C::SubmitForm>) {
                // Kept for later in the same sync, where the probe that submit_form needs is at
                // hand.
                submit_requested_ = true;
            } else if constexpr (std::is_same_v<T, C::CancelForm>) {
                cancel_requested_ = true;
            } else if constexpr (std::is_same_v<T, C::SubmitReauthentication>) {
                submit_reauth_requested_ = true;
            } else if constexpr (std::is_same_v<T, C::CancelReauthentication>) {
                cancel_reauth_requested_ = true;
            }
        },
        command.command);
}

namespace {

// Why the form's account was not saved, or the credential not updated.
widgets::Message not_saved(std::string why) { return widgets::Message::error("Could not save: " + std::move(why)); }
widgets::Message not_updated(std::string why)
{
    return widgets::Message::error("Could not update credential: " + std::move(why));
}

} // namespace

// Wipes the password together with the text cells, so nothing typed for one account is carried
// into the form of the next.
void AccountsModel::reset_fields()
{
    (void)display_name_.publish(std::string());
    (void)email_.publish(std::string());
    (void)username_.publish(std::string());
    (void)server_url_.publish(std::string());
    password_->clear();
}

// Opens an empty form for a new account; the empty edited_id_ is what tells it from an edit. Both
// callers first make sure that no form is open and that changes are offered.
void AccountsModel::open_form(AccountKind kind)
{
    form_kind_ = kind;
    form_message_.reset();
    edited_id_.reset();
    reset_fields();
    rebuild_ = true;
}

// Fills the form from a saved account and replaces whatever other form was open. An id that is not
// listed changes nothing.
void AccountsModel::open_edit(const std::string& id)
{
    // Editing the account already open leaves what was typed alone.
    if (form_kind_ && edited_id_ == id)
        return;
    // The id alone does not tell the kind, so the rows of each kind are searched. The listing is
    // empty before the first reading, so a kind found here also means that reading_ can be used
    // below.
    std::optional<AccountKind> kind;
    for (auto k : areas::external_accounts::all_kinds)
        for (const auto& row : rows_of_kind(listing(), k))
            if (!kind && row.id == id)
                kind = k;
    if (!kind)
        return;
    // Emptied before filling, because no kind fills every field: a mail account, for one, leaves
    // the server URL untouched.
    reset_fields();
    if (const auto* account = reading_->store.get(id)) {
        (void)display_name_.publish(account->display_name);
        if (*kind == AccountKind::Mail) {
            (void)email_.publish(member_text(account->config, "email"));
            (void)username_.publish(member_text(account->config, "username"));
        } else {
            (void)username_.publish(member_text(account->config, "username"));
            (void)server_url_.publish(
                member_text(account->config, *kind == AccountKind::WebDav ? "base_url" : "server_url"));
        }
    }
    form_kind_ = kind;
    edited_id_ = id;
    form_message_.reset();
    // The check and its draft belong to the form shown before, so both go; otherwise its answer
    // would be saved or reported under this one.
    account_check_.reset();
    pending_draft_.reset();
    // A saved password is never shown.
    password_->clear();
    rebuild_ = true;
}

// Asking again for the same account keeps what was typed. For another account the check, the
// pending credential and the typed password are dropped, so a password meant for one cannot be
// saved for the other. Whether the account exists is tested on submit.
void AccountsModel::open_reauthentication(const std::string& id)
{
    if (reauth_target_ == id)
        return;
    reauth_target_ = id;
    reauth_message_.reset();
    credential_check_.reset();
    pending_credential_.reset();
    replacement_->clear();
    rebuild_ = true;
}

// Drops the running check along with the form, so its answer is not collected and the draft is not
// saved. sync calls this only while no save is on its way.
void AccountsModel::close_form()
{
    form_kind_.reset();
    form_message_.reset();
    edited_id_.reset();
    account_check_.reset();
    pending_draft_.reset();
    reset_fields();
    rebuild_ = true;
}

// Starts the check and saves nothing yet; collect_account_check carries on from here. Does nothing
// without an open form or a reading, or while an earlier check or save is unfinished.
void AccountsModel::submit_form(const std::shared_ptr<account_probe::AccountProbe>& probe)
{
    if (!form_kind_ || account_check_ || saving_form_ || !reading_)
        return;
    const AccountKind kind = *form_kind_;
    FormTexts texts;
    texts.display_name = display_name_.get();
    // Mail accounts are identified by their email, the other kinds by their user name. For a
    // WebDAV account, identity and username therefore hold the same text.
    texts.identity = kind == AccountKind::Mail ? email_.get() : username_.get();
    texts.username = username_.get();
    texts.server_url = server_url_.get();
    texts.password = *password_;
    // Checked against the last reading; saved against the files as they are
    // then.
    auto draft = build_account_draft(kind, edited_id_, std::nullopt, texts, reading_->store, reading_->vault);
    rebuild_ = true;
    // A draft that cannot be built ends here with its reason; no check is started and the fields
    // keep what was typed.
    if (!draft) {
        form_message_ = not_saved(draft.error().text);
        return;
    }
    auto secret = draft->credential.secret;
    account_check_ = account_probe::PendingCheck::start(probe, draft->account, std::move(secret),
                                                        std::chrono::steady_clock::now(), wake_);
    // Keeps the texts as they were checked, so typing during the check does not alter what is
    // saved. The draft's id is kept as well and handed to build_account_draft when save_draft
    // builds the account again.
    pending_draft_ = PendingDraft{draft->account.id, edited_id_, kind, std::move(texts)};
    form_message_ = widgets::Message::progress(std::string(checking_account));
}

void AccountsModel::collect_account_check()
{
    if (!account_check_)
        return;
    // The answer has two layers: no value while the check still runs, then a result that is itself
    // either a success or an error. Hence the test of result first and of *result after it.
    auto result = account_probe::poll_check(*account_check_, account_check_stopped);
    if (!result)
        return;
    // Let go on success and failure alike, because submit_form refuses to start while a check is
    // held.
    account_check_.reset();
    rebuild_ = true;
    if (!*result) {
        pending_draft_.reset();
        form_message_ = not_saved(result->error().text);
        return;
    }
    if (!pending_draft_) {
        form_message_ = not_saved("account check result had no pending draft");
        return;
    }
    auto pending = std::move(*pending_draft_);
    pending_draft_.reset();
    // Set before the job is posted: from now until its answer is taken, the form can neither be
    // cancelled nor submitted again.
    saving_form_ = true;
    form_message_ = widgets::Message::progress(std::string(saving_account));
    // The body runs on the worker and uses only its captured copies; this is merely passed on to
    // the returned function, which is where the model's members are changed.
    worker_.post([this, root = root_, pending = std::move(pending), checked = std::move(*result)]() -> std::function<void()> {
        vesk::Result<accounts::Account> saved =
            root ? save_draft(*root, pending) : vesk::Result<accounts::Account>(vesk::fail(std::string(no_config_dir)));
        // Saved because its check passed: it reads as checked.
        if (saved)
            account_probe::record_check_now(root, saved->id, checked);
        // Read after a failed save too, so the page shows what the files really hold. Coming after
        // the check is recorded, the reading also carries the new status and its stamp, which
        // spares sync another reload for it.
        auto reading = AccountsReading::read(root);
        return [this, saved = std::move(saved), reading = std::move(reading)]() mutable {
            saving_form_ = false;
            take_reading(std::move(reading));
            if (!saved) {
                // What was typed stays, to be mended and saved again.
                form_message_ = not_saved(saved.error().text);
                return;
            }
            form_kind_.reset();
            form_message_.reset();
            edited_id_.reset();
            reset_fields();
        };
    });
}

// Checks the replacement password against the account as last read; collect_credential_check saves
// it if the check passes.
void AccountsModel::submit_reauthentication(const std::shared_ptr<account_probe::AccountProbe>& probe)
{
    if (credential_check_ || saving_credential_ || !reauth_target_ || !reading_)
        return;
    rebuild_ = true;
    // Kept as typed: blanks around a password may be part of it.
    if (replacement_->empty()) {
        reauth_message_ = not_updated("enter a password or app password");
        return;
    }
    // The account may have gone from the store since the form was opened, or the id may have come
    // from a command that was not checked.
    const auto* account = reading_->store.get(*reauth_target_);
    if (!account) {
        reauth_message_ = not_updated("account no longer exists");
        return;
    }
    // Starts from the saved entry and swaps only the secret, or from a blank entry when none is
    // saved.
    auto entry = reading_->vault.get(*reauth_target_).value_or(accounts::VaultEntry{});
    entry.secret = *replacement_;
    credential_check_ = account_probe::PendingCheck::start(probe, *account, entry.secret, std::chrono::steady_clock::now(),
                                                           wake_);
    // The entry is moved only after the check has been started, since the call above still reads
    // its secret.
    pending_credential_ = PendingCredential{*reauth_target_, std::move(entry)};
    reauth_message_ = widgets::Message::progress(std::string(checking_credential));
}

// Works like collect_account_check, for the replacement password: a failed check drops the pending
// credential and shows why, a passed one sends it to the worker.
void AccountsModel::collect_credential_check()
{
    if (!credential_check_)
        return;
    auto result = account_probe::poll_check(*credential_check_, credential_check_stopped);
    if (!result)
        return;
    credential_check_.reset();
    rebuild_ = true;
    if (!*result) {
        pending_credential_.reset();
        reauth_message_ = not_updated(result->error().text);
        return;
    }
    if (!pending_credential_) {
        reauth_message_ = not_updated("credential check result had no pending draft");
        return;
    }
    // The job writes the password that was checked, not what the field may hold by now.
    auto pending = std::move(*pending_credential_);
    pending_credential_.reset();
    saving_credential_ = true;
    reauth_message_ = widgets::Message::progress(std::string(saving_password));
    worker_.post([this, root = root_, pending = std::move(pending), checked = std::move(*result)]() -> std::function<void()> {
        vesk::Status saved = root ? accounts::replace_password_in(*root, pending.id, pending.entry.secret)
                                  : vesk::Status(vesk::fail(std::string(no_config_dir)));
        if (saved)
            account_probe::record_check_now(root, pending.id, checked);
        auto reading = AccountsReading::read(root);
        return [this, saved = std::move(saved), reading = std::move(reading)]() mutable {
            // A failure leaves the target and the typed password in place for another try; a
            // success closes the form and wipes the buffer.
            saving_credential_ = false;
            take_reading(std::move(reading));
            if (!saved) {
                reauth_message_ = not_updated(saved.error().text);
                return;
            }
            reauth_target_.reset();
            reauth_message_.reset();
            replacement_->clear();
        };
    });
}

// Tries a saved account with its saved password. One such check runs at a time, and a press on a
// row while it runs is ignored.
void AccountsModel::start_row_check(const Row& row, const std::shared_ptr<account_probe::AccountProbe>& probe)
{
    if (row_check_ || !reading_)
        return;
    rebuild_ = true;
    const auto* account = reading_->store.get(row.id);
    auto entry = reading_->vault.get(row.id);
    // A missing account is reported as such; an account without an entry, or with an empty secret,
    // gets the advice to sign in again.
    if (!account || !entry || entry->secret.empty()) {
        row_check_message_ = widgets::Message::error(
            row.title + ": " + (account ? "this account has no saved credential; sign in again first"
                                        : "account no longer exists"));
        return;
    }
    row_check_ = account_probe::PendingCheck::start(probe, *account, std::move(entry->secret),
                                                    std::chrono::steady_clock::now(), wake_);
    // Copied from the row because the answer comes in a later pass, when the row passed here no
    // longer exists and the listing may have changed.
    row_check_title_ = row.title;
    row_check_id_ = row.id;
    row_check_message_ = widgets::Message::progress("Checking " + row.title + "\u2026");
}

// Records the outcome whether the check passed or failed, unlike the form and password checks,
// which are recorded only after a successful save.
void AccountsModel::collect_row_check()
{
    if (!row_check_)
        return;
    auto result = account_probe::poll_check(*row_check_, "the connection check ended without a result");
    if (!result)
        return;
    row_check_.reset();
    rebuild_ = true;
    // The account's badge follows its latest check, once it is kept.
    worker_.post([this, root = root_, id = row_check_id_, checked = *result]() -> std::function<void()> {
        account_probe::record_check_now(root, id, checked);
        auto reading = AccountsReading::read(root);
        return [this, reading = std::move(reading)]() mutable { take_reading(std::move(reading)); };
    });
    // Shown at once, without waiting for the record to be written. The second star reaches the
    // success text inside the result: a row titled "Home" with the text "Connected" gives "Home:
    // Connected".
    row_check_message_ = *result ? widgets::Message::success(row_check_title_ + ": " + **result)
                                 : widgets::Message::error(row_check_title_ + ": " + result->error().text);
}

// Takes the request away as it reads it, so a second confirmation finds nothing. A confirmation is
// also dropped while another removal is running.
void AccountsModel::confirm_removal()
{
    auto removal = std::exchange(pending_removal_, std::nullopt);
    if (!removal || removing_)
        return;
    // Falls back to the id when the account is no longer listed, so the message still names
    // something.
    std::string title = removal->second;
    for (const auto& row : rows_of_kind(listing(), removal->first))
        if (row.id == removal->second)
            title = row.title;
    // Blocks further removals until the job's answer clears it, whether the removal worked or not.
    removing_ = removal->second;
    removal_message_ = widgets::Message::progress("Removing " + title + "\u2026");
    worker_.post([this, root = root_, removal = *removal]() -> std::function<void()> {
        vesk::Status removed = root ? accounts::remove_account_in(*root, removal.first, removal.second)
                                    : vesk::Status(vesk::fail(std::string(no_config_dir)));
        auto reading = AccountsReading::read(root);
        return [this, id = removal.second, removed = std::move(removed), reading = std::move(reading)]() mutable {
            removing_.reset();
            take_reading(std::move(reading));
            if (!removed) {
                // Shown on the page itself: no form needs to be open to see it.
                removal_message_ = widgets::Message::error("Could not remove the account: " + removed.error().text);
                return;
            }
            removal_message_.reset();
            // Remembered for as long as the model lives, so sync passes over this id even if a
            // listing still shows it.
            removed_ids_.push_back(id);
        };
    });
}

// Returns at once; the page goes on drawing the previous reading until the new one is taken.
void AccountsModel::reload()
{
    worker_.post([this, root = root_]() -> std::function<void()> {
        auto reading = AccountsReading::read(root);
        return [this, reading = std::move(reading)]() mutable { take_reading(std::move(reading)); };
    });
}

// Swaps the whole reading in one step, so the listing, store, statuses and vault stay together.
// Pointers and references into the previous reading are no longer valid after this.
void AccountsModel::take_reading(AccountsReading reading)
{
    reading_ = std::move(reading);
    rebuild_ = true;
}

// False before the first reading, without a vault entry, and for an entry whose secret is empty.
bool AccountsModel::has_saved_secret(const std::string& id) const
{
    if (!reading_)
        return false;
    auto entry = reading_->vault.get(id);
    return entry && !entry->secret.empty();
}

} // namespace settings::panes::accounts_pane
