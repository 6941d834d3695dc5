/*
 * Holds the sync state of each account and converts it to and from sync-status.json. Loading goes
 * through read_store, a strict parse and the two from_json functions; a failure gives an empty
 * store that remembers the error. Saving refuses such a store, and otherwise merges the known
 * members into the document on disk so that unknown ones survive. Writing needs the account files'
 * lock: one save_in takes it, the other is given it by the caller.
 */
#include "accounts/sync_status.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "accounts/paths.hpp"
#include "account_lock.hpp"
#include "settings_store/strict_json.hpp"
#include "store_file.hpp"

namespace accounts {

namespace fs = std::filesystem;
using Value = nlohmann::ordered_json;
namespace json = settings_store::json;

namespace {

// The members a save replaces in each status; those not named here are carried over from the file.
constexpr std::string_view status_keys[] = {"health", "last_attempt_unix", "last_success_unix", "message"};
constexpr std::string_view status_store_keys[] = {"statuses"};
// Indexed by the numeric value of AccountSyncHealth in both directions, so the order must match
// the enum: parse_health turns "offline" into value 3, and health_name turns 3 back into
// "offline".
constexpr std::string_view health_names[] = {"never", "syncing", "healthy", "offline", "needs_authentication", "error"};

// An empty optional becomes an explicit JSON null. The member thus stays in the output, and
// overlay_known replaces an older stored value with null instead of dropping the member.
template <typename T>
Value optional_value(const std::optional<T>& v)
{
    return v ? Value(*v) : Value();
}

} // namespace

fs::path status_store_file(const fs::path& root) { return accounts_dir_in(root) / "sync-status.json"; }

std::string_view health_name(AccountSyncHealth health) { return health_names[static_cast<std::size_t>(health)]; }

std::optional<AccountSyncHealth> parse_health(std::string_view name)
{
    for (std::size_t i = 0; i < std::size(health_names); ++i)
        if (health_names[i] == name)
            return static_cast<AccountSyncHealth>(i);
    return std::nullopt;
}

Value to_ordered_json(const AccountSyncStatus& s)
{
    Value out = Value::object();
    out["health"] = health_name(s.health);
    out["last_attempt_unix"] = optional_value(s.last_attempt_unix);
    out["last_success_unix"] = optional_value(s.last_success_unix);
    out["message"] = optional_value(s.message);
    return out;
}

Value to_ordered_json(const AccountSyncStatusStore& store)
{
    Value statuses = Value::object();
    for (const auto& [id, status] : store.statuses)
        statuses[id] = to_ordered_json(status);
    Value out = Value::object();
    out["statuses"] = std::move(statuses);
    return out;
}

// A missing, non-string or unknown health fails the whole status rather than falling back to a
// default.
vesk::Result<AccountSyncStatus> sync_status_from_json(const Value& value)
{
    if (!value.is_object())
        return vesk::fail(fmt::format("invalid type: {}, expected struct AccountSyncStatus", json::describe(value)));
    auto f = VESK_TRY(json::Fields::of(value, "AccountSyncStatus", status_keys));
    const Value* health = f.get("health");
    if (!health)
        return vesk::fail("missing field `health`");
    if (!health->is_string())
        return std::unexpected(json::expect_type_error("AccountSyncStatus", "health", *health, "variant identifier").error());
    auto parsed = parse_health(health->get<std::string>());
    if (!parsed)
        return vesk::fail(fmt::format("unknown variant `{}`, expected one of `never`, `syncing`, `healthy`, `offline`, "
                                      "`needs_authentication`, `error`",
                                      health->get<std::string>()));
    AccountSyncStatus s;
    s.health = *parsed;
    VESK_TRY_VOID(f.read("last_attempt_unix", s.last_attempt_unix));
    VESK_TRY_VOID(f.read("last_success_unix", s.last_success_unix));
    VESK_TRY_VOID(f.read("message", s.message));
    return s;
}

vesk::Result<AccountSyncStatusStore> sync_status_store_from_json(const Value& value)
{
    if (!value.is_object())
        return vesk::fail(fmt::format("invalid type: {}, expected struct AccountSyncStatusStore", json::describe(value)));
    auto f = VESK_TRY(json::Fields::of(value, "AccountSyncStatusStore", status_store_keys));
    AccountSyncStatusStore store;
    if (const Value* statuses = f.get("statuses")) {
        if (!statuses->is_object())
            return std::unexpected(json::expect_type_error("AccountSyncStatusStore", "statuses", *statuses, "a map").error());
        // One bad status fails the whole parse. load_in then gives a store that refuses to save,
        // so the good entries beside the bad one stay in the file.
        for (const auto& [id, status] : statuses->items())
            store.statuses[id] = VESK_TRY(sync_status_from_json(status));
    }
    return store;
}

vesk::Result<AccountSyncStatusStore> parse_sync_status_store(std::string_view text)
{
    auto value = VESK_TRY(json::parse_strict(text));
    return sync_status_store_from_json(value);
}

AccountSyncStatusStore AccountSyncStatusStore::load()
{
    auto root = config_root();
    return root ? load_in(*root) : AccountSyncStatusStore{};
}

AccountSyncStatusStore AccountSyncStatusStore::load_in(const fs::path& root)
{
    auto store = detail::read_store(status_store_file(root), parse_sync_status_store, "account sync statuses are unreadable", "account_status_load");
    if (store)
        return std::move(*store);
    // It looks empty to readers, but load_error_ makes save_in refuse, so the unread file is not
    // replaced by an empty one.
    AccountSyncStatusStore refused;
    refused.load_error_ = std::move(store.error().text);
    return refused;
}

// The pointer leads into `statuses` and is no longer valid once that entry is removed.
const AccountSyncStatus* AccountSyncStatusStore::get(std::string_view id) const
{
    auto it = statuses.find(std::string(id));
    return it == statuses.end() ? nullptr : &it->second;
}

void AccountSyncStatusStore::remove(std::string_view id) { statuses.erase(std::string(id)); }

vesk::Status AccountSyncStatusStore::save() const
{
    auto root = config_root();
    if (!root)
        return vesk::fail("no config dir");
    return save_in(*root);
}

// For callers that do not hold the lock; one that does, such as remove_account_in, passes it to
// the overload below.
vesk::Status AccountSyncStatusStore::save_in(const fs::path& root) const
{
    auto lock = VESK_TRY(detail::lock_account_files(root, settings_store::document_lock_wait));
    return save_in(lock.store, root);
}

vesk::Status AccountSyncStatusStore::save_in(const settings_store::DocumentLock& held, const fs::path& root) const
{
    if (load_error_)
        return vesk::fail("the account sync statuses could not be read, so they were left unchanged: " + *load_error_);
    // The sync service may keep members of its own, at the top and in each
    // status: they stay.
    const auto file = status_store_file(root);
    Value document = detail::stored_document(file);
    const Value stored = detail::records_by_id(document.contains("statuses") ? document["statuses"] : Value());
    const Value fresh = to_ordered_json(*this);
    Value statuses = Value::object();
    // Built from this store's ids alone, so a status removed here leaves the file together with
    // its unknown members. An id that is kept starts from its stored record:
    // {"health":"syncing","x":1} saved as healthy keeps x and changes health.
    for (const auto& [id, status] : fresh["statuses"].items()) {
        Value record = stored.contains(id) ? stored[id] : Value::object();
        detail::overlay_known(record, status, status_keys);
        statuses[id] = std::move(record);
    }
    document["statuses"] = std::move(statuses);
    return detail::write_private(held, file, json::pretty(document));
}

} // namespace accounts
