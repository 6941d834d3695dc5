#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/log.hpp"
#include "base/result.hpp"

namespace accounts::detail {

// The text of a store file: none when it does not exist, an error when it
// exists but cannot be read.
vesk::Result<std::optional<std::string>> read_if_present(const std::filesystem::path& file);

// Account metadata is personal: owner-only, written atomically.
vesk::Status write_private(const std::filesystem::path& file, std::string_view text);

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
