#pragma once

// The sentences that say a service could not be reached, made here from the
// kind of failure and nowhere else: a service that is not on the device is
// "unavailable", one that is there and silent "did not answer in time", and
// a message bus that is down is said as such. Callers never guess the kind
// from their own words.

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace vesk {

// How a person names a service in those sentences.
struct ServiceNames {
    // What the device does without it, as in "Bluetooth is unavailable on
    // this device".
    std::string_view offering;
    // The service itself, as in "The Bluetooth service did not answer in
    // time".
    std::string_view service;
};

// The services of the device, named once.
namespace services {
inline constexpr ServiceNames bluetooth{"Bluetooth", "Bluetooth"};
inline constexpr ServiceNames networking{"Networking", "network"};
inline constexpr ServiceNames mobile_broadband{"Mobile broadband", "mobile broadband"};
inline constexpr ServiceNames power_profiles{"Power profile control", "power profile"};
inline constexpr ServiceNames battery{"Battery information", "battery"};
inline constexpr ServiceNames time{"The time service", "time"};
inline constexpr ServiceNames firmware{"Firmware updating", "firmware update"};
inline constexpr ServiceNames accounts{"Account management", "accounts"};
inline constexpr ServiceNames light_sensor{"The light sensor", "light sensor"};
inline constexpr ServiceNames brightness{"Brightness control", "brightness control"};
inline constexpr ServiceNames printing{"Printing", "printing"};
inline constexpr ServiceNames sound{"Sound", "sound"};
inline constexpr ServiceNames sync_storage{"Sync storage", "sync storage"};
inline constexpr ServiceNames local_models{"Running local models", "local model"};
inline constexpr ServiceNames desktop_tools{"Opening system tools", "desktop tools"};
} // namespace services

// What every call says while the system's message bus does not answer: no
// service was asked, so none is called absent or silent.
inline constexpr std::string_view bus_down_text = "The system's message bus is not answering";

// The sentence for a service that could not be reached in the way `kind`
// says: "Printing is unavailable on this device", "The printing service did
// not answer in time", or `bus_down_text`. Any other kind is a caller's
// fault and ends the program: its sentence is the service's own.
std::string unreachable_text(const ServiceNames& names, ErrorKind kind);

// The error of that kind with its sentence.
Error unreachable_error(const ServiceNames& names, ErrorKind kind);

// What a person reads of a failure to do `doing` ("The printers could not
// be read"): a failure of a known kind (a service that could not be reached,
// or that refused the user's rights) is a whole sentence and stands alone;
// any other failure follows `doing` as its reason.
std::string failure_sentence(std::string_view doing, const Error& error);

} // namespace vesk
