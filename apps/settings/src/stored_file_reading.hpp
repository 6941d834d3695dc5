#pragma once

// A file Settings keeps beside other programs (shortcuts, desktop controls,
// default apps), for readers on the interface thread: the catalogue, rebuilt
// as the window runs. What the file held when last read is answered; the
// file is read again on a thread of its own whenever it changed (its stat
// stamp differs from the one it was read at). A caller's query that finds
// the file changed, or never read, waits for that reading through the query
// and is asked again once it is in; at its bound, and outside a query, the
// last reading is answered (the value given for before the first). Nothing
// here reads the file, or waits, on the calling thread.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/file_stamp.hpp"
#include "vesk_ui/resource_query.hpp"

namespace settings {

template <typename T>
class StoredFileReading {
public:
    using Path = std::optional<std::filesystem::path>;
    // Where the file is now (none: no configuration folder is known); what a
    // reading of it gives, on the reading's thread.
    StoredFileReading(std::function<Path()> where, std::function<T(const Path&)> read, T before_first)
        : state_(std::make_shared<State>())
    {
        state_->where = std::move(where);
        state_->read = std::move(read);
        state_->before_first = std::move(before_first);
    }

    T get(vesk_ui::ResourceQuery& query) const
    {
        Path path = state_->where();
        const vesk::FileStamp stamp = path ? vesk::FileStamp::of(*path) : vesk::FileStamp();
        std::lock_guard guard(state_->mutex);
        if (state_->last && state_->path == path && state_->stamp == stamp)
            return *state_->last;
        // A query asked again at its bound anyway: the list stays bounded
        // when readings are slow.
        if (state_->woken.size() >= most_woken)
            state_->woken.erase(state_->woken.begin());
        state_->woken.push_back(query.waker());
        if (!state_->out)
            start_locked(std::move(path), stamp);
        if (!query.at_bound())
            query.await_reading();
        return state_->last ? *state_->last : state_->before_first;
    }

private:
    static constexpr std::size_t most_woken = 32;

    struct State {
        std::mutex mutex;
        std::function<Path()> where;
        std::function<T(const Path&)> read;
        T before_first;
        std::optional<T> last;
        // Which file, at which version, `last` was read from.
        Path path;
        vesk::FileStamp stamp;
        bool out = false;
        std::vector<std::function<void()>> woken;
    };

    void start_locked(Path path, vesk::FileStamp stamp) const
    {
        state_->out = true;
        try {
            // Stamped before it is read: a change made while it reads is
            // read again at the next look.
            std::thread([state = state_, path = std::move(path), stamp] {
                T value = state->read(path);
                std::vector<std::function<void()>> woken;
                {
                    std::lock_guard guard(state->mutex);
                    state->last = std::move(value);
                    state->path = path;
                    state->stamp = stamp;
                    state->out = false;
                    woken = std::exchange(state->woken, {});
                }
                for (const auto& wake : woken)
                    if (wake)
                        wake();
            }).detach();
        } catch (const std::system_error&) {
            state_->out = false;
        }
    }

    std::shared_ptr<State> state_;
};

} // namespace settings
