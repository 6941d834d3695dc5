#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "base/result.hpp"
#include "sim/machine.hpp"
#include "sim/root_dir.hpp"

namespace sim {

// Writes files and links under a system root, each only when it differs
// from what is there.
// Every path stays beneath the root (see RootDir).
class RootWriter {
public:
    explicit RootWriter(RootDir root) : root_(std::move(root)) {}

    vesk::Status file(std::string_view system_path, std::string_view bytes, mode_t mode);
    vesk::Status link(std::string_view system_path, const std::filesystem::path& target);
    vesk::Status remove(std::string_view system_path);
    vesk::Status directory(std::string_view system_path, mode_t mode);
    RootDir& root() { return root_; }

private:
    RootDir root_;
};

// The device-mesh files: relay configuration, identity root, home peers,
// relay metrics.
vesk::Status write_mesh_files(const Json& state, RootWriter& out);
// The identity root the machine's device-mesh files live in (a system
// path), when the state names a usable one.
std::optional<std::string> identity_root_of(const Json& state);
// Desktop entries and MIME types of the installed graphical applications.
vesk::Status write_app_files(const Json& state, RootWriter& out);

} // namespace sim
