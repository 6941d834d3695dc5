/*
 * Holds the accounts and the active account of each type, and moves them between memory and the
 * store file in the accounts folder. Loading parses strictly and turns an unreadable file into an
 * empty store marked with an error; saving refuses such a store, so the file on disk is kept. A
 * save works under the account files' lock and merges into what the file holds now, while memory
 * alone decides which accounts exist and in what order.
 */
#include "accounts/account_store.hpp"

#include <algorithm>
#include <fmt/format.h>

#include "accounts/paths.hpp"
#include "settings_store/strict_json.hpp"
#include "account_lock.hpp"
#include "store_file.hpp"

namespace accounts {

namespace fs = std::filesystem;
using Value = nlohmann::ordered_json;
namespace json = settings_store::json;

namespace {

constexpr std::string_view account_keys[] = {"id", "type_id", "display_name", "config", "enabled", "tint", "owner"};
constexpr std::string_view store_keys[] = {"accounts", "active"};

} // namespace

fs::path store_file(const fs::path& root) { return accounts_dir_in(root) / store_file_name; }

Account Account::new_account(AccountId id, AccountTypeId type_id)
{
    Account a;
    a.id = std::move(id);
    a.type_id = std::move(type_id);
    return a;
}

Value to_ordered_json(const Account& a)
{
    Value out = Value::object();
    out["id"] = a.id;
    out["type_id"] = a.type_id;
    out["display_name"] = a.display_name;
    out["config"] = a.config;
    out["enabled"] = a.enabled;
    out["tint"] = a.tint;
    // owner is written only when set, so an account without one has no such member rather than a
    // null.
    if (a.owner)
        out["owner"] = *a.owner;
    return out;
}

Value to_ordered_json(const AccountStore& store)
{
    Value out = Value::object();
    out["accounts"] = Value::array();
    for (const auto& a : store.accounts)
        out["accounts"].push_back(to_ordered_json(a));
    Value active = Value::object();
    for (const auto& [type_id, id] : store.active) // std::map: ascending type id
        active[type_id] = id;
    out["active"] = std::move(active);
    return out;
}

vesk::Result<Account> account_from_json(const Value& value)
{
    if (!value.is_object())
        return vesk::fail(fmt::format("invalid type: {}, expected struct Account", json::describe(value)));
    auto f = VESK_TRY(json::Fields::of(value, "Account", account_keys));
    // Only these two are checked for presence: without them an account can be neither looked up
    // nor matched to a kind.
    for (auto key : {"id", "type_id"})
        if (!f.get(key))
            return vesk::fail(fmt::format("missing field `{}`", key));
    Account a;
    VESK_TRY_VOID(f.read("id", a.id));
    VESK_TRY_VOID(f.read("type_id", a.type_id));
    VESK_TRY_VOID(f.read("display_name", a.display_name));
    // Taken as it is, whatever its shape; the reader for the account's kind checks it when it is
    // used.
    if (const Value* config = f.get("config"))
        a.config = *config;
    VESK_TRY_VOID(f.read("enabled", a.enabled));
    VESK_TRY_VOID(f.read("tint", a.tint));
    VESK_TRY_VOID(f.read("owner", a.owner));
    return a;
}

// Both members may be missing, so {} gives an empty store. A member of the wrong type, or one
// account that does not read, fails the whole store.
vesk::Result<AccountStore> account_store_from_json(const Value& value)
{
    if (!value.is_object())
        return vesk::fail(fmt::format("invalid type: {}, expected struct AccountStore", json::describe(value)));
    auto f = VESK_TRY(json::Fields::of(value, "AccountStore", store_keys));
    AccountStore store;
    if (const Value* list = f.get("accounts")) {
        if (!list->is_array())
            return std::unexpected(json::expect_type_error("AccountStore", "accounts", *list, "a sequence").error());
        for (const auto& item : *list)
            store.accounts.push_back(VESK_TRY(account_from_json(item)));
    }
    if (const Value* active = f.get("active")) {
        if (!active->is_object())
            return std::unexpected(json::expect_type_error("AccountStore", "active", *active, "a map").error());
        for (const auto& [type_id, id] : active->items()) {
            if (!id.is_string())
                return std::unexpected(json::expect_type_error("AccountStore", "active", id, "a string").error());
            store.active[type_id] = id.get<std::string>();
        }
    }
    return store;
}

vesk::Result<AccountStore> parse_account_store(std::string_view text)
{
    auto value = VESK_TRY(json::parse_strict(text));
    return account_store_from_json(value);
}

AccountStore AccountStore::load()
{
    auto root = config_root();
    // With no config folder the store is empty but carries no load error; save() then fails on the
    // missing folder itself.
    return root ? load_in(*root) : AccountStore{};
}

AccountStore AccountStore::load_in(const fs::path& root)
{
    auto store = detail::read_store(store_file(root), parse_account_store, "account store is unreadable", "account_store_load");
    if (store)
        return std::move(*store);
    // The error stays in the store, and save_in checks it: written out, this empty store would
    // wipe the accounts in the file that could not be read.
    AccountStore refused;
    refused.load_error_ = std::move(store.error().text);
    return refused;
}

// The pointer is into accounts, so a later upsert or remove may leave it dangling or on another
// account. With duplicate ids the first is found.
const Account* AccountStore::get(std::string_view id) const
{
    auto it = std::find_if(accounts.begin(), accounts.end(), [&](const Account& a) { return a.id == id; });
    return it == accounts.end() ? nullptr : &*it;
}

std::vector<Account> AccountStore::list(std::string_view type_id) const
{
    std::vector<Account> out;
    for (const auto& a : accounts)
        if (a.type_id == type_id)
            out.push_back(a);
    return out;
}

// Gives the id recorded in active without checking that such an account exists; a caller that
// needs the account looks it up.
std::optional<AccountId> AccountStore::active_id(std::string_view type_id) const
{
    auto it = active.find(std::string(type_id));
    if (it == active.end())
        return std::nullopt;
    return it->second;
}

void AccountStore::upsert(Account account)
{
    // Replaces in place, so an edited account keeps its position; a new id goes to the end.
    for (auto& a : accounts)
        if (a.id == account.id) {
            a = std::move(account);
            return;
        }
    accounts.push_back(std::move(account));
}

void AccountStore::remove(std::string_view id)
{
    std::erase_if(accounts, [&](const Account& a) { return a.id == id; });
}

vesk::Status AccountStore::save() const
{
    auto root = config_root();
    if (!root)
        return vesk::fail("no config dir");
    return save_in(*root);
}

vesk::Status AccountStore::save_in(const fs::path& root) const
{
    // Held until the write below is done. A caller that already has the lock uses the overload
    // that takes it instead.
    auto lock = VESK_TRY(detail::lock_account_files(root, settings_store::document_lock_wait));
    return save_in(lock.store, root);
}

vesk::Status AccountStore::save_in(const settings_store::DocumentLock& held, const fs::path& root) const
{
    if (load_error_)
        return vesk::fail("the account store could not be read, so it was left unchanged: " + *load_error_);
    // Another program's members stay: the top-level members and those of
    // each account it keeps are written over, not rebuilt.
    const auto file = store_file(root);
    Value document = detail::stored_document(file);
    // Looked up by id, so each account finds its own stored record wherever it stands in the file.
    const Value stored_accounts = detail::records_by_id(document.contains("accounts") ? document["accounts"] : Value());
    const Value fresh = to_ordered_json(*this);
    // Built from the accounts in memory: with A and B in the file and B and C here, the result is
    // B, still with its foreign members, then C; A is gone.
    Value list = Value::array();
    for (const auto& account : fresh["accounts"]) {
        const auto& id = account["id"].get_ref<const std::string&>();
        Value record = stored_accounts.contains(id) ? stored_accounts[id] : Value::object();
        detail::overlay_known(record, account, account_keys);
        list.push_back(std::move(record));
    }
    document["accounts"] = std::move(list);
    document["active"] = fresh["active"];
    return detail::write_private(held, file, json::pretty(document));
}

} // namespace accounts
