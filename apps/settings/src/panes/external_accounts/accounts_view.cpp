/*
 * Turns an AccountsModel into the page that lists, adds, edits and removes external accounts.
 * build_accounts_view works from top to bottom: message slots, an introductory card on the state
 * of the store, then one card per kind while changes are offered. A kind card holds its account
 * rows and any form opened under one of them. Buttons carry string keys, some also an action
 * binding; what a press does is decided outside these functions. One Placed value goes through the
 * kind cards and records which forms were drawn, so a form that found no row is still added at the
 * end.
 */
#include "panes/external_accounts/accounts_view.hpp"

#include <algorithm>
#include <chrono>
#include <limits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "actions/account_operations.hpp"
#include "actions/operation_encoding.hpp"
#include "panes/shared/setting_rows.hpp"
#include "section_actions/personal/system_actions.hpp"
#include "vesk_ui/widgets/badge.hpp"
#include "vesk_ui/widgets/button.hpp"
#include "vesk_ui/widgets/icon.hpp"
#include "vesk_ui/widgets/row_column.hpp"
#include "vesk_ui/widgets/spacer.hpp"
#include "vesk_ui/widgets/text_input.hpp"
#include "widgets/builders.hpp"

namespace settings::panes::accounts_pane {

using areas::external_accounts::kind_label;
using areas::external_accounts::kind_slug;

namespace {

using actions::AccountOperation;
using vesk_actions::OperationKind;
namespace badge_tone = vesk_ui::badge_tone;

// The subject of the "Add account" bindings. Its last part is spelled like the slug in
// external_accounts_row, so the two belong together when one is changed.
constexpr std::string_view section_id = "settings.section:external_accounts";

vesk_ui::WidgetBox flexible_spacer() { return vesk_ui::boxed(vesk_ui::Spacer{}); }

// The spacer goes in first and takes up the spare width, so the buttons stand together at the far
// end of the row, in the order of the vector.
vesk_ui::WidgetBox buttons_row(std::vector<vesk_ui::WidgetBox> buttons)
{
    vesk_ui::Row row;
    row.push(flexible_spacer());
    for (auto& button : buttons)
        row.push(std::move(button));
    return vesk_ui::boxed(std::move(row));
}

// A button that carries its form key and, where the catalogue has the
// action, a binding to it: either route reaches the pane.
vesk_ui::WidgetBox button(std::string id, std::string label, std::string key, vesk_ui::ButtonStyle style,
                          std::optional<vesk_actions::ActionBinding> binding = std::nullopt, bool enabled = true)
{
    auto b = vesk_ui::Button(std::move(id), std::move(label), std::move(key)).with_style(style).with_enabled(enabled);
    // An empty binding leaves a button that works by its key alone, so callers can pass on the
    // result of external_account_binding without looking at it first.
    if (binding)
        b = std::move(b).on_action(std::move(*binding));
    return vesk_ui::boxed(std::move(b));
}

// Binds a button to an action on one account. The subject is the row's id behind a fixed prefix:
// id "a1" gives "settings.account:a1". external_accounts_row names the same prefix in
// item_prefixes, so a change here has to be made there too.
std::optional<vesk_actions::ActionBinding> account_binding(const Row& row, std::string_view verb,
                                                           std::string_view label, const AccountOperation& operation)
{
    return section_actions::personal::external_account_binding("settings.account:" + row.id, row.title, verb, label,
                                                               OperationKind::Interface, operation, false);
}

// The text is kept in the model's cell and not in the widget. The page is built afresh from the
// model, so a draft held only by the widget would have nothing here to carry it over to the next
// build.
vesk_ui::WidgetBox text_field(std::string id, std::string label, std::string placeholder, std::uint8_t kind,
                              const vesk_ui::LocalState<std::string>& cell)
{
    return vesk_ui::boxed(vesk_ui::TextInput()
                              .with_id(std::move(id))
                              .with_kind(kind)
                              .with_label(label)
                              .with_placeholder(std::move(placeholder))
                              .from_state(cell));
}

// Takes a shared vesk::SecretString where text_field takes a cell of std::string: what is typed
// goes into the model's own secret buffer, and no plain string cell is involved here. The shared
// pointer lets the field and the model hold the same buffer.
vesk_ui::WidgetBox password_field(std::string id, std::string label, std::string placeholder,
                                  std::shared_ptr<vesk::SecretString> buffer)
{
    return vesk_ui::boxed(vesk_ui::TextInput::local()
                              .with_id(std::move(id))
                              .with_kind(vesk_ui::input_kind::Password)
                              .with_label(label)
                              .with_placeholder(std::move(placeholder))
                              .with_external_buffer(std::move(buffer)));
}

// Samples that show the shape of address each kind takes: a discovery path for CalDAV, a files
// path for WebDAV, a bare host otherwise. Mail would fall to the default as well, but form_rows
// does not ask for it, as the mail form has no server row.
std::string_view server_placeholder(AccountKind kind)
{
    switch (kind) {
    case AccountKind::CalDav: return "https://calendar.example.net/.well-known/caldav";
    case AccountKind::WebDav: return "https://files.example.net/remote.php/dav/files/you/";
    default: return "https://cloud.example.net";
    }
}

// The account form's rows, opened under the button that opened it: the
// kind's "Add account", or the edited account's row.
std::vector<vesk_ui::WidgetBox> form_rows(const AccountsModel& model, AccountKind kind)
{
    std::vector<vesk_ui::WidgetBox> rows;
    // Its title, also for a form the action host opened.
    rows.push_back(widgets::card_content(widgets::caption(
        fmt::format("{} {} account", model.edited_id() ? "Edit" : "Add", kind_label(kind)))));
    // Gives each field the same line look and column width. Rows appear on the page in the order
    // of the add_row calls, since each call appends at once.
    auto add_row = [&](std::string_view label, vesk_ui::WidgetBox field) {
        rows.push_back(
            widgets::card_content(control_row(label, {}, std::move(field), RowLook::Line, ControlWidth::Column)));
    };
    add_row("Display name", text_field("accounts.form.name", "Display name", "Display name", vesk_ui::input_kind::Name,
                                       model.display_name()));
    // The mail form asks for an address and a login name but no server; the other kinds ask for a
    // username and a server URL. model.username() is edited in both branches, under different
    // field ids.
    if (kind == AccountKind::Mail) {
        add_row("Email address", text_field("accounts.form.identity", "Email address", "you@example.net",
                                            vesk_ui::input_kind::Email, model.email()));
        add_row("Login name", text_field("accounts.form.username", "Login name",
                                         "Username (defaults to your address)", vesk_ui::input_kind::User,
                                         model.username()));
    } else {
        // The id "accounts.form.identity" is also that of the mail form's address field, but here
        // it edits model.username() and not model.email(). Anything that finds a field by this id
        // has to take the kind into account.
        add_row("Username", text_field("accounts.form.identity", "Username", "Username or email",
                                       vesk_ui::input_kind::User, model.username()));
        add_row("Server", text_field("accounts.form.server", "Server URL", std::string(server_placeholder(kind)),
                                     vesk_ui::input_kind::Url, model.server_url()));
    }
    add_row("Password or app password", password_field("accounts.form.password", "Password or app password",
                                                       "Password", model.password()));
    // In the page's message strip: "Save account" stays where it was
    // pressed.
    rows.push_back(widgets::message_slot(model.form_message()));
    // Cancel waits only for a save, while "Save account" waits for a running check as well. So
    // during a check the form can still be closed, but no second check can be started from it.
    std::vector<vesk_ui::WidgetBox> buttons;
    // A save on its way is made whatever is pressed meanwhile.
    buttons.push_back(button("settings.accounts.form.cancel", "Cancel", std::string(keys::form_cancel),
                             vesk_ui::ButtonStyle::Flat, std::nullopt, !model.saving_form()));
    // One check at a time: Save comes back with the check's answer. Enter
    // in a field of the form saves.
    buttons.push_back(vesk_ui::boxed(vesk_ui::Button("settings.accounts.form.save", "Save account",
                                                     std::string(keys::form_save))
                                         .with_style(vesk_ui::ButtonStyle::Suggested)
                                         .with_enabled(!model.account_check_pending() && !model.saving_form())
                                         .with_default()));
    rows.push_back(widgets::card_content(buttons_row(std::move(buttons))));
    return rows;
}

// The replacement credential's rows, under the row whose "Sign in again"
// opened them.
std::vector<vesk_ui::WidgetBox> reauth_rows(const AccountsModel& model, const std::string& target)
{
    std::vector<vesk_ui::WidgetBox> rows;
    rows.push_back(widgets::card_content(widgets::caption("Replace saved password")));
    // Shows the account's id and not its title: for an account that is no longer listed,
    // build_accounts_view has nothing but the id to pass.
    rows.push_back(widgets::value_list_row("Account", target));
    rows.push_back(
        widgets::card_content(control_row("Credential", {},
                                          password_field("accounts.reauth.password", "New password or app password",
                                                         "New password or app password", model.replacement_password()),
                                          RowLook::Line, ControlWidth::Column)));
    rows.push_back(widgets::card_content(
        widgets::caption("This replaces an existing password or app password in the OS account vault. OAuth "
                         "authorization remains with the owning application.")));
    rows.push_back(widgets::message_slot(model.reauth_message()));
    std::vector<vesk_ui::WidgetBox> buttons;
    buttons.push_back(button("settings.accounts.reauth.cancel", "Cancel", std::string(keys::reauth_cancel),
                             vesk_ui::ButtonStyle::Flat, std::nullopt, !model.saving_credential()));
    // Follows the same pattern as the account form's save button, but with the credential's own
    // check and save states, so the two forms do not block each other's buttons.
    buttons.push_back(button("settings.accounts.reauth.save", "Update credential", std::string(keys::reauth_save),
                             vesk_ui::ButtonStyle::Suggested, std::nullopt,
                             !model.credential_check_pending() && !model.saving_credential()));
    rows.push_back(widgets::card_content(buttons_row(std::move(buttons))));
    return rows;
}

// Adds the rows of a form behind those already in a card. `more` is taken by value, so its boxes
// can be moved out one by one; callers pass a freshly built vector.
void append(std::vector<vesk_ui::WidgetBox>& rows, std::vector<vesk_ui::WidgetBox> more)
{
    for (auto& row : more)
        rows.push_back(std::move(row));
}

// Picks the badge's words and tone. The order of the tests matters: a disabled account says
// "Disabled" whatever its last status was, and a missing status has to be caught before the switch
// reads through the pointer.
std::pair<std::string_view, std::uint8_t> badge_of(const Row& row, const accounts::AccountSyncStatus* status)
{
    using H = accounts::AccountSyncHealth;
    if (!row.enabled)
        return {"Disabled", badge_tone::Neutral};
    if (!status)
        return {"Not checked yet", badge_tone::Neutral};
    switch (status->health) {
    case H::Never: return {"Not checked yet", badge_tone::Neutral};
    case H::Syncing: return {"Syncing", badge_tone::Accent};
    case H::Healthy: return {"Up to date", badge_tone::Success};
    case H::Offline: return {"Offline", badge_tone::Warning};
    case H::NeedsAuthentication: return {"Sign in again", badge_tone::Warning};
    case H::Error: return {"Needs attention", badge_tone::Danger};
    }
    // Reached only by a health value outside the named ones. Without a default label in the
    // switch, a compiler can warn when an enumerator is added and not handled.
    return {"Not checked yet", badge_tone::Neutral};
}

std::uint8_t kind_icon(AccountKind kind)
{
    switch (kind) {
    case AccountKind::Mail: return vesk_ui::icon::Mail;
    case AccountKind::CalDav: return vesk_ui::icon::Clock;
    case AccountKind::WebDav: return vesk_ui::icon::Storage;
    case AccountKind::Nextcloud: return vesk_ui::icon::Globe;
    }
    // Keeps a value outside the four kinds from running off the end of the function.
    return vesk_ui::icon::Globe;
}

std::int64_t now_unix()
{
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    // A clock set before 1970 gives a negative count, which is shown as 0 so that callers always
    // get a time at or after the epoch.
    return seconds < 0 ? 0 : seconds;
}

vesk_ui::WidgetBox account_row(const AccountsModel& model, const Row& row, std::int64_t now)
{
    // Null when no status is known for this account. It goes on unchecked, because both badge_of
    // and sync_line have a wording for null.
    const auto* status = model.statuses().get(row.id);
    auto [badge, tone] = badge_of(row, status);
    std::vector<vesk_ui::WidgetBox> details;
    details.push_back(widgets::caption(sync_line(status, now)));
    std::vector<vesk_ui::WidgetBox> buttons;
    // One account form and one replacement credential at a time: while one
    // is open the buttons that would open another wait, as one opening
    // would close the other and move the rows under the pointer.
    buttons.push_back(button(key_of(keys::edit, row.id), "Edit", key_of(keys::edit, row.id),
                             vesk_ui::ButtonStyle::Standard,
                             account_binding(row, "edit", "Edit account details", AccountOperation::Edit{row.id}),
                             !model.form_kind()));
    // Waits on reauth_target and not on form_kind: the account form and the credential form are
    // tracked apart, so this view can draw one of each at once, even under the same row.
    buttons.push_back(button(key_of(keys::reauth, row.id), "Sign in again", key_of(keys::reauth, row.id),
                             vesk_ui::ButtonStyle::Standard,
                             account_binding(row, "reauthenticate", "Sign in again",
                                             AccountOperation::Reauthenticate{row.id}),
                             !model.reauth_target()));
    // No binding is passed, so this press is known by its form key alone. The label follows the
    // kind: mail says "Check server", the others "Verify sign-in".
    buttons.push_back(button(key_of(keys::test, row.id), row.kind == AccountKind::Mail ? "Check server" : "Verify sign-in",
                             key_of(keys::test, row.id), vesk_ui::ButtonStyle::Standard));
    // Removing asks in the place of its button, which keeps the room of
    // the question: nothing in the row or under it moves for it, and the
    // keyboard goes back to "Remove…" when it is backed out of.
    // While its removal is on its way it is not offered again.
    const std::string remove = key_of(keys::remove, row.id);
    // pending_removal holds a kind and an id, and the id alone decides here. The optional is
    // tested first, as reading its second part while it is empty would be undefined.
    const bool asking = model.pending_removal() && model.pending_removal()->second == row.id;
    buttons.push_back(widgets::confirm_step(
        widgets::ConfirmStep({remove, "Remove\u2026", remove, "Remove " + row.title},
                             {"settings.accounts.remove.confirm", "Remove from this device",
                              std::string(keys::remove_confirm), "Remove " + row.title + " from this device"},
                             {"settings.accounts.remove.cancel", "Cancel", std::string(keys::remove_cancel),
                              "Keep " + row.title}),
        asking, model.removing() != row.id));
    details.push_back(buttons_row(std::move(buttons)));
    return vesk_ui::boxed(widgets::list_row(row.title)
                              .with_subtitle(detail_line(row))
                              .with_icon(kind_icon(row.kind))
                              .with_trailing(widgets::tone_badge(badge, tone))
                              .with_details(std::move(details))
                              .with_id("settings.accounts.account." + row.id));
}

// Where the forms were placed in the kind cards.
struct Placed {
    // Set once the account form is drawn, under its "Add account" button or under the edited row.
    bool form = false;
    // Set once the credential form is drawn under its account's row.
    bool reauth = false;
};

// Builds one kind's card: the "Add account" row, then its accounts, each followed by the forms
// open for it. `placed` is shared by all cards, so this function only ever sets its flags to true
// and must not clear what an earlier card set.
vesk_ui::WidgetBox kind_group(const AccountsModel& model, AccountKind kind, std::int64_t now, Placed& placed)
{
    std::vector<vesk_ui::WidgetBox> rows;
    const std::string slug(kind_slug(kind));
    // The subject is the whole section, as no account exists yet; the slug in the verb keeps the
    // kinds apart. For a slug "mail" the verb is "add-mail".
    auto binding = section_actions::personal::external_account_binding(
        section_id, "External Accounts", "add-" + slug, "Add account", OperationKind::Interface,
        AccountOperation::Add{slug}, false);
    rows.push_back(vesk_ui::boxed(widgets::list_row(kind_label(kind))
                                      .with_icon(kind_icon(kind))
                                      .with_trailing(button(key_of(keys::add, slug), "Add account",
                                                            key_of(keys::add, slug), vesk_ui::ButtonStyle::Standard,
                                                            std::move(binding), !model.form_kind()))));
    // False for every kind while no form is open, since an empty optional equals no kind.
    const bool form_here = model.form_kind() == kind;
    // Without an edited id the open form is for a new account and belongs right under the kind's
    // first row. With one, it waits for the matching row in the loop below.
    if (form_here && !model.edited_id()) {
        append(rows, form_rows(model, kind));
        placed.form = true;
    }
    bool listed = false;
    for (const auto& row : rows_of_kind(model.listing(), kind)) {
        listed = true;
        rows.push_back(account_row(model, row, now));
        if (form_here && model.edited_id() == row.id) {
            append(rows, form_rows(model, kind));
            placed.form = true;
        }
        // Tested apart from the account form, so when both are open for one row, the account form
        // comes first and the credential form below it.
        if (model.reauth_target() == row.id) {
            append(rows, reauth_rows(model, row.id));
            placed.reauth = true;
        }
    }
    // A kind whose older document did not read may well have accounts:
    // the page's notice says so instead.
    const auto& older = model.listing().older_unread_kinds;
    // `listed` is set in the loop rather than read from a count, and both conditions have to hold:
    // no row drawn, and the kind not among those whose older document failed to read.
    if (!listed && std::find(older.begin(), older.end(), kind) == older.end()) {
        // Lower-cases a copy for use in mid-sentence: a label "Mail" would give "No mail accounts
        // yet." The cast to unsigned char is needed because std::tolower is undefined for negative
        // char values.
        std::string label(kind_label(kind));
        for (char& c : label)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        rows.push_back(widgets::card_content(widgets::caption("No " + label + " accounts yet.")));
    }
    return widgets::list_card(std::move(rows));
}

} // namespace

std::string shown_server(std::string_view url)
{
    if (url.starts_with("https://"))
        url.remove_prefix(8);
    if (url.starts_with("http://"))
        url.remove_prefix(7);
    // Strips every trailing slash, so "host//" gives "host". A string of slashes alone ends up
    // empty, which also ends the loop.
    while (url.ends_with('/'))
        url.remove_suffix(1);
    return std::string(url);
}

std::string sync_age(std::int64_t now, std::int64_t then)
{
    std::int64_t age = 0;
    // Signed overflow is undefined, so the subtraction is checked. When it overflows, the age is
    // pinned to the end it ran towards: a `then` far ahead gives the minimum and reads "just now",
    // one far back gives the maximum and reads as days.
    if (__builtin_sub_overflow(now, then, &age))
        age = then > now ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    // Also takes negative ages, so a success stamped ahead of this clock reads "just now" and not
    // as a negative number.
    if (age < 60)
        return "just now";
    // Division drops the remainder, so each unit rounds down: 3599 s is "59 min ago", 3600 s is "1
    // h ago", and 7199 s still is "1 h ago".
    if (age < 3600)
        return fmt::format("{} min ago", age / 60);
    if (age < 86400)
        return fmt::format("{} h ago", age / 3600);
    return fmt::format("{} d ago", age / 86400);
}

std::string detail_line(const Row& row)
{
    if (const auto* mail = std::get_if<accounts::MailAccountEntry>(&row.record))
        return fmt::format("{} \u00b7 {}:{}", mail->config.email, mail->config.imap_host, mail->config.imap_port);
    // CalDAV and WebDAV accounts share this record type, so only row.kind can tell which name to
    // show.
    if (const auto* dav = std::get_if<accounts::DavAccount>(&row.record))
        return fmt::format("{} \u00b7 {}", row.kind == AccountKind::CalDav ? "CalDAV" : "WebDAV",
                           shown_server(dav->base_url));
    if (const auto* cloud = std::get_if<accounts::NextcloudAccount>(&row.record)) {
        std::string services;
        // The order of the list is the order shown, whatever was switched on first. With mail and
        // files in use, the separator is left out before "Mail" and put before "Files", giving
        // "Mail, Files".
        for (auto [used, name] : {std::pair{cloud->use_mail, "Mail"}, std::pair{cloud->use_calendar, "Calendar"},
                                  std::pair{cloud->use_files, "Files"}})
            if (used)
                services += (services.empty() ? "" : ", ") + std::string(name);
        return fmt::format("{} \u00b7 {}", shown_server(cloud->server_url), services);
    }
    // A record of any other type gives an empty second line.
    return {};
}

std::string sync_line(const accounts::AccountSyncStatus* status, std::int64_t now)
{
    if (!status)
        return "No application has reported a sync for this account.";
    // A status can exist without any success, for instance while a first sync runs; then the line
    // says "never completed" instead of an age.
    std::string line = "Last successful sync: " +
                       (status->last_success_unix ? sync_age(now, *status->last_success_unix) : "never completed");
    // The message is added whether or not a sync ever succeeded. A success 300 s ago with the
    // message "Timed out" reads "Last successful sync: 5 min ago · Timed out".
    if (status->message)
        line += " \u00b7 " + *status->message;
    return line;
}

vesk_ui::WidgetBox build_accounts_view(const AccountsModel& model)
{
    // Read once for the whole page, so that all rows measure their age from the same moment.
    const std::int64_t now = now_unix();
    std::vector<vesk_ui::WidgetBox> page;
    // What a removal or an account's check came to shows in the page's
    // message strip; while a removal asks, it says there what goes and what
    // stays.
    page.push_back(widgets::message_slot(model.removal_message()));
    page.push_back(widgets::message_slot(model.row_check_message()));
    // The pending removal has only a kind and an id, so the title is looked up in the listing. If
    // the account has left the listing meanwhile, no question is shown.
    if (const auto& removal = model.pending_removal())
        for (const auto& row : rows_of_kind(model.listing(), removal->first))
            if (row.id == removal->second)
                page.push_back(widgets::message_slot(widgets::Message::progress(
                    row.title + " will be removed from this device. Locally cached copies may be removed by its "
                                "apps; data on the provider is not deleted. The encrypted credential and local "
                                "sync-health record are removed.")));

    std::vector<vesk_ui::WidgetBox> intro;
    intro.push_back(widgets::card_content(widgets::caption(
        "Connect email, calendars and files once, then use them in compatible apps. Account details and "
        "credentials stay on this device; they are never shared with a workspace or collaborators.")));
    // Said before a form opens, so the form brings no sentence of its own.
    intro.push_back(widgets::card_content(widgets::caption(
        "Required fields, the secure endpoint, and the credential are checked with a bounded protocol sign-in "
        "before anything is saved. Credentials and drafts stay device-local; they never enter collaboration state "
        "or account metadata.")));
    if (model.uses_local_key())
        intro.push_back(widgets::card_content(widgets::caption(
            "The desktop Secret Service is unavailable, so this session uses an owner-only local vault key. Install "
            "or unlock a Secret Service for stronger key custody.")));
    // One of these at most is shown, and the order counts: before the first reading nothing can be
    // said about the accounts, and a store that failed to read must not pass for an empty one. The
    // invitation to add a first account also waits until no older document is unread.
    if (!model.has_reading())
        intro.push_back(widgets::status_banner(std::string(reading_accounts), widgets::StatusTone::Progress));
    else if (const auto& unread = model.store_unread())
        intro.push_back(widgets::status_banner(
            "Your accounts could not be read (" + *unread +
                "). accounts.json is left as it is; accounts cannot be added or changed here until it reads again.",
            widgets::StatusTone::Error));
    else if (model.listing().is_empty() && !model.older_unread())
        intro.push_back(widgets::empty_state(vesk_ui::icon::Users,
                                             "You have no accounts yet. Use \u201cAdd\u201d to connect your first "
                                             "account."));
    // Stands outside the chain above, as a failed older document can occur together with any state
    // of the present store.
    if (const auto& older = model.older_unread())
        intro.push_back(widgets::status_banner(
            "Accounts kept by an earlier version of Settings could not be read (" + *older +
                "), so they were not brought in. They will be once the file reads again; it is left as it is.",
            widgets::StatusTone::Error));
    page.push_back(widgets::list_card("Accounts on this device", std::move(intro)));

    // Over a store that did not read, no kind is said to have no accounts
    // and none can be added: nothing is offered that could not be made.
    // A form opens under the button that opened it, in its kind's card:
    // only what lies below it moves, and the page does not scroll.
    Placed placed;
    if (model.changes_offered())
        for (auto kind : areas::external_accounts::all_kinds)
            page.push_back(kind_group(model, kind, now, placed));
    // One whose place is not listed (its account went meanwhile) opens
    // below everything drawn before it.
    if (const auto& kind = model.form_kind(); kind && !placed.form)
        page.push_back(widgets::list_card(form_rows(model, *kind)));
    // The same fallback for the credential form. When no kind cards are drawn, both flags are
    // still false, so any open form appears here at the end of the page.
    if (const auto& target = model.reauth_target(); target && !placed.reauth)
        page.push_back(widgets::list_card(reauth_rows(model, *target)));
    return widgets::content_column(std::move(page));
}

} // namespace settings::panes::accounts_pane
