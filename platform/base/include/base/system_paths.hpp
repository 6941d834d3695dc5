#pragma once

#include <filesystem>
#include <string_view>

namespace vesk {

// The root under which fixed system paths ("/etc/os-release", "/proc/…",
// "/sys/…") are read. It is "/" on a real machine; tests and the simulated
// machine point it at a fixture tree.
class SystemPaths {
public:
    SystemPaths() : root_("/") {}
    explicit SystemPaths(std::filesystem::path root) : root_(std::move(root)) {}

    // The root named by VESK_SYSTEM_ROOT when set, otherwise "/".
    static SystemPaths from_environment();

    // Maps an absolute system path under the root. A path that is not
    // absolute is taken as relative to the root as well.
    std::filesystem::path resolve(std::string_view system_path) const;

    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
};

} // namespace vesk
