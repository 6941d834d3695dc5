#pragma once

// The last answer of a service read, for readers on the interface thread
// that must not wait (the catalogue, rebuilt as the window runs). Asking
// answers at once with what the last read gave, and starts a fresh read on a
// thread of its own when none runs and the last one is older than a little
// while. A read that never ends holds only its own thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace settings {

template <typename T>
class LastKnownReading {
public:
    LastKnownReading(std::function<T()> read, T before_first_answer,
                     std::chrono::milliseconds fresh_for = std::chrono::seconds(2))
        : state_(std::make_shared<State>())
    {
        state_->read = std::move(read);
        state_->fallback = std::move(before_first_answer);
        state_->fresh_for = fresh_for;
    }

    T get() const
    {
        std::lock_guard guard(state_->mutex);
        const auto now = std::chrono::steady_clock::now();
        if (!state_->reading && (!state_->started || now - *state_->started >= state_->fresh_for)) {
            state_->reading = true;
            state_->started = now;
            try {
                std::thread([state = state_, posted = state_->posted] {
                    T answer = state->read();
                    std::lock_guard inner(state->mutex);
                    // An answer posted while this read was out is newer.
                    if (state->posted == posted)
                        state->last = std::move(answer);
                    state->reading = false;
                }).detach();
            } catch (const std::system_error&) {
                state_->reading = false;
            }
        }
        return state_->last ? *state_->last : state_->fallback;
    }

    // An answer read elsewhere (a pane's own worker): the newest from now.
    void post(T answer) const
    {
        std::lock_guard guard(state_->mutex);
        state_->last = std::move(answer);
        state_->started = std::chrono::steady_clock::now();
        ++state_->posted;
    }

private:
    struct State {
        std::mutex mutex;
        std::function<T()> read;
        T fallback;
        std::optional<T> last;
        std::chrono::milliseconds fresh_for{};
        std::optional<std::chrono::steady_clock::time_point> started;
        bool reading = false;
        std::uint64_t posted = 0;
    };
    std::shared_ptr<State> state_;
};

} // namespace settings
