#pragma once

// This device's Continuity switches and their short local audit list: the
// "continuity" section of the preference document. They are local choices,
// never copied by settings sync.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.hpp"

namespace settings::panes::device_mesh {

enum class ContinuityCapability : std::uint8_t {
    Clipboard,
    Notifications,
    WifiSettings,
    Media,
    DisplayInput,
    FileTransfer,
    RealtimeSessions,
    TypedGamepad,
    AppContinuations,
};

inline constexpr std::size_t capability_count = 9;

struct CapabilityInfo {
    ContinuityCapability capability;
    std::string_view name;
    std::string_view label;
    std::string_view description;
};

// In row order, which is also the order of the section's keys.
extern const std::array<CapabilityInfo, capability_count> capabilities;

const CapabilityInfo& info_of(ContinuityCapability capability);
std::optional<ContinuityCapability> capability_named(std::string_view name);

struct AuditEntry {
    std::uint64_t recorded_at_secs = 0;
    std::optional<ContinuityCapability> capability; // none: the master switch
    bool enabled = false;
    friend bool operator==(const AuditEntry&, const AuditEntry&) = default;
};

inline constexpr std::size_t audit_limit = 24;

struct ContinuityPrivacy {
    bool enabled = false;
    std::array<bool, capability_count> allowed{};
    std::vector<AuditEntry> audit; // oldest first

    bool allows(ContinuityCapability capability) const { return allowed[static_cast<std::size_t>(capability)]; }
    void set(ContinuityCapability capability, bool value) { allowed[static_cast<std::size_t>(capability)] = value; }
    friend bool operator==(const ContinuityPrivacy&, const ContinuityPrivacy&) = default;
};

// The section's JSON form, keys in the fixed order.
nlohmann::ordered_json continuity_to_json(const ContinuityPrivacy& record);
// Reads a stored section (an object, or an array of its values in key
// order). A key of ours that is missing reads as its default; a key of
// another program is passed over (writes keep it); a value of ours of
// another type or an unknown capability makes the section unreadable. A
// list longer than the limit keeps its newest entries.
vesk::Result<ContinuityPrivacy> continuity_from_json(const nlohmann::ordered_json& value);

// The record stored in the document at `settings_path` (none: the settings
// store's own); the default when nothing is stored, an error naming
// settings.json when the document or the section does not read.
vesk::Result<ContinuityPrivacy> read_continuity(const std::optional<std::filesystem::path>& settings_path);

// Changes the record as it is stored at the moment of writing, under the
// settings store's lock: `change` is given the stored record, and what it
// made of it is merged into the section member by member, so a member of
// another program (in the section or beside it) is kept in its place. A
// section that does not read is refused, never written over. Answers the
// record as stored now; the error is a sentence naming settings.json.
using ContinuityChange = std::function<void(ContinuityPrivacy&)>;
vesk::Result<ContinuityPrivacy> change_continuity(const std::optional<std::filesystem::path>& settings_path,
                                                  const ContinuityChange& change);

// Appends the entry and drops the oldest beyond the limit.
void push_audit_entry(std::vector<AuditEntry>& audit, std::optional<ContinuityCapability> capability, bool enabled,
                      std::uint64_t now_secs);

// "Clipboard allowed · local record 1765000000".
std::string audit_entry_text(const AuditEntry& entry);

} // namespace settings::panes::device_mesh
