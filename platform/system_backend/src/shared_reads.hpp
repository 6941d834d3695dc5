#pragma once

// The answers of readings under way, by the thread that reads. While a
// thread holds a reading, each read it makes (an object's properties, a list
// a service answers) is sent once and its answer serves every later read of
// the same thing on that thread: one reading of a service asks it about each
// thing once. Private to this library.

#include <any>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "base/result.hpp"

namespace system_backend::detail {

class SharedReads : public std::enable_shared_from_this<SharedReads> {
public:
    // While the hold it answers lives, the calling thread's reads are one
    // reading. Holds nest; the hold may outlive whoever made it.
    std::shared_ptr<void> hold();

    // The answer of `fetch` (a vesk::Result<T>) for `key`: kept from an
    // earlier read of the calling thread's reading, or asked now. A failure
    // is not kept: a later read asks again. Outside a reading, always asked.
    // `fetch` runs with no lock held: a service that does not answer holds
    // up only the thread that asked it, never another thread's reads.
    template <typename T, typename Fetch>
    vesk::Result<T> once(const std::string& key, Fetch&& fetch)
    {
        const auto reader = std::this_thread::get_id();
        bool in_reading = false;
        {
            std::lock_guard guard(mutex_);
            if (auto reading = readings_.find(reader); reading != readings_.end()) {
                if (auto answer = reading->second.answers.find(key); answer != reading->second.answers.end())
                    return std::any_cast<const T&>(answer->second);
                in_reading = true;
            }
        }
        vesk::Result<T> answer = fetch();
        if (answer && in_reading) {
            std::lock_guard guard(mutex_);
            if (auto reading = readings_.find(reader); reading != readings_.end())
                reading->second.answers.emplace(key, *answer);
        }
        return answer;
    }

private:
    class Hold;
    struct Reading {
        int holds = 0;
        std::map<std::string, std::any> answers;
    };

    void release(std::thread::id reader);

    std::mutex mutex_;
    std::map<std::thread::id, Reading> readings_;
};

} // namespace system_backend::detail
