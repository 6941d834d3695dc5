/*
 * Translates between the typed account records and their JSON, reads the two older store formats,
 * and sorts a store's accounts by kind. The layouts give names and order for both directions, and
 * the readers add which members are required. An older record becomes an account with the whole
 * record as its config; a listing turns that config back into a record, with the account's own id,
 * label, switch and tint taking precedence. A mail, WebDAV or Nextcloud account whose config does
 * not read is left out of the listing rather than failing it.
 */
#include "accounts/account_records.hpp"

#include <fmt/format.h>

#include "settings_store/json_record.hpp"

namespace accounts {

using Value = nlohmann::ordered_json;
namespace json = settings_store::json;

namespace {

// Each record's members in the order they are written.
constexpr json::RecordLayout config_layout{
    "AccountConfig",
    json::member("display_name", &AccountConfig::display_name), json::member("email", &AccountConfig::email),
    json::member("imap_host", &AccountConfig::imap_host), json::member("imap_port", &AccountConfig::imap_port),
    json::member("imap_tls", &AccountConfig::imap_tls), json::member("smtp_host", &AccountConfig::smtp_host),
    json::member("smtp_port", &AccountConfig::smtp_port), json::member("smtp_tls", &AccountConfig::smtp_tls),
    json::member("username", &AccountConfig::username)};
constexpr json::RecordLayout dav_layout{
    "DavAccount",
    json::member("id", &DavAccount::id), json::member("label", &DavAccount::label),
    json::member("base_url", &DavAccount::base_url), json::member("username", &DavAccount::username),
    json::member("enabled", &DavAccount::enabled), json::member("tint", &DavAccount::tint)};
constexpr json::RecordLayout nextcloud_layout{
    "NextcloudAccount",
    json::member("id", &NextcloudAccount::id), json::member("label", &NextcloudAccount::label),
    json::member("server_url", &NextcloudAccount::server_url), json::member("username", &NextcloudAccount::username),
    json::member("use_files", &NextcloudAccount::use_files), json::member("use_calendar", &NextcloudAccount::use_calendar),
    json::member("use_mail", &NextcloudAccount::use_mail), json::member("enabled", &NextcloudAccount::enabled),
    json::member("tint", &NextcloudAccount::tint)};
constexpr std::string_view legacy_store_keys[] = {"version", "accounts"};

// The object's fields, with every required member present.
vesk::Result<json::Fields> fields_of(const Value& value, std::string_view record, std::span<const std::string_view> keys,
                                     std::span<const std::string_view> required)
{
    if (!value.is_object())
        return vesk::fail(fmt::format("invalid type: {}, expected struct {}", json::describe(value), record));
    auto f = VESK_TRY(json::Fields::of(value, record, keys));
    for (auto key : required)
        if (!f.get(key))
            return vesk::fail(fmt::format("missing field `{}`", key));
    return f;
}

// The record, with every required member present.
template <typename Record, typename... M>
vesk::Result<Record> read_record(const Value& value, const json::RecordLayout<Record, M...>& layout,
                                 std::span<const std::string_view> required)
{
    // A member of the layout that is not in required is not refused when missing; a required one
    // is reported by name before a value is read.
    auto f = VESK_TRY(fields_of(value, layout.name(), layout.keys(), required));
    Record record;
    VESK_TRY_VOID(layout.read_into(f, record));
    return record;
}

// Reads both older stores, with read turning each entry into a Record. One bad entry fails the
// whole store, so a partly read store is not passed on as complete. Only accounts is checked for
// presence here.
template <typename Store, typename Record>
vesk::Result<Store> parse_legacy_store(std::string_view text, std::string_view record,
                                       vesk::Result<Record> (*read)(const Value&))
{
    auto value = VESK_TRY(json::parse_strict(text));
    constexpr std::string_view required[] = {"accounts"};
    auto f = VESK_TRY(fields_of(value, record, legacy_store_keys, required));
    Store store;
    VESK_TRY_VOID(f.read("version", store.version));
    const Value& list = *f.get("accounts");
    if (!list.is_array())
        return std::unexpected(json::expect_type_error(std::string(record), "accounts", list, "a sequence").error());
    for (const auto& item : list)
        store.accounts.push_back(VESK_TRY(read(item)));
    return store;
}

// Gives an empty string when config is not an object, or when the member is missing or not a
// string: a username stored as the number 7 comes out empty.
std::string text_member(const Value& config, const char* key)
{
    if (!config.is_object())
        return {};
    auto it = config.find(key);
    return it != config.end() && it->is_string() ? it->get<std::string>() : std::string();
}

} // namespace

Value to_ordered_json(const AccountConfig& c) { return config_layout.write(c); }
Value to_ordered_json(const DavAccount& a) { return dav_layout.write(a); }
Value to_ordered_json(const NextcloudAccount& a) { return nextcloud_layout.write(a); }

vesk::Result<AccountConfig> account_config_from_json(const Value& value)
{
    // The layout's own keys serve as the required list, so all nine members must be present,
    // unlike in the two readers below.
    return read_record(value, config_layout, config_layout.keys());
}

vesk::Result<DavAccount> dav_account_from_json(const Value& value)
{
    // enabled and tint are left out of the list, so their absence is not refused here; the
    // Nextcloud reader also leaves out its three use_ switches.
    constexpr std::string_view required[] = {"id", "label", "base_url", "username"};
    return read_record(value, dav_layout, required);
}

vesk::Result<NextcloudAccount> nextcloud_account_from_json(const Value& value)
{
    constexpr std::string_view required[] = {"id", "label", "server_url", "username"};
    return read_record(value, nextcloud_layout, required);
}

vesk::Result<DavStore> parse_dav_store(std::string_view text)
{
    return parse_legacy_store<DavStore, DavAccount>(text, "DavStore", dav_account_from_json);
}

vesk::Result<NextcloudStore> parse_nextcloud_store(std::string_view text)
{
    return parse_legacy_store<NextcloudStore, NextcloudAccount>(text, "NextcloudStore", nextcloud_account_from_json);
}

namespace {

// A record of the older stores as an account of `kind`: its id, label,
// switch and tint are the account's own; the record is its config.
template <typename Record>
Account account_of_record(const Record& record, AccountKind kind)
{
    Account a = Account::new_account(record.id, std::string(type_id_of(kind)));
    a.display_name = record.label;
    // The whole record goes in, its id and label included, because the readers require both when
    // the config is read back.
    a.config = to_ordered_json(record);
    a.enabled = record.enabled;
    a.tint = record.tint;
    return a;
}

// The record an account's config holds, with the account's own fields back
// in it; none when the config does not read.
template <typename Record>
vesk::Result<Record> record_of_account(const Account& account, vesk::Result<Record> (*read)(const Value&))
{
    auto record = VESK_TRY(read(account.config));
    // The config's copies date from when it was written and may be stale after a rename or a
    // switch, so the account's fields replace them: a config label "Work" with the display_name
    // "Office" gives "Office".
    record.id = account.id;
    record.label = account.display_name;
    record.enabled = account.enabled;
    record.tint = account.tint;
    return record;
}

} // namespace

Account account_from_legacy(const DavAccount& record) { return account_of_record(record, AccountKind::WebDav); }

Account account_from_legacy(const NextcloudAccount& record)
{
    return account_of_record(record, AccountKind::Nextcloud);
}

AccountListing AccountListing::from_store(const AccountStore& store)
{
    AccountListing out;
    // Lets a caller tell an unreadable store from one with no accounts, as both list nothing.
    out.store_unread = store.load_error();
    for (const auto& account : store.accounts) {
        // An unknown type id takes the Mail branch only to leave it at once. The switch so needs
        // no default, and a compiler that checks enum switches can still point out a kind added
        // later.
        switch (auto kind = kind_of_type_id(account.type_id); kind.value_or(AccountKind::Mail)) {
        case AccountKind::Mail:
            if (!kind)
                break; // a type this library does not manage
            // A config that misses a member or does not read drops the account from the listing,
            // not from the store.
            if (auto config = account_config_from_json(account.config))
                out.mail.push_back(MailAccountEntry{account.id, std::move(*config), account.tint});
            break;
        // Read member by member, not through a record reader, so the account is listed even when
        // its config lacks something; missing texts come out empty. The address comes from
        // server_url, not from the base_url that WebDAV configs use.
        case AccountKind::CalDav:
            out.caldav.accounts.push_back(DavAccount{account.id, account.display_name,
                                                     text_member(account.config, "server_url"),
                                                     text_member(account.config, "username"), account.enabled,
                                                     account.tint});
            break;
        case AccountKind::WebDav:
            if (auto record = record_of_account(account, dav_account_from_json))
                out.webdav.accounts.push_back(std::move(*record));
            break;
        case AccountKind::Nextcloud:
            if (auto record = record_of_account(account, nextcloud_account_from_json))
                out.nextcloud.accounts.push_back(std::move(*record));
            break;
        }
    }
    // The index counts the mail entries listed, not the store's accounts: with webdav, mail A and
    // mail B in the store and B active, it is 1. An active account left out above, or an id that
    // matches none, leaves active_mail as it was.
    if (auto active = store.active_id(type_id_of(AccountKind::Mail)))
        for (std::size_t i = 0; i < out.mail.size(); ++i)
            if (out.mail[i].id == *active) {
                out.active_mail = i;
                break;
            }
    return out;
}

bool AccountListing::is_empty() const
{
    return mail.empty() && caldav.accounts.empty() && webdav.accounts.empty() && nextcloud.accounts.empty();
}

std::vector<AccountRow> AccountListing::rows_of_kind(AccountKind kind) const
{
    std::vector<AccountRow> rows;
    auto add = [&](const auto& list) {
        for (const auto& item : list)
            rows.emplace_back(item);
    };
    switch (kind) {
    case AccountKind::Mail: add(mail); break;
    case AccountKind::CalDav: add(caldav.accounts); break;
    case AccountKind::WebDav: add(webdav.accounts); break;
    case AccountKind::Nextcloud: add(nextcloud.accounts); break;
    }
    return rows;
}

// These strings are stored as type_id in the account file, so changing one would cut existing
// accounts off from their kind. The final return is reached only by a value outside the
// enumerators.
std::string_view type_id_of(AccountKind kind)
{
    switch (kind) {
    case AccountKind::Mail: return "email";
    case AccountKind::CalDav: return "caldav";
    case AccountKind::WebDav: return "webdav";
    case AccountKind::Nextcloud: return "nextcloud";
    }
    return "email";
}

// Searches through type_id_of, so the two directions cannot disagree; a new kind must be added to
// this list to be found. The match is exact: "caldav" gives CalDav, "CalDAV" gives none.
std::optional<AccountKind> kind_of_type_id(std::string_view type_id)
{
    for (auto kind : {AccountKind::Mail, AccountKind::CalDav, AccountKind::WebDav, AccountKind::Nextcloud})
        if (type_id_of(kind) == type_id)
            return kind;
    return std::nullopt;
}

} // namespace accounts
