#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "accounts/account_kind.hpp"
#include "accounts/account_store.hpp"
#include "base/result.hpp"

// The kind-specific records kept in an account's `config`, the older
// per-kind account documents, and the per-kind listing of a store that the
// accounts page shows. None of these holds a password: credentials live only
// in the SecretVault, under the account id.
//
// Reading rules (all records): the value is an object; unknown members are
// skipped; a member of the wrong JSON type or a missing required member
// refuses the record, with a text naming the member. Written members follow
// the order of the fields below.
namespace accounts {

// The configuration of a mail account. Every member is required.
struct AccountConfig {
    std::string display_name;
    std::string email;
    std::string imap_host;
    std::uint16_t imap_port = 0;
    bool imap_tls = false;
    std::string smtp_host;
    std::uint16_t smtp_port = 0;
    bool smtp_tls = false;
    std::string username; // may be empty

    friend bool operator==(const AccountConfig&, const AccountConfig&) = default;
};

// A WebDAV file server (the config of a "webdav" account and a record of the
// older "files/accounts.json"); also the listing's form of a CalDAV account.
// Required: id, label, base_url, username.
struct DavAccount {
    std::string id;
    std::string label;
    std::string base_url;
    std::string username;
    bool enabled = true;
    std::uint8_t tint = 0;

    friend bool operator==(const DavAccount&, const DavAccount&) = default;
};

// A Nextcloud server (the config of a "nextcloud" account and a record of the
// older "nextcloud/accounts.json"). Required: id, label, server_url, username.
struct NextcloudAccount {
    std::string id;
    std::string label;
    std::string server_url;
    std::string username;
    bool use_files = true;
    bool use_calendar = true;
    bool use_mail = true;
    bool enabled = true;
    std::uint8_t tint = 0;

    friend bool operator==(const NextcloudAccount&, const NextcloudAccount&) = default;
};

// The older documents: "version" (default 1, otherwise unused) and the
// required "accounts" array.
struct DavStore {
    std::uint32_t version = 1;
    std::vector<DavAccount> accounts;
    friend bool operator==(const DavStore&, const DavStore&) = default;
};

struct NextcloudStore {
    std::uint32_t version = 1;
    std::vector<NextcloudAccount> accounts;
    friend bool operator==(const NextcloudStore&, const NextcloudStore&) = default;
};

nlohmann::ordered_json to_ordered_json(const AccountConfig& config);
nlohmann::ordered_json to_ordered_json(const DavAccount& account);
nlohmann::ordered_json to_ordered_json(const NextcloudAccount& account);
vesk::Result<AccountConfig> account_config_from_json(const nlohmann::ordered_json& value);
vesk::Result<DavAccount> dav_account_from_json(const nlohmann::ordered_json& value);
vesk::Result<NextcloudAccount> nextcloud_account_from_json(const nlohmann::ordered_json& value);
// From text, where a repeated member is refused too.
vesk::Result<DavStore> parse_dav_store(std::string_view text);
vesk::Result<NextcloudStore> parse_nextcloud_store(std::string_view text);

// A store account made from an older record: type "webdav" / "nextcloud",
// display name = label, config = the whole record, enabled and tint copied,
// no owner.
Account account_from_legacy(const DavAccount& record);
Account account_from_legacy(const NextcloudAccount& record);

// One mail account as the page lists it.
struct MailAccountEntry {
    std::string id;
    AccountConfig config;
    std::uint8_t tint = 0;
    friend bool operator==(const MailAccountEntry&, const MailAccountEntry&) = default;
};

// One listed account of any kind.
using AccountRow = std::variant<MailAccountEntry, DavAccount, NextcloudAccount>;

// The typed per-kind view of an AccountStore, in store order. Accounts whose
// config does not read as their kind's record (mail, WebDAV, Nextcloud) are
// left out; CalDAV accounts are always listed. Accounts of other types are
// not listed.
struct AccountListing {
    std::vector<MailAccountEntry> mail;
    // Position in `mail` of the store's active mail account; 0 when it names
    // none or one that is not listed.
    std::size_t active_mail = 0;
    DavStore caldav;
    DavStore webdav;
    NextcloudStore nextcloud;
    // Why the store could not be read, when it could not: its accounts are
    // not listed, and an empty listing is then no empty store.
    std::optional<std::string> store_unread;
    // The older account documents that exist but could not be read, and
    // why: their accounts were not brought in, and are at a later load once
    // the documents read.
    std::optional<std::string> older_unread;
    // The kinds those documents hold: a kind listed with none may have
    // accounts there.
    std::vector<AccountKind> older_unread_kinds;

    static AccountListing from_store(const AccountStore& store);
    bool is_empty() const;
    // The listed accounts of one kind, in listing order: MailAccountEntry for
    // Mail, DavAccount for CalDAV and WebDAV, NextcloudAccount for Nextcloud.
    std::vector<AccountRow> rows_of_kind(AccountKind kind) const;

    friend bool operator==(const AccountListing&, const AccountListing&) = default;
};

} // namespace accounts
