#pragma once

// The state file's lock as one machine's callers take it. Each holder in
// this machine is counted for as long as it holds it, so a caller that finds
// the lock held can tell this machine's own holder, which lets go once its
// write is done, from another program, which may keep it for long.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>

#include "base/result.hpp"
#include "settings_store/document_lock.hpp"

namespace sim::detail {

class StateFileLocks;

// One hold of the lock; empty when none was taken (or there is no file).
class StateFileLock {
public:
    StateFileLock() = default;
    StateFileLock(StateFileLock&& other) noexcept;
    StateFileLock& operator=(StateFileLock&& other) noexcept;
    ~StateFileLock();

    explicit operator bool() const { return lock_.has_value(); }
    // What the store's write path asks of a writer.
    const std::optional<settings_store::DocumentLock>& document_lock() const { return lock_; }

private:
    friend class StateFileLocks;
    StateFileLock(StateFileLocks& owner, settings_store::DocumentLock lock);
    void release();

    StateFileLocks* owner_ = nullptr;
    std::optional<settings_store::DocumentLock> lock_;
};

class StateFileLocks {
public:
    explicit StateFileLocks(std::optional<std::filesystem::path> file) : file_(std::move(file)) {}
    StateFileLocks(const StateFileLocks&) = delete;
    StateFileLocks& operator=(const StateFileLocks&) = delete;

    // Waits at most `wait` for whoever holds it, then is refused in the
    // lock's own words. Without a state file: an empty hold.
    vesk::Result<StateFileLock> lock(std::chrono::milliseconds wait);
    // Never waits: empty while anyone holds it.
    StateFileLock try_lock();
    // Waits, at most `wait`, only while this machine's own holders keep it;
    // empty at once while another program holds it.
    StateFileLock lock_unless_another_holds(std::chrono::milliseconds wait);

private:
    friend class StateFileLock;
    StateFileLock held_gated(settings_store::DocumentLock lock);

    std::optional<std::filesystem::path> file_;
    // Held while the lock is tried, taken or let go, so that whenever it is
    // held here, `held_here_` says so.
    std::mutex gate_;
    std::condition_variable released_;
    int held_here_ = 0;
};

} // namespace sim::detail
