/*
 * Hands out counted holds of a document lock and gives them back when the hold is destroyed or
 * assigned over. Taking a hold raises the owner's count under its gate; release drops the lock and
 * the count under the same gate, then wakes the waiters. Holds point back to their owner, which
 * therefore has to outlive them.
 */
#include "state_file_lock.hpp"

#include <utility>

namespace sim::detail {

using Clock = std::chrono::steady_clock;

StateFileLock::StateFileLock(StateFileLocks& owner, settings_store::DocumentLock lock)
    : owner_(&owner), lock_(std::move(lock))
{
}

// The source must be emptied explicitly, because a moved-from optional still has a value and its
// destructor would lower the count a second time.
StateFileLock::StateFileLock(StateFileLock&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), lock_(std::exchange(other.lock_, std::nullopt))
{
}

StateFileLock& StateFileLock::operator=(StateFileLock&& other) noexcept
{
    if (this != &other) {
        // The hold kept so far is let go first, or its count would never come down.
        release();
        owner_ = std::exchange(other.owner_, nullptr);
        lock_ = std::exchange(other.lock_, std::nullopt);
    }
    return *this;
}

StateFileLock::~StateFileLock() { release(); }

void StateFileLock::release()
{
    if (!lock_ || owner_ == nullptr)
        return;
    {
        // Lock and count change together under the gate, so nobody can find the lock taken and the
        // count at zero while a holder here still has it.
        std::lock_guard gate(owner_->gate_);
        lock_.reset();
        --owner_->held_here_;
    }
    owner_->released_.notify_all();
    owner_ = nullptr;
}

// The caller must hold gate_, as the count is changed without locking here.
StateFileLock StateFileLocks::held_gated(settings_store::DocumentLock lock)
{
    ++held_here_;
    return StateFileLock(*this, std::move(lock));
}

vesk::Result<StateFileLock> StateFileLocks::lock(std::chrono::milliseconds wait)
{
    if (!file_)
        return StateFileLock();
    const auto deadline = Clock::now() + wait;
    std::unique_lock gate(gate_);
    for (;;) {
        // With a wait of zero the first pass already lands here, so the lock is still tried once.
        if (Clock::now() >= deadline) {
            // The last attempt refuses in the lock's own words.
            auto taken = VESK_TRY(settings_store::lock_document(*file_, std::chrono::milliseconds(0)));
            return held_gated(std::move(taken));
        }
        auto taken = VESK_TRY(settings_store::lock_document_once(*file_));
        if (taken)
            return held_gated(std::move(*taken));
        // A holder here wakes this at once as it lets go; another program is
        // looked at again shortly, as the lock's own wait does.
        released_.wait_for(gate, std::chrono::milliseconds(1));
    }
}

StateFileLock StateFileLocks::try_lock()
{
    if (!file_)
        return StateFileLock();
    std::lock_guard gate(gate_);
    if (auto taken = settings_store::try_lock_document(*file_))
        return held_gated(std::move(*taken));
    return StateFileLock();
}

StateFileLock StateFileLocks::lock_unless_another_holds(std::chrono::milliseconds wait)
{
    if (!file_)
        return StateFileLock();
    const auto deadline = Clock::now() + wait;
    std::unique_lock gate(gate_);
    for (;;) {
        if (auto taken = settings_store::try_lock_document(*file_))
            return held_gated(std::move(*taken));
        // The lock is taken but no one here holds it, so the holder is another program.
        if (held_here_ == 0)
            return StateFileLock();
        // Waiting frees the gate, which release needs. A wake-up only leads to another try, since
        // someone else may have taken the lock in between.
        if (!released_.wait_until(gate, deadline, [&] { return held_here_ == 0; }))
            return StateFileLock();
    }
}

} // namespace sim::detail
