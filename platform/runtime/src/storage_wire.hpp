#pragma once

#include <nlohmann/json.hpp>

#include "runtime/storage.hpp"

// Decoding of the storage wire format; strict about types so a damaged
// message is an error, never a wrong number.
namespace runtime_fs::storage::wire {

using Json = nlohmann::ordered_json;

vesk::Result<Json> parse(std::string_view line);
vesk::Result<SyncSnapshot> decode_snapshot(const Json& json);
vesk::Result<EvictionReport> decode_report(const Json& json);
vesk::Result<std::vector<EvictionSelection>> decode_selections(const Json& json);

} // namespace runtime_fs::storage::wire
