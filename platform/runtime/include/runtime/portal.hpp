#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The desktop portals this program asks for a file and for opening an
// address. There is no portal service on this system, so both work over
// something real and harmless:
// - FileChooser answers the file named by VESK_PORTAL_CHOOSE (it must exist
//   as a regular file), or fails with "no file chooser is available";
// - OpenUri hands http and https addresses to "xdg-open" (no shell, the
//   address as one argument, ten seconds at most) and refuses anything else.
namespace runtime_portal_xdg {

struct PortalError {
    std::string text;
    const std::string& display() const { return text; }
    friend bool operator==(const PortalError&, const PortalError&) = default;
};

template <typename T>
using PortalResult = std::expected<T, PortalError>;

class FileChooser {
public:
    static PortalResult<std::vector<std::filesystem::path>> open(std::string_view title);
};

class OpenUri {
public:
    static PortalResult<void> open(std::string_view uri);
};

} // namespace runtime_portal_xdg
