#pragma once

// A few small stored files, read on a thread of their own for readers on the
// interface thread (the catalogue, the executor's answers), which never read
// or wait for them:
//
// - `get` answers the last reading at once. When the files changed since it
//   was made (by their stamps) or a refresh was asked for, a new reading
//   starts beside the caller. A caller's query that must be answered with
//   what is true when it arrived (`vesk_ui::ResourceQuery`) then waits for
//   it, and is asked again once it is in; at its bound, it is answered with
//   the reading before.
// - `refresh` asks for a new reading after a change of this program's own,
//   which the files' stamps alone might not tell.
//
// One reading runs at a time; one asked for while it is out begins as soon
// as it ends. Each reading calls the wake once it is in.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/file_stamp.hpp"
#include "vesk_ui/resource_query.hpp"

namespace settings {

template <typename T>
class FileReading {
public:
    using Paths = std::vector<std::filesystem::path>;
    // Where the files are, asked on the caller's thread (it may read the
    // environment); `read` reads them there on the reading's thread.
    using Files = std::function<Paths()>;
    using Read = std::function<T(const Paths&)>;

    FileReading(Files files, Read read, T before_first) : state_(std::make_shared<State>())
    {
        state_->files = std::move(files);
        state_->read = std::move(read);
        state_->last = std::move(before_first);
    }

    T get() const
    {
        Paths paths = state_->files ? state_->files() : Paths{};
        const auto now = stamps(paths);
        std::lock_guard guard(state_->mutex);
        if (state_->loaded && !state_->stale && state_->paths == paths && state_->stamps == now)
            return state_->last;
        ask_locked(std::move(paths));
        if (auto* query = vesk_ui::ResourceQuery::current(); query != nullptr && !query->at_bound()) {
            query->await_reading();
            // Queries are asked again at their bound anyway: a reading that
            // never ends costs a bounded list.
            if (state_->woken.size() >= most_woken)
                state_->woken.erase(state_->woken.begin());
            state_->woken.push_back(query->waker());
        }
        return state_->last;
    }

    void refresh() const
    {
        Paths paths = state_->files ? state_->files() : Paths{};
        std::lock_guard guard(state_->mutex);
        state_->stale = true;
        ask_locked(std::move(paths));
    }

    // Whether a reading is in yet, and how many came in.
    bool loaded() const
    {
        std::lock_guard guard(state_->mutex);
        return state_->loaded;
    }
    std::uint64_t readings() const
    {
        std::lock_guard guard(state_->mutex);
        return state_->readings;
    }
    // A reading is out.
    bool reading() const
    {
        std::lock_guard guard(state_->mutex);
        return state_->out;
    }
    // Waits up to `limit` until no reading is out (tests); answers whether
    // none is.
    bool wait(std::chrono::milliseconds limit) const
    {
        std::unique_lock guard(state_->mutex);
        return state_->ended.wait_for(guard, limit, [&] { return !state_->out; });
    }

    // Called on the reading's thread once each reading is in.
    void set_wake(std::function<void()> wake) const
    {
        std::lock_guard guard(state_->mutex);
        state_->wake = std::move(wake);
    }

private:
    static constexpr std::size_t most_woken = 32;

    struct State {
        std::mutex mutex;
        Files files;
        Read read;
        T last;
        // The files of the last reading, and their stamps as it began.
        Paths paths;
        std::vector<vesk::FileStamp> stamps;
        // Where the next reading reads.
        Paths asked;
        bool loaded = false;
        bool stale = false;
        bool out = false;
        bool again = false;
        std::uint64_t readings = 0;
        std::function<void()> wake;
        std::vector<std::function<void()>> woken;
        std::condition_variable ended;
    };

    static std::vector<vesk::FileStamp> stamps(const Paths& paths)
    {
        std::vector<vesk::FileStamp> out;
        for (const auto& file : paths)
            out.push_back(vesk::FileStamp::of(file));
        return out;
    }

    void ask_locked(Paths paths) const
    {
        state_->asked = std::move(paths);
        if (state_->out) {
            state_->again = true;
            return;
        }
        state_->out = true;
        try {
            std::thread([state = state_] { run(state); }).detach();
        } catch (const std::system_error&) {
            // No thread now: the next caller asks again.
            state_->out = false;
        }
    }

    static void run(const std::shared_ptr<State>& state)
    {
        std::unique_lock guard(state->mutex);
        for (;;) {
            state->stale = false;
            state->again = false;
            Paths paths = state->asked;
            guard.unlock();
            // Stamped before the read: a change made while it reads is seen
            // as a change by the next caller.
            auto stamped = stamps(paths);
            T answer = state->read(paths);
            guard.lock();
            state->last = std::move(answer);
            state->paths = std::move(paths);
            state->stamps = std::move(stamped);
            state->loaded = true;
            ++state->readings;
            const bool again = state->again;
            state->out = again;
            auto woken = std::exchange(state->woken, {});
            auto wake = state->wake;
            guard.unlock();
            state->ended.notify_all();
            for (const auto& call : woken)
                if (call)
                    call();
            if (wake)
                wake();
            if (!again)
                return;
            guard.lock();
        }
    }

    std::shared_ptr<State> state_;
};

} // namespace settings
