#pragma once

// The files the window shows that other programs change too, each watched
// once for the whole window: another program's change wakes the window's
// loop, whose next synchronisation reads the file again beside the
// interface thread and hands the new reading to every open page that shows
// it. Nothing polls: a window at rest with no file changing is never woken.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace settings::panes {
class FileWatch;
}

namespace settings {

class FollowedFiles {
public:
    FollowedFiles();
    ~FollowedFiles();
    FollowedFiles(const FollowedFiles&) = delete;
    FollowedFiles& operator=(const FollowedFiles&) = delete;

    // Watches `file` from now on; a file watched already keeps its one
    // watch.
    void follow(const std::filesystem::path& file);
    // The loop's wake, called from the watches' threads after each change.
    void set_wake(std::function<void()> wake);
    // How many changes of `file` were seen since it was first followed.
    std::uint64_t changes(const std::filesystem::path& file) const;

private:
    // What the watches' threads share with the interface thread.
    struct Seen {
        mutable std::mutex mutex;
        std::function<void()> wake;
        std::map<std::filesystem::path, std::uint64_t> changes;
    };
    std::shared_ptr<Seen> seen_;
    std::map<std::filesystem::path, std::unique_ptr<panes::FileWatch>> watches_;
};

} // namespace settings
