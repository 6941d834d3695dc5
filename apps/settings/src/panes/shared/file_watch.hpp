#pragma once

// Follows files that other programs change while a page is open: the kernel
// tells a thread of the watch's own when a file is written, moved in or
// removed (an atomic replace is a move), and the watch
// calls `changed` there. It never polls: a page with nothing changing gets
// no wake-up. The page reads the file again beside the interface thread.

#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "base/unique_fd.hpp"

namespace settings::panes {

class FileWatch {
public:
    // A file whose folder does not exist yet is followed from the nearest
    // folder above it, until its own comes.
    FileWatch(std::vector<std::filesystem::path> files, std::function<void()> changed);
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    // Whether the watch runs.
    bool following() const { return following_; }

private:
    void run(const std::vector<std::filesystem::path>& files);

    vesk::UniqueFd events_;
    vesk::UniqueFd stop_;
    std::function<void()> changed_;
    bool following_ = false;
    std::jthread thread_;
};

} // namespace settings::panes
