#pragma once

// The desktop's Wi-Fi continuity service, as this device runs it: it keeps
// the Wi-Fi passwords sealed for the user's certified devices, hands one back
// when this device joins a network they know, and seals a saved profile for
// them. Before it shares or seals anything it reads the user's Continuity
// opt-in (the "continuity" section of the preference document: "enabled"
// and "wifi_settings"), afresh for every request, and refuses while either
// is off.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/result.hpp"
#include "base/secret_string.hpp"

namespace vesk_ui::collaboration {

// Security mode of a shareable network: 0 WPA personal, 1 WPA3 personal.
struct LookUp {
    std::string ssid;
    std::uint8_t mode = 0;
};
struct Seal {
    std::string ssid;
    vesk::SecretString password;
    std::uint8_t mode = 0;
};
struct ShareProfile {
    std::string uuid;
};
using Request = std::variant<LookUp, Seal, ShareProfile>;

struct SealedPassword {
    vesk::SecretString password;
};
struct NoSealedPassword {};
struct Sealed {
    std::string text;
};
struct Refused {
    std::string reason;
};
using Reply = std::variant<SealedPassword, NoSealedPassword, Sealed, Refused>;

// One request, one reply or an error text. Safe to call from several
// threads at once.
using WifiContinuityCommand = std::function<vesk::Result<Reply>(const Request&)>;

// The name of a saved Wi-Fi profile by its UUID; none when there is no such
// Wi-Fi profile.
using ProfileNames = std::function<std::optional<std::string>(std::string_view uuid)>;

inline constexpr std::string_view opt_in_refusal = "Wi-Fi sharing is off in Continuity settings";

// The service over its sealed store in `store_dir` (enciphered at rest,
// owner-only) and the opt-in in the preference document at `settings_path`
// (none: the desktop's own document).
WifiContinuityCommand wifi_continuity_command(std::filesystem::path store_dir, ProfileNames profile_names,
                                              std::optional<std::filesystem::path> settings_path = std::nullopt);

// The service in the desktop's configuration root ("continuity" under it);
// every request fails with a clear sentence when no home is known.
WifiContinuityCommand wifi_continuity_command(ProfileNames profile_names);

} // namespace vesk_ui::collaboration
