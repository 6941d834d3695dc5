/*
 * Counts the changes of each followed file and signals them to the window. A watch's callback
 * raises the file's counter under the mutex in `seen_` and then calls the wake. `changes` reads
 * the counters under the same mutex.
 */
#include "followed_files.hpp"

#include <utility>
#include <vector>

#include "panes/shared/file_watch.hpp"

namespace settings {

FollowedFiles::FollowedFiles() : seen_(std::make_shared<Seen>()) {}

// The watches go first: no thread of theirs calls into `seen_` after this.
FollowedFiles::~FollowedFiles() { watches_.clear(); }

void FollowedFiles::follow(const std::filesystem::path& file)
{
    // `watches_` is used without the mutex, so `follow` must stay on one thread; the callbacks
    // touch only `seen_`.
    if (watches_.contains(file))
        return;
    {
        std::lock_guard lock(seen_->mutex);
        seen_->changes.try_emplace(file, 0);
    }
    watches_.emplace(file, std::make_unique<panes::FileWatch>(
                               std::vector<std::filesystem::path>{file}, [seen = seen_, file] {
                                   std::function<void()> wake;
                                   {
                                       std::lock_guard lock(seen->mutex);
                                       ++seen->changes[file];
                                       // Copied here and called after the lock ends: a wake that
                                       // itself calls `changes` or `set_wake` would otherwise
                                       // deadlock.
                                       wake = seen->wake;
                                   }
                                   if (wake)
                                       wake();
                               }));
}

void FollowedFiles::set_wake(std::function<void()> wake)
{
    std::lock_guard lock(seen_->mutex);
    seen_->wake = std::move(wake);
}

std::uint64_t FollowedFiles::changes(const std::filesystem::path& file) const
{
    std::lock_guard lock(seen_->mutex);
    auto found = seen_->changes.find(file);
    // A file never followed gives 0, like one followed but unchanged.
    return found != seen_->changes.end() ? found->second : 0;
}

} // namespace settings
