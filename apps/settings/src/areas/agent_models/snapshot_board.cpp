/*
 * Keeps the last snapshot answer and refreshes it in the background. A call to latest first
 * collects a finished read, then starts a new one if the held answer is stale, and returns what it
 * holds without waiting. Answers, their stamps and the read under way are guarded by one mutex.
 */
#include "areas/agent_models/snapshot_board.hpp"

#include "areas/agent_models/model_service.hpp"

namespace settings::areas::agent_models {

SnapshotBoard::SnapshotBoard(std::optional<std::filesystem::path> state_file, Read read, Clock::duration max_age)
    : state_file_(std::move(state_file)), read_(std::move(read)), max_age_(max_age)
{
    if (!read_)
        read_ = [](std::stop_token stop) { return ModelManagerService().snapshot(stop); };
}

SnapshotBoard::~SnapshotBoard()
{
    // The read's thread runs on to its stop; its answer goes with it.
    std::lock_guard guard(mutex_);
    if (reading_)
        reading_->request_stop();
}

std::optional<SnapshotBoard::Stamp> SnapshotBoard::stamp() const
{
    if (!state_file_)
        return std::nullopt;
    std::error_code ec;
    // The error_code overloads do not throw on a missing file; it simply gives no stamp.
    auto written = std::filesystem::last_write_time(*state_file_, ec);
    if (ec)
        return std::nullopt;
    auto size = std::filesystem::file_size(*state_file_, ec);
    if (ec)
        return std::nullopt;
    return Stamp{written, size};
}

void SnapshotBoard::post(vesk::Result<LocalModelSnapshot> answer)
{
    // The file is looked at before the lock is taken, so slow storage does not hold up other
    // callers.
    auto current = stamp();
    std::lock_guard guard(mutex_);
    last_ = std::move(answer);
    last_stamp_ = current;
    last_at_ = Clock::now();
}

void SnapshotBoard::take_finished_read_locked()
{
    if (!reading_)
        return;
    auto answer = reading_->try_receive();
    if (!answer)
        return;
    // The slot is freed even when the answer is then dropped, or no further read could start.
    reading_.reset();
    // An answer posted after this read began is the newer one.
    if (last_ && last_at_ >= reading_since_)
        return;
    last_ = std::move(*answer);
    last_stamp_ = reading_stamp_;
    // Age counts from the start of the read: with a limit of 1 s, an answer that took 1.2 s is
    // stale on arrival and latest starts another read at once.
    last_at_ = reading_since_;
}

std::optional<vesk::Result<LocalModelSnapshot>> SnapshotBoard::latest()
{
    auto current = stamp();
    std::lock_guard guard(mutex_);
    take_finished_read_locked();
    const auto now = Clock::now();
    const bool fresh = last_ && current && last_stamp_ == current && now - last_at_ < max_age_;
    if (!fresh && !reading_) {
        // The stamp is taken before the read: a change during it makes the
        // answer old at once.
        reading_stamp_ = current;
        reading_since_ = now;
        reading_ = BackgroundCall<vesk::Result<LocalModelSnapshot>>::start(read_, {});
    }
    return last_;
}

bool SnapshotBoard::wait_for_read(std::chrono::milliseconds limit) const
{
    std::optional<BackgroundCall<vesk::Result<LocalModelSnapshot>>> reading;
    {
        // Only the copy is made under the lock; waiting with it held would block latest and post.
        std::lock_guard guard(mutex_);
        reading = reading_;
    }
    return !reading || reading->wait(limit);
}

} // namespace settings::areas::agent_models
