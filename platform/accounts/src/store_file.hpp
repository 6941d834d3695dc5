#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/log.hpp"
#include "base/result.hpp"
#include "settings_store/document_lock.hpp"

namespace accounts::detail {

// The text of a store file: none when it does not exist, an error when it
// exists but cannot be read.
vesk::Result<std::optional<std::string>> read_if_present(const std::filesystem::path& file);

// Account metadata is personal: owner-only, written atomically, by a holder
// of the account files' lock (`held`, the store's).
vesk::Status write_private(const settings_store::DocumentLock& held, const std::filesystem::path& file,
                           std::string_view text);

// The file as another program may have stored it, for a save that keeps
// what it does not know: an empty object when the file is missing or does
// not hold a JSON object (a save of a store that did not read is refused
// before it gets here).
nlohmann::ordered_json stored_document(const std::filesystem::path& file);

// Writes the members named in `known` from `fresh` into `target` (an object),
// in their places when `target` has them, and drops those `fresh` leaves
// out; every other member of `target` stays as it is.
void overlay_known(nlohmann::ordered_json& target, const nlohmann::ordered_json& fresh,
                   std::span<const std::string_view> known);

// The records of `stored` (an object of records, or an array of objects
// with an "id") by id, for saves that write their known members over them.
nlohmann::ordered_json records_by_id(const nlohmann::ordered_json& stored);

// What went wrong, as one warning.
using vesk::log::warn;

// Reads and parses a store file: an empty store when there is none; when it
// exists but cannot be read or parsed, the reason, already logged as
// `unreadable` under `op`, so the caller keeps an empty store that refuses to
// save over what it could not read.
template <typename Store>
vesk::Result<Store> read_store(const std::filesystem::path& file,
                               vesk::Result<Store> (*parse)(std::string_view),
                               std::string unreadable,
                               std::string op)
{
    auto text = read_if_present(file);
    if (!text) {
        warn(std::move(unreadable), text.error().text, std::move(op));
        return std::unexpected(std::move(text.error()));
    }
    if (!*text)
        return Store{};
    auto store = parse(**text);
    if (!store)
        warn(std::move(unreadable), store.error().text, std::move(op));
    return store;
}

} // namespace accounts::detail
