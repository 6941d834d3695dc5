/*
 * Turns the Continuity switches and their audit list into JSON and back, and reads or changes them
 * inside settings.json. Both reading and changing go through stored_record, which takes null as
 * the default record and refuses a section that does not parse. A change runs inside the store's
 * modify callback: the stored section is parsed, handed to the caller's function, compared with
 * what it was and, when it differs, laid over the stored members. The capabilities table supplies
 * the JSON keys, and its order ties together the enum, the allowed array and the section's list
 * form.
 */
#include "panes/devices_sync/continuity.hpp"

#include <ctime>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "prefs/prefs.hpp"
#include "settings_store/settings_store.hpp"

namespace settings::panes::device_mesh {

using Json = nlohmann::ordered_json;

// Rows must stay in enum order: info_of indexes by the enum value, and the list form of the
// section maps value i to row i - 1. The second column is the stored key, so renaming one makes an
// earlier choice read as off and an audit entry with the old name unreadable.
const std::array<CapabilityInfo, capability_count> capabilities{{
    {ContinuityCapability::Clipboard, "clipboard", "Clipboard",
     "Share copied text and images with the current certified device."},
    {ContinuityCapability::Notifications, "notifications", "Notifications",
     "Mirror notification content and actions to the current device."},
    {ContinuityCapability::WifiSettings, "wifi_settings", "Wi-Fi & settings",
     "Offer saved network and compatible personal settings."},
    {ContinuityCapability::Media, "media", "Media", "Continue playback and expose media transport controls."},
    {ContinuityCapability::DisplayInput, "display_input", "Display & input",
     "Allow this device to extend a display or accept remote input."},
    {ContinuityCapability::FileTransfer, "file_transfer", "File transfer",
     "Accept explicit file sends between your certified devices."},
    {ContinuityCapability::RealtimeSessions, "realtime_sessions", "Realtime sessions",
     "Hand off active calls and other live app sessions."},
    {ContinuityCapability::TypedGamepad, "typed_gamepad", "Typed gamepad forwarding",
     "Forward typed gamepad events, never an untyped input stream."},
    {ContinuityCapability::AppContinuations, "app_continuations", "App continuations",
     "Offer app placement and bounded resume state to your certified devices."},
}};

const CapabilityInfo& info_of(ContinuityCapability capability)
{
    return capabilities[static_cast<std::size_t>(capability)];
}

// Matches the stored key exactly, letter case included. The callers treat an unknown name
// differently: continuity_from_json passes the member over, while an audit entry naming it is
// refused.
std::optional<ContinuityCapability> capability_named(std::string_view name)
{
    for (const auto& info : capabilities)
        if (info.name == name)
            return info.capability;
    return std::nullopt;
}

namespace {

std::string capability_names()
{
    std::string out;
    for (const auto& info : capabilities)
        out += (out.empty() ? "`" : ", `") + std::string(info.name) + "`";
    return out;
}

// Reads an entry as an object or as the list [time, capability, enabled]. The three lambdas serve
// both forms, so a value meets the same type check either way.
vesk::Result<AuditEntry> entry_from_json(const Json& value)
{
    AuditEntry entry;
    bool have_time = false;
    bool have_enabled = false;
    auto take_capability = [&](const Json& v) -> vesk::Status {
        // Null leaves the capability empty, which stands for the master switch.
        if (v.is_null())
            return {};
        if (!v.is_string())
            return vesk::fail("invalid type for `capability`, expected a string or null");
        entry.capability = capability_named(v.get<std::string>());
        if (!entry.capability)
            return vesk::fail(fmt::format("unknown variant `{}`, expected one of {}", v.get<std::string>(),
                                          capability_names()));
        return {};
    };
    auto take_time = [&](const Json& v) -> vesk::Status {
        // A negative or fractional number is refused here: 1765000000 passes, -1 and 1.5 do not.
        if (!v.is_number_unsigned())
            return vesk::fail("invalid type for `recorded_at_secs`, expected an unsigned integer");
        entry.recorded_at_secs = v.get<std::uint64_t>();
        have_time = true;
        return {};
    };
    auto take_enabled = [&](const Json& v) -> vesk::Status {
        if (!v.is_boolean())
            return vesk::fail("invalid type for `enabled`, expected a boolean");
        entry.enabled = v.get<bool>();
        have_enabled = true;
        return {};
    };
    if (value.is_array()) {
        if (value.size() != 3)
            return vesk::fail("an audit entry array holds exactly three values");
        VESK_TRY_VOID(take_time(value[0]));
        VESK_TRY_VOID(take_capability(value[1]));
        VESK_TRY_VOID(take_enabled(value[2]));
        return entry;
    }
    if (!value.is_object())
        return vesk::fail("an audit entry must be an object");
    for (const auto& [key, v] : value.items()) {
        if (key == "recorded_at_secs")
            VESK_TRY_VOID(take_time(v));
        else if (key == "capability")
            VESK_TRY_VOID(take_capability(v));
        else if (key == "enabled")
            VESK_TRY_VOID(take_enabled(v));
        // Any other member is another program's: it is kept, not read.
    }
    // Time and state are required, but a missing capability is accepted and reads like null, as
    // the master switch.
    if (!have_time)
        return vesk::fail("missing field `recorded_at_secs`");
    if (!have_enabled)
        return vesk::fail("missing field `enabled`");
    return entry;
}

vesk::Result<std::vector<AuditEntry>> audit_from_json(const Json& value)
{
    if (!value.is_array())
        return vesk::fail("invalid type for `audit`, expected a sequence");
    std::vector<AuditEntry> out;
    for (const auto& item : value)
        out.push_back(VESK_TRY(entry_from_json(item)));
    // Trimming follows parsing, so an unreadable entry refuses the whole list even if it is old
    // enough to be dropped. With 30 entries and a limit of 24, the first 6 go.
    if (out.size() > audit_limit)
        out.erase(out.begin(), out.end() - static_cast<std::ptrdiff_t>(audit_limit));
    return out;
}

vesk::Status flag_from_json(const Json& value, std::string_view key, bool& out)
{
    if (!value.is_boolean())
        return vesk::fail(fmt::format("invalid type for `{}`, expected a boolean", key));
    out = value.get<bool>();
    return {};
}

} // namespace

// Every switch is written, also those that are off, and ordered_json keeps the order of insertion,
// so the keys come out as enabled, the capabilities in table order, then audit.
Json continuity_to_json(const ContinuityPrivacy& record)
{
    Json out = Json::object();
    out["enabled"] = record.enabled;
    for (const auto& info : capabilities)
        out[std::string(info.name)] = record.allows(info.capability);
    Json audit = Json::array();
    for (const auto& entry : record.audit) {
        Json item = Json::object();
        item["recorded_at_secs"] = entry.recorded_at_secs;
        item["capability"] = entry.capability ? Json(std::string(info_of(*entry.capability).name)) : Json(nullptr);
        item["enabled"] = entry.enabled;
        audit.push_back(std::move(item));
    }
    out["audit"] = std::move(audit);
    return out;
}

vesk::Result<ContinuityPrivacy> continuity_from_json(const Json& value)
{
    ContinuityPrivacy out;
    if (value.is_array()) {
        // Eleven values are the master switch at 0, the nine capabilities at 1 to 9 and the audit
        // at 10. A shorter list is accepted and leaves the rest at their defaults.
        if (value.size() > capability_count + 2)
            return vesk::fail("the continuity section holds at most eleven values");
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (i == 0)
                VESK_TRY_VOID(flag_from_json(value[i], "enabled", out.enabled));
            else if (i <= capability_count)
                VESK_TRY_VOID(flag_from_json(value[i], capabilities[i - 1].name, out.allowed[i - 1]));
            else
                out.audit = VESK_TRY(audit_from_json(value[i]));
        }
        return out;
    }
    if (!value.is_object())
        return vesk::fail("the continuity section must be an object");
    for (const auto& [key, v] : value.items()) {
        if (key == "enabled") {
            VESK_TRY_VOID(flag_from_json(v, key, out.enabled));
        } else if (key == "audit") {
            out.audit = VESK_TRY(audit_from_json(v));
        } else if (auto capability = capability_named(key)) {
            // The slot comes from the enum value, so the members may stand in any order.
            VESK_TRY_VOID(flag_from_json(v, key, out.allowed[static_cast<std::size_t>(*capability)]));
        }
        // Any other member is another program's: it is kept, not read.
    }
    return out;
}

namespace {

std::optional<std::filesystem::path> document_path(const std::optional<std::filesystem::path>& settings_path)
{
    return settings_path ? settings_path : settings_store::settings_path();
}

// The stored section as a record; null is nothing stored.
vesk::Result<ContinuityPrivacy> stored_record(const Json& section)
{
    if (section.is_null())
        return ContinuityPrivacy{};
    auto record = continuity_from_json(section);
    if (!record)
        return vesk::fail(fmt::format("settings.json holds \u201ccontinuity\u201d as a value Settings cannot read ({}); it "
                                      "was left as it is",
                                      record.error().text));
    return record;
}

// The audit as written: an entry that was stored already keeps the stored
// object, with the members of other programs it holds; the entries are
// matched in order, as the record keeps the stored ones first.
Json audit_kept_as_stored(const Json& audit, const Json& stored)
{
    const auto listed = stored.is_object() ? stored.find("audit") : stored.end();
    if (!stored.is_object() || listed == stored.end() || !listed->is_array())
        return audit;
    Json out = Json::array();
    // The search only moves forward from here, so two equal entries pair with two different stored
    // objects instead of both taking the first.
    auto next = listed->begin();
    for (const auto& entry : audit) {
        const auto ours = entry_from_json(entry);
        auto found = next;
        // Entries are compared as parsed records, so extra members or the list form do not prevent
        // a match. With A, B stored and B, C to write, B skips A and takes its stored object; C
        // finds none and is written new, leaving the position after B.
        while (found != listed->end() && !(ours && entry_from_json(*found) && *entry_from_json(*found) == *ours))
            ++found;
        if (found == listed->end()) {
            out.push_back(entry);
            continue;
        }
        next = std::next(found);
        // A stored entry in list form has no named members to keep, so it is rewritten as an
        // object.
        if (!found->is_object()) {
            out.push_back(entry);
            continue;
        }
        Json kept = *found;
        // Our members are laid over the stored object, leaving its other members in place.
        for (const auto& [name, value] : entry.items())
            kept[name] = value;
        out.push_back(std::move(kept));
    }
    return out;
}

} // namespace

vesk::Result<ContinuityPrivacy> read_continuity(const std::optional<std::filesystem::path>& settings_path)
{
    const auto path = document_path(settings_path);
    // The window's own settings.json: its last reading, never the file
    // itself on the interface thread.
    if (path && path == prefs::settings_path()) {
        if (auto unread = prefs::document_unread_in_force())
            return vesk::fail(*unread);
        const auto text = prefs::member_in_force("continuity");
        // No stored text becomes null and so the default record. Text that does not parse becomes
        // a discarded value, which is neither null, list nor object, and is refused as unreadable.
        return stored_record(text ? Json::parse(*text, nullptr, false) : Json());
    }
    std::error_code ec;
    // Only a file known to be absent gives the default. When the existence check itself fails,
    // load_at is left to answer, so the trouble is not mistaken for an empty record.
    if (!path || (!std::filesystem::exists(*path, ec) && !ec))
        return ContinuityPrivacy{};
    auto document = VESK_TRY(settings_store::load_at(*path));
    if (!document.is_object())
        return vesk::fail("settings.json does not hold a JSON object");
    auto section = document.find("continuity");
    return stored_record(section == document.end() ? Json() : *section);
}

vesk::Result<ContinuityPrivacy> change_continuity(const std::optional<std::filesystem::path>& settings_path,
                                                  const ContinuityChange& change)
{
    const auto path = document_path(settings_path);
    if (!path)
        return vesk::fail("no config dir");
    // Filled inside the callback and returned after it, so the caller gets the record as changed
    // from the stored one, not from an earlier reading.
    ContinuityPrivacy now;
    VESK_TRY_VOID(settings_store::modify_section_at(
        *path, "continuity", [&](const Json& stored) -> vesk::Result<std::optional<Json>> {
            now = VESK_TRY(stored_record(stored));
            const ContinuityPrivacy before = now;
            change(now);
            // An empty optional means there is nothing to write. Records are compared, not JSON,
            // so a section in list form or with an overlong audit stays as stored until a switch
            // or entry really changes.
            if (now == before)
                return std::optional<Json>();
            // The older list form is all ours: it is written as an object.
            Json merged = stored.is_object() ? stored : Json::object();
            Json ours = continuity_to_json(now);
            // The audit is matched against the stored list before the merge, because the loop
            // below replaces the whole audit member and would drop what other programs keep in its
            // entries.
            ours["audit"] = audit_kept_as_stored(ours["audit"], stored);
            for (const auto& [name, value] : ours.items())
                merged[name] = value;
            return std::optional<Json>(std::move(merged));
        }));
    return now;
}

void push_audit_entry(std::vector<AuditEntry>& audit, std::optional<ContinuityCapability> capability, bool enabled,
                      std::uint64_t now_secs)
{
    audit.push_back(AuditEntry{now_secs, capability, enabled});
    // A full list of 24 becomes 25 with the new entry, and the oldest one at the front is erased.
    if (audit.size() > audit_limit)
        audit.erase(audit.begin(), audit.end() - static_cast<std::ptrdiff_t>(audit_limit));
}

std::string audit_entry_text(const AuditEntry& entry)
{
    std::string_view what = entry.capability ? info_of(*entry.capability).label : std::string_view("All Continuity");
    // The moment as a person reads it, in the local time zone.
    const auto when = static_cast<std::time_t>(entry.recorded_at_secs);
    std::tm local{};
    // The raw seconds are the fallback text, kept when localtime_r cannot represent the moment.
    // The day is printed from tm_mday, so the sixth reads as 6 and not 06.
    std::string moment = std::to_string(entry.recorded_at_secs);
    if (localtime_r(&when, &local) != nullptr)
        moment = fmt::format("{} {:%b %Y, %H:%M}", local.tm_mday, local);
    return fmt::format("{} {} \u00b7 local record {}", what, entry.enabled ? "allowed" : "stopped", moment);
}

} // namespace settings::panes::device_mesh
