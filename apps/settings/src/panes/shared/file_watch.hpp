#pragma once

// Follows files that other programs change while a page is open: the kernel
// tells a thread of the watch's own when a file is written, moved in or
// removed (an atomic replace is a move), and the watch
// calls `changed` there. It never polls: a page with nothing changing gets
// no wake-up. The page reads the file again beside the interface thread.

#include <filesystem>
#include <functional>
#include <map>
#include <thread>
#include <vector>

#include "base/unique_fd.hpp"

namespace settings::panes {

class FileWatch {
public:
    // A file whose folder does not exist yet is followed from the nearest
    // folder above it, until its own comes. The kernel's watches stand when
    // this returns, so a reading taken after it misses no change.
    FileWatch(std::vector<std::filesystem::path> files, std::function<void()> changed);
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    // Whether the watch runs.
    bool following() const { return following_; }

private:
    // Sets a watch on the folder of each file (or the nearest above it).
    void arm();
    void run();

    vesk::UniqueFd events_;
    vesk::UniqueFd stop_;
    std::function<void()> changed_;
    std::vector<std::filesystem::path> files_;
    // Which folder each watch is on; the thread's alone once it runs.
    std::map<int, std::filesystem::path> watched_;
    bool following_ = false;
    std::jthread thread_;
};

} // namespace settings::panes
