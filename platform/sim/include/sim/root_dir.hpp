#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "base/result.hpp"
#include "base/unique_fd.hpp"

// The simulated machine's system root as a folder that is written, made and
// emptied only beneath itself: every system path is resolved from the
// root's own descriptor and a link on the way that leads out of it (an
// absolute link, or ".." past the root) is refused, so a link planted in the
// root cannot redirect a write or a removal to a real file.
namespace sim {

class RootDir {
public:
    // Opens `root`, making it (0700) when it is missing. A root that is not
    // a folder is refused.
    static vesk::Result<RootDir> open(const std::filesystem::path& root);

    const std::filesystem::path& path() const { return path_; }

    // Replaces the file atomically (temporary file, sync, rename) with
    // exactly `mode`, making missing parent folders (0700).
    vesk::Status write_file(std::string_view system_path, std::string_view bytes, mode_t mode);
    // The file's content when it is a regular file of at most `limit` bytes.
    vesk::Result<std::string> read_file(std::string_view system_path, std::size_t limit) const;
    // Makes the path a symbolic link to `target`, replacing what was there.
    vesk::Status make_link(std::string_view system_path, const std::filesystem::path& target);
    // The target of the link at the path, none when it is not a link.
    std::optional<std::filesystem::path> link_target(std::string_view system_path) const;
    // Makes the folder (and its missing parents); a folder that is there
    // keeps its mode.
    vesk::Status make_folder(std::string_view system_path, mode_t mode);
    // Removes the path and, for a folder, everything in it, never following
    // a link. A missing path is no error.
    vesk::Status remove_all(std::string_view system_path);
    // Whether something (a link counts as itself) is at the path.
    bool exists(std::string_view system_path) const;
    // Sets the file's modification time to now.
    vesk::Status touch(std::string_view system_path);

private:
    RootDir(std::filesystem::path path, vesk::UniqueFd fd) : path_(std::move(path)), fd_(std::move(fd)) {}

    // The parent folder of a system path, opened beneath the root (made
    // first when `create`), and the last name.
    struct Parent {
        vesk::UniqueFd fd;
        std::string name;
    };
    vesk::Result<Parent> parent_of(std::string_view system_path, bool create) const;

    std::filesystem::path path_;
    vesk::UniqueFd fd_;
};

} // namespace sim
