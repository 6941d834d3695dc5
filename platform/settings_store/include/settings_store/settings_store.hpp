#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "base/result.hpp"

// The desktop's configuration root and its preference document
// "settings.json", whose top-level members ("sections") belong to different
// desktop components. A writer replaces only its own section and keeps every
// other member, in its order, and holds the document's lock
// (settings_store/document_lock.hpp) from its read to its rename, so no
// writer puts back a copy read before another's change.
namespace settings_store {

// $XDG_CONFIG_HOME/vesk, else $HOME/.config/vesk; none when no home is known.
std::optional<std::filesystem::path> config_root();

// "settings.json" in the configuration root.
std::optional<std::filesystem::path> settings_path();

// The document at `path` as a JSON value.
// The largest settings document read; a larger one is refused unread.
inline constexpr std::size_t settings_document_limit = 4u << 20;

vesk::Result<nlohmann::ordered_json> load_at(const std::filesystem::path& path);

// One top-level member of the store's document; null when the document or the
// member is missing. A document that exists but cannot be read is an error.
vesk::Result<nlohmann::ordered_json> load_section(std::string_view name);

// Replaces the top-level member `name` of the store's document with `value`.
vesk::Status update_section(std::string_view name, const nlohmann::ordered_json& value);

// The same for the document at `path`. A missing document starts as an empty
// object (its folder is created); an existing one that cannot be read or is
// not an object is refused, never overwritten, so nothing in it is lost. The
// new document is written atomically.
vesk::Status update_section_at(const std::filesystem::path& path, std::string_view name,
                               const nlohmann::ordered_json& value);

// Changes the member `name` as stored at the moment of writing: `change` is
// given it (null when missing) under the document's lock and answers the new
// value, or none to leave the document untouched, or an error that is
// returned as it is. A change made from a copy read earlier would put back
// what another writer stored since.
using SectionChange =
    std::function<vesk::Result<std::optional<nlohmann::ordered_json>>(const nlohmann::ordered_json& stored)>;
vesk::Status modify_section_at(const std::filesystem::path& path, std::string_view name, const SectionChange& change);

} // namespace settings_store
