#pragma once

// The files other programs read, as a sweep meets them: a JSON file, or a
// TOML file read as the JSON document of its tables; and the members
// another program might add to each of their objects.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace settings::testing {

// Whether the file is kept as TOML, by its name.
bool is_toml(const std::filesystem::path& file);

// The stored text as a document: JSON as it is, TOML as its tables. None
// when it does not read as one (or is no object or list).
std::optional<nlohmann::ordered_json> document_of(const std::filesystem::path& file, const std::string& text);

// The stored text with a member of another program added to every object
// (every table of a TOML file), each named `prefix` and a number of its
// own, written in the file's own format. None when it does not read.
std::optional<std::string> with_members_planted(const std::filesystem::path& file, const std::string& text,
                                                std::string_view prefix);

} // namespace settings::testing
