#pragma once

// The account form's one operation: the typed texts turned into a draft
// account (its id, its configuration, the mail presets) and the credential
// that goes to the vault with it. Nothing is written here; the pane checks
// the draft with the probe and saves it afterwards, building it a second
// time from the same texts and the same id.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "accounts/account_kind.hpp"
#include "accounts/account_records.hpp"
#include "accounts/account_store.hpp"
#include "accounts/secret_vault.hpp"
#include "base/result.hpp"
#include "base/secret_string.hpp"

namespace settings::areas::external_accounts {

using accounts::AccountKind;

// "mail", "caldav", "webdav", "nextcloud".
std::string_view kind_slug(AccountKind kind);
// "Email", "Calendar (CalDAV)", "Files (WebDAV)", "Nextcloud".
std::string_view kind_label(AccountKind kind);
std::optional<AccountKind> kind_of_slug(std::string_view slug);
inline constexpr AccountKind all_kinds[] = {AccountKind::Mail, AccountKind::CalDav, AccountKind::WebDav,
                                            AccountKind::Nextcloud};

// The texts of the form as typed.
struct FormTexts {
    std::string display_name;
    // The e-mail address for Mail, the user name for the other kinds.
    std::string identity;
    std::string username;
    std::string server_url;
    vesk::SecretString password;
};

struct Draft {
    accounts::Account account;
    accounts::VaultEntry credential;
};

// The draft, or the refusal to show. Reads the account store and the vault
// of the configuration root (the stores given, in tests).
vesk::Result<Draft> build_account_draft(AccountKind kind, const std::optional<std::string>& edited_id,
                                        const std::optional<std::string>& earlier_draft_id, const FormTexts& texts,
                                        const accounts::AccountStore& store, const accounts::SecretVault& vault);

// Fills a new mail configuration's user name, display name and host names
// from its e-mail address.
void apply_mail_presets(accounts::AccountConfig& config);

// Inserts every member of `members` into the config (made an object first
// when it is not one), replacing members of the same name.
void merge_config(nlohmann::ordered_json& config, const nlohmann::ordered_json& members);

} // namespace settings::areas::external_accounts
