/*
 * Turns inotify events on the folders of a list of files into calls of one callback, made on a
 * thread the object owns. The constructor sets the folder watches and then starts the thread,
 * which sleeps in poll on the inotify descriptor and on an eventfd that the destructor writes to
 * end it. Events are matched to the files by path, and when a missing folder on the way to a file
 * appears, the watches are set again closer to it.
 */
#include "panes/shared/file_watch.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <map>
#include <string_view>
#include <system_error>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace settings::panes {

namespace {

constexpr std::uint32_t entry_changes = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE;

// The folder of `file`, or, while it does not exist yet, the nearest folder
// above it that does: its creation is seen there.
std::filesystem::path nearest_folder(const std::filesystem::path& file)
{
    std::error_code ec;
    auto folder = file.parent_path();
    // With only /home/u present, /home/u/.config/app/x.json gives /home/u. A bare file name has no
    // parent and gives an empty path, which arm() skips.
    while (!folder.empty() && folder != folder.root_path() && !std::filesystem::is_directory(folder, ec))
        folder = folder.parent_path();
    return folder;
}

} // namespace

FileWatch::FileWatch(std::vector<std::filesystem::path> files, std::function<void()> changed)
    : events_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)), stop_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      changed_(std::move(changed)), files_(std::move(files))
{
    if (!events_.valid() || !stop_.valid() || files_.empty())
        return;
    arm();
    following_ = true;
    try {
        thread_ = std::jthread([this] { run(); });
    } catch (const std::system_error&) {
        following_ = false;
    }
}

FileWatch::~FileWatch()
{
    if (thread_.joinable()) {
        // The poll has no timeout, so this write is what wakes it. thread_ is the last member and
        // so is destroyed first: its join waits for a callback under way while the descriptors,
        // the callback and the map still exist.
        const std::uint64_t one = 1;
        (void)!::write(stop_.get(), &one, sizeof one);
    }
}

void FileWatch::arm()
{
    for (const auto& file : files_) {
        auto folder = nearest_folder(file);
        if (folder.empty())
            continue;
        // Adding a folder that is already watched returns the same number, so files sharing a
        // folder share one entry and arm() can run again.
        if (int watch = ::inotify_add_watch(events_.get(), folder.c_str(), entry_changes); watch >= 0)
            watched_[watch] = folder;
    }
}

void FileWatch::run()
{
    const auto& files = files_;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        pollfd fds[2] = {{events_.get(), POLLIN, 0}, {stop_.get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if ((fds[1].revents & POLLIN) != 0)
            return;
        bool ours = false;
        bool nearer = false;
        // The descriptor does not block, so this reads until the queue is empty, and a burst of
        // events ends in one callback.
        for (;;) {
            const ssize_t got = ::read(events_.get(), buffer, sizeof buffer);
            if (got <= 0)
                break;
            // Records vary in length: a 16-byte header with a len of 16 puts the next one 32 bytes
            // on.
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                const auto folder = watched_.find(event->wd);
                if (folder == watched_.end() || event->len == 0)
                    continue;
                const auto entry = folder->second / std::string_view(event->name);
                for (const auto& file : files) {
                    // Another file of the folder (a temporary copy, a lock)
                    // is not ours.
                    if (entry == file)
                        ours = true;
                    // A folder on the way to the file came.
                    else if (file.native().starts_with(entry.native() + "/"))
                        nearer = true;
                }
            }
        }
        // The new folder may already hold the file by the time its watch stands, and no event
        // would tell of it, so existence is checked after arming. Any listed file that exists
        // counts, so the callback can come with nothing changed.
        if (nearer) {
            arm();
            std::error_code ec;
            ours = ours || std::ranges::any_of(files, [&](const auto& file) { return std::filesystem::exists(file, ec); });
        }
        if (ours && changed_)
            changed_();
    }
}

} // namespace settings::panes
