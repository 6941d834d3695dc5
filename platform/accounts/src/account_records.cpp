#include "accounts/account_records.hpp"

#include <fmt/format.h>

#include "settings_store/strict_json.hpp"

namespace accounts {

using Value = nlohmann::ordered_json;
namespace json = settings_store::json;

namespace {

constexpr std::string_view config_keys[] = {"display_name", "email",     "imap_host", "imap_port", "imap_tls",
                                            "smtp_host",    "smtp_port", "smtp_tls",  "username"};
constexpr std::string_view dav_keys[] = {"id", "label", "base_url", "username", "enabled", "tint"};
constexpr std::string_view nextcloud_keys[] = {"id",       "label",        "server_url", "username", "use_files",
                                               "use_calendar", "use_mail", "enabled",    "tint"};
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

std::string text_member(const Value& config, const char* key)
{
    if (!config.is_object())
        return {};
    auto it = config.find(key);
    return it != config.end() && it->is_string() ? it->get<std::string>() : std::string();
}

} // namespace

Value to_ordered_json(const AccountConfig& c)
{
    Value out = Value::object();
    out["display_name"] = c.display_name;
    out["email"] = c.email;
    out["imap_host"] = c.imap_host;
    out["imap_port"] = c.imap_port;
    out["imap_tls"] = c.imap_tls;
    out["smtp_host"] = c.smtp_host;
    out["smtp_port"] = c.smtp_port;
    out["smtp_tls"] = c.smtp_tls;
    out["username"] = c.username;
    return out;
}

Value to_ordered_json(const DavAccount& a)
{
    Value out = Value::object();
    out["id"] = a.id;
    out["label"] = a.label;
    out["base_url"] = a.base_url;
    out["username"] = a.username;
    out["enabled"] = a.enabled;
    out["tint"] = a.tint;
    return out;
}

Value to_ordered_json(const NextcloudAccount& a)
{
    Value out = Value::object();
    out["id"] = a.id;
    out["label"] = a.label;
    out["server_url"] = a.server_url;
    out["username"] = a.username;
    out["use_files"] = a.use_files;
    out["use_calendar"] = a.use_calendar;
    out["use_mail"] = a.use_mail;
    out["enabled"] = a.enabled;
    out["tint"] = a.tint;
    return out;
}

vesk::Result<AccountConfig> account_config_from_json(const Value& value)
{
    auto f = VESK_TRY(fields_of(value, "AccountConfig", config_keys, config_keys));
    AccountConfig c;
    VESK_TRY_VOID(f.read("display_name", c.display_name));
    VESK_TRY_VOID(f.read("email", c.email));
    VESK_TRY_VOID(f.read("imap_host", c.imap_host));
    VESK_TRY_VOID(f.read("imap_port", c.imap_port));
    VESK_TRY_VOID(f.read("imap_tls", c.imap_tls));
    VESK_TRY_VOID(f.read("smtp_host", c.smtp_host));
    VESK_TRY_VOID(f.read("smtp_port", c.smtp_port));
    VESK_TRY_VOID(f.read("smtp_tls", c.smtp_tls));
    VESK_TRY_VOID(f.read("username", c.username));
    return c;
}

vesk::Result<DavAccount> dav_account_from_json(const Value& value)
{
    constexpr std::string_view required[] = {"id", "label", "base_url", "username"};
    auto f = VESK_TRY(fields_of(value, "DavAccount", dav_keys, required));
    DavAccount a;
    VESK_TRY_VOID(f.read("id", a.id));
    VESK_TRY_VOID(f.read("label", a.label));
    VESK_TRY_VOID(f.read("base_url", a.base_url));
    VESK_TRY_VOID(f.read("username", a.username));
    VESK_TRY_VOID(f.read("enabled", a.enabled));
    VESK_TRY_VOID(f.read("tint", a.tint));
    return a;
}

vesk::Result<NextcloudAccount> nextcloud_account_from_json(const Value& value)
{
    constexpr std::string_view required[] = {"id", "label", "server_url", "username"};
    auto f = VESK_TRY(fields_of(value, "NextcloudAccount", nextcloud_keys, required));
    NextcloudAccount a;
    VESK_TRY_VOID(f.read("id", a.id));
    VESK_TRY_VOID(f.read("label", a.label));
    VESK_TRY_VOID(f.read("server_url", a.server_url));
    VESK_TRY_VOID(f.read("username", a.username));
    VESK_TRY_VOID(f.read("use_files", a.use_files));
    VESK_TRY_VOID(f.read("use_calendar", a.use_calendar));
    VESK_TRY_VOID(f.read("use_mail", a.use_mail));
    VESK_TRY_VOID(f.read("enabled", a.enabled));
    VESK_TRY_VOID(f.read("tint", a.tint));
    return a;
}

vesk::Result<DavStore> parse_dav_store(std::string_view text)
{
    return parse_legacy_store<DavStore, DavAccount>(text, "DavStore", dav_account_from_json);
}

vesk::Result<NextcloudStore> parse_nextcloud_store(std::string_view text)
{
    return parse_legacy_store<NextcloudStore, NextcloudAccount>(text, "NextcloudStore", nextcloud_account_from_json);
}

Account account_from_legacy(const DavAccount& record)
{
    Account a = Account::new_account(record.id, std::string(type_id_of(AccountKind::WebDav)));
    a.display_name = record.label;
    a.config = to_ordered_json(record);
    a.enabled = record.enabled;
    a.tint = record.tint;
    return a;
}

Account account_from_legacy(const NextcloudAccount& record)
{
    Account a = Account::new_account(record.id, std::string(type_id_of(AccountKind::Nextcloud)));
    a.display_name = record.label;
    a.config = to_ordered_json(record);
    a.enabled = record.enabled;
    a.tint = record.tint;
    return a;
}

AccountListing AccountListing::from_store(const AccountStore& store)
{
    AccountListing out;
    for (const auto& account : store.accounts) {
        switch (auto kind = kind_of_type_id(account.type_id); kind.value_or(AccountKind::Mail)) {
        case AccountKind::Mail:
            if (!kind)
                break; // a type this library does not manage
            if (auto config = account_config_from_json(account.config))
                out.mail.push_back(MailAccountEntry{account.id, std::move(*config), account.tint});
            break;
        case AccountKind::CalDav:
            out.caldav.accounts.push_back(DavAccount{account.id, account.display_name,
                                                     text_member(account.config, "server_url"),
                                                     text_member(account.config, "username"), account.enabled,
                                                     account.tint});
            break;
        case AccountKind::WebDav:
            if (auto record = dav_account_from_json(account.config)) {
                record->id = account.id;
                record->label = account.display_name;
                record->enabled = account.enabled;
                record->tint = account.tint;
                out.webdav.accounts.push_back(std::move(*record));
            }
            break;
        case AccountKind::Nextcloud:
            if (auto record = nextcloud_account_from_json(account.config)) {
                record->id = account.id;
                record->label = account.display_name;
                record->enabled = account.enabled;
                record->tint = account.tint;
                out.nextcloud.accounts.push_back(std::move(*record));
            }
            break;
        }
    }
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

std::optional<AccountKind> kind_of_type_id(std::string_view type_id)
{
    for (auto kind : {AccountKind::Mail, AccountKind::CalDav, AccountKind::WebDav, AccountKind::Nextcloud})
        if (type_id_of(kind) == type_id)
            return kind;
    return std::nullopt;
}

} // namespace accounts
