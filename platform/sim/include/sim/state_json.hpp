#pragma once

// Helpers for the service implementations that read and change the machine
// state. Included only from .cpp files: it pulls in the JSON library.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.hpp"
#include "sim/machine.hpp"

namespace sim {

// The first element of `array` whose `field` holds the text `value`.
Json* find_by(Json& array, std::string_view field, std::string_view value);
const Json* find_by(const Json& array, std::string_view field, std::string_view value);
// The same for a numeric field.
Json* find_by_number(Json& array, std::string_view field, std::uint64_t value);
const Json* find_by_number(const Json& array, std::string_view field, std::uint64_t value);

// The object or array at `key` of `parent`, or the error `missing` when the
// machine has none (an adapter, sensor or service that is absent).
vesk::Result<const Json*> member(const Json& parent, std::string_view key, std::string_view missing);
vesk::Result<Json*> member(Json& parent, std::string_view key, std::string_view missing);
// The same one level down: `key` of the member `section` of `parent` (the
// "backlight" of the "display"), with the one error for either missing.
vesk::Result<const Json*> member(const Json& parent, std::string_view section, std::string_view key,
                                 std::string_view missing);
vesk::Result<Json*> member(Json& parent, std::string_view section, std::string_view key, std::string_view missing);

// The array at `key` of `parent`: an empty one when absent (const), or
// created when absent (mutable). Creating a key moves the other members of
// `parent` (its objects keep their keys in a vector): take no reference to a
// member of `parent` across a call that may add a key; look up read-only
// through std::as_const instead.
const Json& list_at(const Json& parent, std::string_view key);
Json& list_at(Json& parent, std::string_view key);
// The texts of the array at `key` of `parent`; items of other types are
// skipped, and an absent array gives none.
std::vector<std::string> texts_at(const Json& parent, std::string_view key);

// Typed reads of optional members; wrong types count as absent.
std::string text(const Json& object, std::string_view key, std::string_view fallback = {});
std::optional<std::string> optional_text(const Json& object, std::string_view key);
bool flag(const Json& object, std::string_view key, bool fallback = false);
std::optional<std::int64_t> optional_int(const Json& object, std::string_view key);
std::optional<double> optional_number(const Json& object, std::string_view key);
double number(const Json& object, std::string_view key, double fallback = 0.0);

// Secrets the machine checks are kept as salted SHA-256 digests
// ("sha256:<salt hex>:<digest hex>"); a plain text value is accepted too so
// a hand-written state file stays usable, and is replaced by a digest the
// first time the machine writes that secret.
bool secret_matches(const Json& stored, std::string_view candidate);
std::string secret_digest(std::string_view secret);

} // namespace sim
