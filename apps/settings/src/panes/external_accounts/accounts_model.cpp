#include "panes/external_accounts/accounts_model.hpp"

#include <algorithm>

#include "account_probe/check_record.hpp"
#include "accounts/account_journal.hpp"
#include "accounts/paths.hpp"
#include "base/file_stamp.hpp"
#include "base/interface_thread.hpp"
#include "accounts/legacy_import.hpp"
#include "panes/shared/form_fields.hpp"

namespace settings::panes::accounts_pane {

using areas::external_accounts::FormTexts;
using areas::external_accounts::build_account_draft;
using areas::external_accounts::kind_slug;

namespace {

constexpr std::string_view account_check_stopped = "account check stopped unexpectedly";
constexpr std::string_view credential_check_stopped = "credential check stopped unexpectedly";

std::string member_text(const nlohmann::ordered_json& config, const char* name)
{
    if (!config.is_object())
        return {};
    auto it = config.find(name);
    return it != config.end() && it->is_string() ? it->get<std::string>() : std::string();
}

} // namespace

std::vector<Row> rows_of_kind(const accounts::AccountListing& listing, AccountKind kind)
{
    std::vector<Row> rows;
    for (auto& record : listing.rows_of_kind(kind)) {
        Row row;
        row.kind = kind;
        if (const auto* mail = std::get_if<accounts::MailAccountEntry>(&record)) {
            row.id = mail->id;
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
        row.record = std::move(record);
        rows.push_back(std::move(row));
    }
    return rows;
}

AccountsModel::AccountsModel()
    : listing_(accounts::load_store_with_legacy_import()), vault_(accounts::SecretVault::open())
{
    reload_statuses();
}

std::optional<std::chrono::steady_clock::time_point> AccountsModel::next_check_deadline() const
{
    std::optional<std::chrono::steady_clock::time_point> first;
    for (const auto* check : {&account_check_, &credential_check_, &row_check_})
        if (*check && (!first || (*check)->deadline < *first))
            first = (*check)->deadline;
    return first;
}

void AccountsModel::sync(collab_doc::Document& form, const AccountsCommandCell& commands,
                         const std::shared_ptr<account_probe::AccountProbe>& probe)
{
    take_command(commands);
    // A check run for the action host, or a status the sync service wrote,
    // shows on the accounts' badges as soon as it is kept.
    if (const auto root = accounts::config_root();
        root && vesk::FileStamp::of(accounts::status_store_file(*root)) != statuses_stamp_) {
        reload_statuses();
        rebuild_ = true;
    }

    for (auto kind : areas::external_accounts::all_kinds)
        if (fields::take_flag(form, key_of(keys::add, kind_slug(kind))) && !form_kind_)
            open_form(kind);

    [&] {
        for (auto kind : areas::external_accounts::all_kinds)
            for (const auto& row : rows_of_kind(listing_, kind))
                if (fields::take_flag(form, key_of(keys::edit, row.id))) {
                    open_edit(row.id);
                    return;
                }
    }();

    if (fields::take_flag(form, keys::form_cancel) || std::exchange(cancel_requested_, false))
        if (form_kind_)
            close_form();

    if (fields::take_flag(form, keys::form_save) || std::exchange(submit_requested_, false))
        submit_form(probe);

    collect_account_check();

    for (auto kind : areas::external_accounts::all_kinds)
        for (const auto& row : rows_of_kind(listing_, kind))
            if (has_saved_secret(row.id) && fields::take_flag(form, key_of(keys::reauth, row.id)))
                open_reauthentication(row.id);

    if (fields::take_flag(form, keys::reauth_cancel) || std::exchange(cancel_reauth_requested_, false)) {
        reauth_target_.reset();
        reauth_message_.reset();
        credential_check_.reset();
        pending_credential_.reset();
        replacement_->clear();
        rebuild_ = true;
    }

    if (fields::take_flag(form, keys::reauth_save) || std::exchange(submit_reauth_requested_, false))
        submit_reauthentication(probe);

    collect_credential_check();

    // A saved account's own check: its outcome is shown on the page.
    for (auto kind : areas::external_accounts::all_kinds)
        for (const auto& row : rows_of_kind(listing_, kind))
            if (fields::take_flag(form, key_of(keys::test, row.id)))
                start_row_check(row, probe);
    collect_row_check();

    if (fields::take_flag(form, keys::remove_cancel)) {
        pending_removal_.reset();
        rebuild_ = true;
    }
    if (fields::take_flag(form, keys::remove_confirm)) {
        confirm_removal();
        rebuild_ = true;
    }
    for (auto kind : areas::external_accounts::all_kinds)
        for (const auto& row : rows_of_kind(listing_, kind)) {
            if (std::find(removed_ids_.begin(), removed_ids_.end(), row.id) != removed_ids_.end())
                continue;
            if (fields::take_flag(form, key_of(keys::remove, row.id))) {
                pending_removal_ = {kind, row.id};
                removal_message_.reset();
                rebuild_ = true;
            }
        }
}

void AccountsModel::take_command(const AccountsCommandCell& commands)
{
    auto command = commands.get();
    if (command.tag() == AccountsPaneCommand::none().tag())
        return;
    (void)commands.publish(AccountsPaneCommand::none());
    using C = AccountsPaneCommand;
    std::visit(
        [&](const auto& c) {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, C::Add>) {
                if (!form_kind_)
                    open_form(c.kind);
            } else if constexpr (std::is_same_v<T, C::Edit>) {
                open_edit(c.id);
            } else if constexpr (std::is_same_v<T, C::Reauthenticate>) {
                open_reauthentication(c.id);
            } else if constexpr (std::is_same_v<T, C::SubmitForm>) {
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

void AccountsModel::reset_fields()
{
    (void)display_name_.publish(std::string());
    (void)email_.publish(std::string());
    (void)username_.publish(std::string());
    (void)server_url_.publish(std::string());
    password_->clear();
}

void AccountsModel::open_form(AccountKind kind)
{
    form_kind_ = kind;
    form_message_.reset();
    edited_id_.reset();
    reset_fields();
    rebuild_ = true;
}

void AccountsModel::open_edit(const std::string& id)
{
    // Editing the account already open leaves what was typed alone.
    if (form_kind_ && edited_id_ == id)
        return;
    std::optional<AccountKind> kind;
    for (auto k : areas::external_accounts::all_kinds)
        for (const auto& row : rows_of_kind(listing_, k))
            if (!kind && row.id == id)
                kind = k;
    if (!kind)
        return;
    reset_fields();
    const auto store = accounts::AccountStore::load();
    if (const auto* account = store.get(id)) {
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
    account_check_.reset();
    pending_draft_.reset();
    // A saved password is never shown.
    password_->clear();
    rebuild_ = true;
}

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

void AccountsModel::submit_form(const std::shared_ptr<account_probe::AccountProbe>& probe)
{
    if (!form_kind_ || account_check_)
        return;
    const AccountKind kind = *form_kind_;
    FormTexts texts;
    texts.display_name = display_name_.get();
    texts.identity = kind == AccountKind::Mail ? email_.get() : username_.get();
    texts.username = username_.get();
    texts.server_url = server_url_.get();
    texts.password = *password_;
    auto draft = build_account_draft(kind, edited_id_, std::nullopt, texts, accounts::AccountStore::load(),
                                     accounts::SecretVault::open());
    rebuild_ = true;
    if (!draft) {
        form_message_ = not_saved(draft.error().text);
        return;
    }
    auto secret = draft->credential.secret;
    account_check_ = account_probe::PendingCheck::start(probe, draft->account, std::move(secret),
                                                        std::chrono::steady_clock::now(), wake_);
    pending_draft_ = PendingDraft{draft->account.id, edited_id_, kind, std::move(texts)};
    form_message_ = widgets::Message::progress(std::string(checking_account));
}

void AccountsModel::collect_account_check()
{
    if (!account_check_)
        return;
    auto result = account_probe::poll_check(*account_check_, account_check_stopped);
    if (!result)
        return;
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
    auto draft = build_account_draft(pending.kind, pending.edited_id, pending.draft_id, pending.texts,
                                     accounts::AccountStore::load(), accounts::SecretVault::open());
    if (!draft) {
        form_message_ = not_saved(draft.error().text);
        return;
    }
    if (auto saved = save_draft(*draft, pending.texts.password); !saved) {
        form_message_ = not_saved(saved.error().text);
        return;
    }
    // Saved because its check passed: it reads as checked.
    account_probe::record_check_now(std::nullopt, draft->account.id, *result);
    form_kind_.reset();
    form_message_.reset();
    edited_id_.reset();
    reset_fields();
    reload();
}

void AccountsModel::submit_reauthentication(const std::shared_ptr<account_probe::AccountProbe>& probe)
{
    if (credential_check_ || !reauth_target_)
        return;
    rebuild_ = true;
    // Kept as typed: blanks around a password may be part of it.
    if (replacement_->empty()) {
        reauth_message_ = not_updated("enter a password or app password");
        return;
    }
    const auto store = accounts::AccountStore::load();
    const auto* account = store.get(*reauth_target_);
    if (!account) {
        reauth_message_ = not_updated("account no longer exists");
        return;
    }
    auto entry = accounts::SecretVault::open().get(*reauth_target_).value_or(accounts::VaultEntry{});
    entry.secret = *replacement_;
    credential_check_ = account_probe::PendingCheck::start(probe, *account, entry.secret, std::chrono::steady_clock::now(),
                                                           wake_);
    pending_credential_ = PendingCredential{*reauth_target_, std::move(entry)};
    reauth_message_ = widgets::Message::progress(std::string(checking_credential));
}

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
    auto pending = std::move(*pending_credential_);
    pending_credential_.reset();
    // A checked replacement password still goes to the vault from the
    // interface thread.
    vesk::FileAccessLeftOnInterfaceThread left("the vault's replacement password");
    auto vault = accounts::SecretVault::open();
    vault.put(pending.id, std::move(pending.entry));
    if (auto saved = vault.try_save(); !saved) {
        reauth_message_ = not_updated(saved.error().text);
        return;
    }
    vault_ = std::move(vault);
    account_probe::record_check_now(std::nullopt, pending.id, *result);
    reload_statuses();
    reauth_target_.reset();
    reauth_message_.reset();
    replacement_->clear();
}

void AccountsModel::start_row_check(const Row& row, const std::shared_ptr<account_probe::AccountProbe>& probe)
{
    if (row_check_)
        return;
    rebuild_ = true;
    const auto store = accounts::AccountStore::load();
    const auto* account = store.get(row.id);
    auto entry = accounts::SecretVault::open().get(row.id);
    if (!account || !entry || entry->secret.empty()) {
        row_check_message_ = widgets::Message::error(
            row.title + ": " + (account ? "this account has no saved credential; sign in again first"
                                        : "account no longer exists"));
        return;
    }
    row_check_ = account_probe::PendingCheck::start(probe, *account, std::move(entry->secret),
                                                    std::chrono::steady_clock::now(), wake_);
    row_check_title_ = row.title;
    row_check_id_ = row.id;
    row_check_message_ = widgets::Message::progress("Checking " + row.title + "\u2026");
}

void AccountsModel::collect_row_check()
{
    if (!row_check_)
        return;
    auto result = account_probe::poll_check(*row_check_, "the connection check ended without a result");
    if (!result)
        return;
    row_check_.reset();
    rebuild_ = true;
    // The account's badge follows its latest check.
    account_probe::record_check_now(std::nullopt, row_check_id_, *result);
    reload_statuses();
    row_check_message_ = *result ? widgets::Message::success(row_check_title_ + ": " + **result)
                                 : widgets::Message::error(row_check_title_ + ": " + result->error().text);
}

void AccountsModel::confirm_removal()
{
    auto removal = std::exchange(pending_removal_, std::nullopt);
    if (!removal)
        return;
    if (auto removed = accounts::remove_account(removal->first, removal->second); !removed) {
        // Shown on the page itself: no form needs to be open to see it.
        removal_message_ = widgets::Message::error("Could not remove the account: " + removed.error().text);
        return;
    }
    removal_message_.reset();
    removed_ids_.push_back(removal->second);
    reload();
}

void AccountsModel::reload_statuses()
{
    const auto root = accounts::config_root();
    statuses_stamp_ = root ? vesk::FileStamp::of(accounts::status_store_file(*root)) : vesk::FileStamp{};
    statuses_ = accounts::AccountSyncStatusStore::load();
}

void AccountsModel::reload()
{
    listing_ = accounts::load_store_with_legacy_import();
    reload_statuses();
    vault_ = accounts::SecretVault::open();
    rebuild_ = true;
}

bool AccountsModel::has_saved_secret(const std::string& id) const
{
    auto entry = vault_.get(id);
    return entry && !entry->secret.empty();
}

} // namespace settings::panes::accounts_pane
