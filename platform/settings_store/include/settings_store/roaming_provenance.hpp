#pragma once

#include <cstdint>
#include <expected>
#include <string_view>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"

// Which device's revision won each roaming decision: personal settings and
// Wi-Fi profile metadata that follow the user between certified devices. The
// roaming service writes the file; Settings only reads it.
namespace settings_store::roaming_provenance {

// "roaming-provenance.json" in the configuration root.
std::optional<std::filesystem::path> path();

struct Source {
    std::string device_label;
    std::uint64_t revision = 0;

    friend bool operator==(const Source&, const Source&) = default;
};

struct SettingDecision {
    std::string name;
    Source source;
    std::vector<Source> differing; // sources whose value lost

    friend bool operator==(const SettingDecision&, const SettingDecision&) = default;
};

struct WifiProfileDecision {
    std::string name;
    std::string security; // the profile's security kind, e.g. "WPA2 Personal"
    Source source;
    std::vector<Source> differing;

    friend bool operator==(const WifiProfileDecision&, const WifiProfileDecision&) = default;
};

struct ProvenanceError {
    std::string text;
    const std::string& display() const { return text; }
};

struct RoamingProvenance {
    std::vector<SettingDecision> settings;
    std::vector<WifiProfileDecision> wifi_profiles;

    bool holds_no_entries() const { return settings.empty() && wifi_profiles.empty(); }

    // Reads the file. Its form:
    //   {"settings": [{"name", "source": {"device_label", "revision"}, "differing": [source…]}],
    //    "wifi_profiles": [{"name", "security", "source", "differing"}]}
    // Unknown keys are ignored; a repeated key, a wrong type or a missing
    // name or source refuses the file.
    static std::expected<RoamingProvenance, ProvenanceError> load_at(const std::filesystem::path& file);
    static std::expected<RoamingProvenance, ProvenanceError> parse(std::string_view text);

    friend bool operator==(const RoamingProvenance&, const RoamingProvenance&) = default;
};

} // namespace settings_store::roaming_provenance
