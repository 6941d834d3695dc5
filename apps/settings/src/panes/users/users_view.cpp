#include "panes/users/users_view.hpp"

#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "vesk_ui/widgets/button.hpp"
#include "vesk_ui/widgets/container.hpp"
#include "vesk_ui/widgets/icon.hpp"
#include "vesk_ui/widgets/row_column.hpp"
#include "vesk_ui/widgets/spacer.hpp"
#include "vesk_ui/widgets/text_input.hpp"
#include "vesk_ui/widgets/toggle.hpp"
#include "vesk_ui/widgets/virtual_list.hpp"
#include "widgets/builders.hpp"
#include "widgets/pointer_watch.hpp"

namespace settings::panes::users {

using areas::users::LocalUser;

namespace {

using runtime_identity::IdentityEntry;
using runtime_identity::ProtectionKind;

vesk_ui::WidgetBox flexible_spacer() { return vesk_ui::boxed(vesk_ui::Spacer{}); }

vesk_ui::WidgetBox buttons_row(std::vector<vesk_ui::WidgetBox> buttons)
{
    // At the trailing edge, also on a second line when the row wraps.
    vesk_ui::Row row;
    row.justify = vesk_ui::Justify::End;
    for (auto& button : buttons)
        row.push(std::move(button));
    return vesk_ui::boxed(std::move(row));
}

// The last part of an open form carries the form's wish to be seen: the
// view scrolls the least that shows the form down to it.
vesk_ui::WidgetBox seen_when_opened(vesk_ui::WidgetBox part, const std::shared_ptr<vesk_ui::RevealRequest>& wish)
{
    if (!wish)
        return part;
    return vesk_ui::boxed(vesk_ui::Container::revealing(std::move(part), wish));
}

// Until the form has been seen, its first field asks for the keyboard.
bool just_opened(const std::shared_ptr<vesk_ui::RevealRequest>& wish) { return wish && wish->wanted(); }

vesk_ui::WidgetBox password_input(std::string id, std::shared_ptr<vesk::SecretString> buffer, bool takes_keyboard = false)
{
    auto input = vesk_ui::TextInput::local()
                     .with_id(std::move(id))
                     .with_kind(vesk_ui::input_kind::Password)
                     .with_label("Password")
                     .with_placeholder("At least 10 characters")
                     .with_external_buffer(std::move(buffer));
    if (takes_keyboard)
        input = std::move(input).with_focus_request();
    return vesk_ui::boxed(std::move(input));
}

// A refused save leaves the keyboard in the field at fault.
vesk_ui::TextInput pointed_at(vesk_ui::TextInput input, const std::optional<std::string>& point_at, std::string_view id)
{
    if (point_at == id)
        return std::move(input).with_focus_request();
    return input;
}

// The new account's rows, in the accounts card where "Add user…" was: its
// first field stands where the button stood and takes the keyboard when
// the form opens.
void add_form(std::vector<vesk_ui::WidgetBox>& rows, const UsersModel& model, FormControls& controls,
              std::optional<std::string> point_at, const std::shared_ptr<vesk_ui::RevealRequest>& wish)
{
    if (just_opened(wish) && !point_at)
        point_at = std::string(keys::full_name);
    rows.push_back(widgets::card_content(widgets::labeled_row(
        "Full name", vesk_ui::boxed(pointed_at(vesk_ui::TextInput()
                                                   .with_id(std::string(keys::full_name))
                                                   .with_kind(vesk_ui::input_kind::Name)
                                                   .with_label("Full name")
                                                   .with_on_change_path(std::string(keys::full_name))
                                                   .with_placeholder("Full name"),
                                               point_at, keys::full_name)))));
    rows.push_back(widgets::card_content(widgets::labeled_row(
        "User name", vesk_ui::boxed(pointed_at(vesk_ui::TextInput()
                                                   .with_id(std::string(keys::username))
                                                   .with_kind(vesk_ui::input_kind::User)
                                                   .with_label("User name")
                                                   .with_on_change_path(std::string(keys::username))
                                                   .with_placeholder("login-name"),
                                               point_at, keys::username)))));
    rows.push_back(widgets::card_content(
        widgets::labeled_row("Password", password_input(std::string(password_field_id), model.new_password(),
                                                         point_at == password_field_id))));
    const std::string admin_key(keys::administrator);
    rows.push_back(vesk_ui::boxed(
        widgets::list_row("Administrator")
            .with_subtitle("May change system settings and other accounts")
            .with_trailing(vesk_ui::boxed(vesk_ui::Toggle(admin_key, "Administrator")
                                              .from_state(controls.toggle_cell(admin_key, false))
                                              .with_id("settings.users.form.admin")))));
    rows.push_back(widgets::card_content(widgets::caption(
        "The password is kept only in wiped memory and goes straight to the account service.")));
    vesk_ui::Row buttons;
    buttons.push(flexible_spacer());
    buttons.push(widgets::flat_button("settings.users.cancel", "Cancel", std::string(keys::cancel)));
    buttons.push(widgets::default_button("settings.users.save", "Create", std::string(keys::save)));
    rows.push_back(seen_when_opened(widgets::card_content(vesk_ui::boxed(std::move(buttons))), wish));
}

vesk_ui::WidgetBox account_row(const LocalUser& user, const UsersModel& model,
                               const std::shared_ptr<vesk_ui::RevealRequest>& password_wish)
{
    std::string subtitle = fmt::format("{} \u00b7 UID {}", user.username, user.uid);
    if (user.current)
        subtitle += " \u00b7 signed in";
    if (user.automatic_login)
        subtitle += " \u00b7 logs in automatically";
    auto row = widgets::list_row(user.full_name)
                   .with_subtitle(std::move(subtitle))
                   .with_icon(vesk_ui::icon::User)
                   .with_trailing(widgets::tone_badge(user.administrator ? "Administrator" : "Standard",
                                                      user.administrator ? 0 : 2))
                   .with_id("settings.users.account." + user.username);
    if (user.current)
        return vesk_ui::boxed(std::move(row));

    std::vector<vesk_ui::WidgetBox> details;
    // Until the service that changes accounts has said what it holds, and
    // while it does not answer, no change is offered: the buttons are in
    // their places from the first frame and wait, so nothing drawn moves
    // when they are offered.
    const bool offered = model.changes_offered();
    std::vector<vesk_ui::WidgetBox> buttons;
    // A button that turns between two labels keeps the width of the wider:
    // after a change nothing beside it moves.
    auto add = [&](std::string_view prefix, std::string_view label, std::vector<std::string> turns = {}) {
        std::string key = key_of(prefix, user.username);
        auto button = vesk_ui::Button(key, std::string(label), key)
                          .with_style(vesk_ui::ButtonStyle::Standard)
                          .with_enabled(offered);
        if (!turns.empty())
            button = std::move(button).with_reserved_labels(std::move(turns));
        buttons.push_back(vesk_ui::boxed(std::move(button)));
    };
    add(keys::role, user.administrator ? "Make standard" : "Make administrator",
        {"Make standard", "Make administrator"});
    if (user.automatic_login_known || model.service_pending())
        add(keys::autologin, user.automatic_login ? "Disable automatic login" : "Enable automatic login",
            {"Disable automatic login", "Enable automatic login"});
    // It stays while its form is open: the buttons beside it keep their
    // places.
    add(keys::password, "Change password\u2026");
    // The question takes the place of "Remove…", which keeps the room of
    // both: nothing in the row or under it moves when it shows.
    const std::string remove = key_of(keys::remove, user.username);
    const std::string keep_files = key_of(keys::confirm_remove_keep, user.username);
    const std::string with_files = key_of(keys::confirm_remove, user.username);
    const std::string keep = key_of(keys::keep, user.username);
    buttons.push_back(widgets::confirm_step(
        widgets::ConfirmStep({remove, "Remove\u2026", remove}, {keep_files, "Remove, keep files", keep_files},
                             {keep, "Cancel", keep})
            .with_confirm({with_files, "Remove account and files", with_files}),
        model.pending_removal() == user.username, offered));
    details.push_back(buttons_row(std::move(buttons)));
    // The form opens under the row's buttons: only what lies below moves.
    if (auto typed = model.changed_password(user.username)) {
        details.push_back(widgets::labeled_row(
            "New password",
            password_input("users.password." + user.username, std::move(typed), just_opened(password_wish))));
        std::vector<vesk_ui::WidgetBox> form_buttons;
        form_buttons.push_back(widgets::flat_button("settings.users.password_cancel." + user.username, "Cancel",
                                                    key_of(keys::password_cancel, user.username)));
        form_buttons.push_back(widgets::suggested_button("settings.users.password_save." + user.username,
                                                         "Set password", key_of(keys::password_save, user.username)));
        details.push_back(seen_when_opened(buttons_row(std::move(form_buttons)), password_wish));
    }
    return vesk_ui::boxed(std::move(row).with_details(std::move(details)));
}

vesk_ui::WidgetBox account_list(const UsersModel& model, const AccountListPlace& place, const FormWishes& wishes)
{
    const std::size_t count = model.users().size();
    const UsersModel* source = &model;
    // A list short enough to show whole grows with a password form opened
    // in it: held to the height of its rows, it would scroll in its box,
    // moving the rows above the form.
    constexpr float unbounded = 1.0e5f;
    const float most = count > account_rows_shown ? account_rows_shown * account_row_height : unbounded;
    auto list =
        vesk_ui::VirtualList("settings.users.accounts", count, account_row_height,
                             [source, password = wishes.password](std::size_t index) -> vesk_ui::WidgetBox {
                                 if (index >= source->users().size())
                                     return vesk_ui::boxed(vesk_ui::Spacer{});
                                 const auto& user = source->users()[index];
                                 const auto wish = password.find(user.username);
                                 return account_row(user, *source, wish != password.end() ? wish->second : nullptr);
                             })
            .with_max_height(most)
            .with_separators()
            .with_accessible_name("Login accounts")
            .with_accessible_description(count == 1 ? std::string("1 account") : fmt::format("{} accounts", count))
            .from_state(place);
    // The rows hold their order while the pointer is on them.
    return widgets::pointer_watch(vesk_ui::boxed(std::move(list)), model.user_order().pointer_on());
}

std::string_view protection_text(ProtectionKind kind)
{
    switch (kind) {
    case ProtectionKind::Keyring: return "Secret Service + app-scoped signing broker";
    case ProtectionKind::SessionFile: return "Private session file + app-scoped signing broker";
    case ProtectionKind::Hardware: return "Hardware-backed + app-scoped signing broker";
    case ProtectionKind::MigrationRequired: return "Migration required";
    case ProtectionKind::Unavailable: return "Protection provider unavailable";
    }
    return "Protection provider unavailable";
}

vesk_ui::WidgetBox identity_row(const IdentityEntry& identity, const UsersModel& model)
{
    std::string detail = fmt::format("{} \u00b7 key {}\u2026 \u00b7 {}-of-{} \u00b7 {}", identity.id,
                                     identity_fingerprint(identity.user_public_key), identity.threshold,
                                     identity.share_count, protection_text(identity.protection));
    std::vector<vesk_ui::WidgetBox> buttons;
    auto add = [&](std::string_view prefix, std::string_view label, bool destructive) {
        std::string key = key_of(prefix, identity.id);
        buttons.push_back(destructive ? widgets::destructive_button(key, label, key) : widgets::button(key, label, key));
    };
    if (!identity.active) {
        add(keys::identity_activate, "Use", false);
        const std::string remove = key_of(keys::identity_remove, identity.id);
        const std::string confirm = key_of(keys::identity_confirm_remove, identity.id);
        const std::string keep = key_of(keys::identity_keep, identity.id);
        buttons.push_back(widgets::confirm_step(widgets::ConfirmStep({remove, "Remove\u2026", remove},
                                                                     {confirm, "Remove identity", confirm},
                                                                     {keep, "Cancel", keep}),
                                                model.pending_identity_removal() == identity.id));
    }
    if (identity.protection == ProtectionKind::MigrationRequired)
        add(keys::identity_protect, "Protect now", false);
    auto row = widgets::list_row(identity.label.empty() ? identity.id : identity.label)
                   .with_subtitle(std::move(detail))
                   .with_trailing(widgets::tone_badge(identity.active ? "Active" : "Available", identity.active ? 0 : 2));
    if (!buttons.empty()) {
        std::vector<vesk_ui::WidgetBox> details;
        details.push_back(buttons_row(std::move(buttons)));
        row = std::move(row).with_details(std::move(details));
    }
    return vesk_ui::boxed(std::move(row));
}

bool any_protection(const UsersModel& model, ProtectionKind kind)
{
    return std::ranges::any_of(model.identities(), [&](const IdentityEntry& i) { return i.protection == kind; });
}

vesk_ui::WidgetBox text_card(std::string_view heading, std::vector<std::string_view> texts)
{
    std::vector<vesk_ui::WidgetBox> rows;
    for (auto text : texts)
        rows.push_back(widgets::card_content(widgets::caption(text)));
    return widgets::list_card(heading, std::move(rows));
}

} // namespace

vesk_ui::WidgetBox build_users_view(const UsersModel& model, FormControls& controls, const AccountListPlace& place,
                                    const std::optional<std::string>& point_at, const FormWishes& wishes)
{
    std::vector<vesk_ui::WidgetBox> page;
    // What the last change came to, or that the service which changes the
    // accounts does not answer (the accounts shown come from the files), in
    // the page's message strip: nothing moves when it shows.
    if (model.message())
        page.push_back(widgets::message_slot(model.message()));
    else if (model.unreached_message())
        page.push_back(widgets::message_slot(model.unreached_message()));

    std::vector<vesk_ui::WidgetBox> accounts;
    if (model.reading())
        accounts.push_back(widgets::empty_state(vesk_ui::icon::User, std::string(reading_accounts)));
    else if (model.unreadable())
        accounts.push_back(widgets::empty_state(vesk_ui::icon::User, *model.unreadable()));
    else if (model.users().empty())
        accounts.push_back(widgets::empty_state(vesk_ui::icon::User,
                                                "No regular login accounts found on this device. Add one below."));
    else
        // Only the rows in and near view are built: a machine may list
        // hundreds of accounts.
        accounts.push_back(account_list(model, place, wishes));
    if (model.left_out() > 0)
        accounts.push_back(widgets::card_content(widgets::caption(
            fmt::format("{} more accounts are not listed here.", model.left_out()))));
    // Nothing is offered against a list that could not be read, nor before
    // it is, nor while the service that makes accounts cannot be asked; its
    // place comes with the list, so nothing moves when it is offered. The
    // form opens in that place: nothing above it moves.
    if (!model.unreadable() && !model.reading()) {
        if (model.form_open()) {
            add_form(accounts, model, controls, point_at, wishes.add_form);
        } else {
            vesk_ui::Row add;
            add.push(flexible_spacer());
            add.push(vesk_ui::boxed(vesk_ui::Button("settings.users.add", "Add user\u2026", std::string(keys::add))
                                        .with_style(vesk_ui::ButtonStyle::Suggested)
                                        .with_enabled(model.changes_offered())));
            accounts.push_back(widgets::card_content(vesk_ui::boxed(std::move(add))));
        }
    }
    page.push_back(widgets::list_card("Login accounts", std::move(accounts)));

    std::vector<vesk_ui::WidgetBox> identities;
    if (model.identities().empty())
        identities.push_back(widgets::empty_state(
            vesk_ui::icon::User, "No signing identity is available. Identity setup runs in your personal session; "
                                 "it never runs as root."));
    for (const auto& identity : model.identities())
        identities.push_back(identity_row(identity, model));
    page.push_back(widgets::list_card("Your Vesk identities", std::move(identities)));

    std::vector<std::string_view> protection{
        "Secret Service is preferred. If the desktop keyring is locked, signing pauses and asks the session to "
        "unlock it; Vesk never silently copies that key into an app."};
    if (any_protection(model, ProtectionKind::SessionFile))
        protection.push_back(
            "This session is using the compatible private-file fallback for at least one identity. It is isolated "
            "from apps by the signing broker, but is not encrypted at rest. Install and unlock a freedesktop Secret "
            "Service to protect future identities in the desktop keyring.");
    if (any_protection(model, ProtectionKind::Hardware))
        protection.push_back("Hardware-backed means the installed provider actually sealed this identity. The "
                             "presence of a TPM alone is never treated as proof.");
    page.push_back(text_card("Signing protection", std::move(protection)));
    page.push_back(text_card(
        "Identity boundary",
        {"A login account may have several identities. The active identity is used only by newly launched apps; "
         "running apps keep their existing author. Workspaces may restrict which identity can enter, but cannot "
         "read another identity's key. Apps receive a short-lived signing connection for the selected "
         "identity\u2014never the private key or identity directory."}));
    return widgets::content_column(std::move(page));
}

} // namespace settings::panes::users
