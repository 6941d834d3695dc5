#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "vesk_ui/wake.hpp"

namespace vesk_ui {

// A published-value cell: a shared, lock-protected value with a generation
// that rises by one with every publication. Copies of a LocalState share
// the one cell, which lives until the last copy is gone.
//
// A writer or reader that fails while holding the lock (an exception thrown
// by T's copy or assignment) releases it on unwinding: the guards below are
// RAII, and std::shared_mutex has no "poisoned" state, so later readers and
// writers go on with whatever value the cell holds.
template <typename T>
class LocalState {
public:
    struct Publication {
        bool published = false;
        // The new generation when published, else the unchanged one.
        std::uint64_t generation = 0;

        explicit operator bool() const { return published; }
    };

    // LocalState::new: generation 0, a fresh wake handle. (A widget that
    // must wake the user-interface thread from a worker uses the loop's
    // handle from its SyncContext, not the cell's.)
    explicit LocalState(T initial) : inner_(std::make_shared<Inner>(std::move(initial), 0)) {}

    // A cell whose generation already stands at `generation`, for tests of
    // cells that have been published to for a very long time.
    static LocalState with_generation_for_testing(T initial, std::uint64_t generation)
    {
        return LocalState(std::make_shared<Inner>(std::move(initial), generation));
    }

    Publication publish(T value) const
    {
        if (!inner_->wake.authorize_publication())
            return {false, generation()};
        std::unique_lock guard(inner_->lock);
        std::uint64_t current = inner_->generation.load(std::memory_order_relaxed);
        // The generation never wraps: a reader comparing generations must
        // never see an old number come back.
        if (current == std::numeric_limits<std::uint64_t>::max())
            return {false, current};
        inner_->value = std::move(value);
        inner_->generation.store(current + 1, std::memory_order_release);
        return {true, current + 1};
    }

    T get() const
    {
        std::shared_lock guard(inner_->lock);
        return inner_->value;
    }

    std::uint64_t generation() const { return inner_->generation.load(std::memory_order_acquire); }

    const WakeHandle& wake_handle() const { return inner_->wake; }

    // True when both handles share one cell.
    bool same_cell(const LocalState& other) const { return inner_ == other.inner_; }

private:
    struct Inner {
        Inner(T initial, std::uint64_t start) : generation(start), value(std::move(initial)) {}

        std::atomic<std::uint64_t> generation;
        WakeHandle wake;
        mutable std::shared_mutex lock;
        T value;
    };

    explicit LocalState(std::shared_ptr<Inner> inner) : inner_(std::move(inner)) {}

    std::shared_ptr<Inner> inner_;
};

} // namespace vesk_ui
