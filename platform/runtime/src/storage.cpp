/*
 * Translates storage messages between structs and JSON, one object per line, and carries out the
 * client's half of an exchange. StorageClient encodes a request, round_trip sends it and unwraps
 * the answer, and a decoder turns the body into a struct. The service's half uses the same wire
 * functions in the other direction, so a field name changed in an encoder must change in its
 * decoder too. Decoders stop at the first field that is absent or of the wrong type.
 */
#include "runtime/storage.hpp"

#include "storage_wire.hpp"

#include <fmt/format.h>

namespace runtime_fs::storage {

namespace wire {

namespace {

// Takes only numbers the parser stored as unsigned: 5 passes, while -1, 5.0 and "5" are errors.
// Without the check, get would convert a negative or fractional number silently.
vesk::Result<std::uint64_t> count(const Json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end())
        return vesk::fail(fmt::format("storage message: missing field `{}`", key));
    if (!it->is_number_unsigned())
        return vesk::fail(fmt::format("storage message: field `{}` must be an unsigned integer", key));
    return it->get<std::uint64_t>();
}

// Returns a pointer into the given object rather than a copy, so the object must outlive its use.
// An empty list is valid.
vesk::Result<const Json*> list(const Json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end() || !it->is_array())
        return vesk::fail(fmt::format("storage message: field `{}` must be a list", key));
    return &*it;
}

vesk::Result<std::string> text(const Json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return vesk::fail(fmt::format("storage message: field `{}` must be a string", key));
    return it->get<std::string>();
}

vesk::Status object_check(const Json& json, const char* what)
{
    if (!json.is_object())
        return vesk::fail(fmt::format("storage message: {} must be an object", what));
    return {};
}

} // namespace

// The parser throws on bad input; the catch turns that into an error result, so callers handle a
// broken line like any other failure.
vesk::Result<Json> parse(std::string_view line)
{
    try {
        return Json::parse(line);
    } catch (const std::exception& e) {
        return vesk::fail(fmt::format("storage message is not valid JSON: {}", e.what()));
    }
}

vesk::Result<SyncSnapshot> decode_snapshot(const Json& json)
{
    VESK_TRY_VOID(object_check(json, "a snapshot"));
    SyncSnapshot snapshot;
    for (const Json& item : *VESK_TRY(list(json, "items"))) {
        VESK_TRY_VOID(object_check(item, "an item"));
        snapshot.items.push_back({VESK_TRY(text(item, "name")), VESK_TRY(count(item, "reclaimable"))});
    }
    for (const Json& usage : *VESK_TRY(list(json, "usage"))) {
        VESK_TRY_VOID(object_check(usage, "a usage record"));
        snapshot.usage.push_back({VESK_TRY(count(usage, "synced")), VESK_TRY(count(usage, "local")),
            VESK_TRY(count(usage, "remote_only")), VESK_TRY(count(usage, "safe_to_free"))});
    }
    // There is no default: an absent online, or a 0 or 1 in its place, refuses the whole snapshot.
    auto online = json.find("online");
    if (online == json.end() || !online->is_boolean())
        return vesk::fail("storage message: field `online` must be true or false");
    snapshot.online = online->get<bool>();
    return snapshot;
}

vesk::Result<EvictionReport> decode_report(const Json& json)
{
    VESK_TRY_VOID(object_check(json, "a report"));
    return EvictionReport{VESK_TRY(count(json, "queued")), VESK_TRY(count(json, "freed_files")),
        VESK_TRY(count(json, "freed_bytes"))};
}

vesk::Result<std::vector<EvictionSelection>> decode_selections(const Json& json)
{
    std::vector<EvictionSelection> selections;
    for (const Json& item : *VESK_TRY(list(json, "selections"))) {
        VESK_TRY_VOID(object_check(item, "a selection"));
        selections.push_back({VESK_TRY(text(item, "name"))});
    }
    return selections;
}

std::string encode_snapshot_request()
{
    // The nested braces make a pair whose first part is a string, which the JSON library reads as
    // an object: {"request":"snapshot"}. The newline ends the message for read_line.
    return Json{{"request", "snapshot"}}.dump() + "\n";
}

// Two names a and b give {"request":"evict","selections":[{"name":"a"},{"name":"b"}]} and a
// newline.
std::string encode_evict_request(const std::vector<EvictionSelection>& selections)
{
    Json list = Json::array();
    for (const auto& s : selections)
        list.push_back(Json{{"name", s.name}});
    Json request = Json::object();
    request["request"] = "evict";
    request["selections"] = std::move(list);
    return request.dump() + "\n";
}

std::string encode_snapshot(const SyncSnapshot& snapshot)
{
    Json items = Json::array();
    for (const auto& item : snapshot.items) {
        Json entry = Json::object();
        entry["name"] = item.name;
        entry["reclaimable"] = item.reclaimable;
        items.push_back(std::move(entry));
    }
    Json usage = Json::array();
    for (const auto& u : snapshot.usage) {
        Json entry = Json::object();
        entry["synced"] = u.synced;
        entry["local"] = u.local;
        entry["remote_only"] = u.remote_only;
        entry["safe_to_free"] = u.safe_to_free;
        usage.push_back(std::move(entry));
    }
    Json body = Json::object();
    body["items"] = std::move(items);
    body["usage"] = std::move(usage);
    body["online"] = snapshot.online;
    // The body sits under ok, the key round_trip looks for. Indent -1 keeps the dump on one line,
    // and a newline inside a name is written as an escape, so the only raw newline is the final
    // one.
    Json answer = Json::object();
    answer["ok"] = std::move(body);
    // Names come from the user's files: invalid UTF-8 is replaced, not fatal.
    return answer.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::string encode_report(const EvictionReport& report)
{
    Json body = Json::object();
    body["queued"] = report.queued;
    body["freed_files"] = report.freed_files;
    body["freed_bytes"] = report.freed_bytes;
    Json answer = Json::object();
    answer["ok"] = std::move(body);
    return answer.dump() + "\n";
}

std::string encode_error(std::string_view text)
{
    Json answer = Json::object();
    answer["error"] = std::string(text);
    return answer.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

} // namespace wire

namespace {

// Sends one request and unwraps the "ok" part of the answer.
vesk::Result<wire::Json> round_trip(UnixStream& stream, const std::string& request)
{
    VESK_TRY_VOID(stream.write_all(request));
    auto line = VESK_TRY(stream.read_line(max_message_size));
    auto answer = VESK_TRY(wire::parse(line));
    if (answer.is_object()) {
        // An error wins when both keys are present. An error that is not a string is passed over,
        // and without an ok the answer counts as unusable.
        if (auto error = answer.find("error"); error != answer.end() && error->is_string())
            return vesk::fail(error->get<std::string>());
        if (auto ok = answer.find("ok"); ok != answer.end())
            return *ok;
    }
    return vesk::fail("the storage service answered something that is neither a result nor an error");
}

} // namespace

std::filesystem::path socket_path(const vesk::SystemPaths& paths)
{
    return paths.resolve("/run/vesk/fs-storage.sock");
}

vesk::Result<SyncSnapshot> StorageClient::snapshot()
{
    // A refusal by the service ends the call here as an error with the service's own text, so the
    // decoder sees just the part under ok.
    auto body = VESK_TRY(round_trip(stream_, wire::encode_snapshot_request()));
    return wire::decode_snapshot(body);
}

vesk::Result<EvictionReport> StorageClient::evict(const std::vector<EvictionSelection>& selections)
{
    auto body = VESK_TRY(round_trip(stream_, wire::encode_evict_request(selections)));
    return wire::decode_report(body);
}

} // namespace runtime_fs::storage
