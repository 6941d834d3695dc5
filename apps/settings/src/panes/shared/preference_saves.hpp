#pragma once

// The preference changes of one page on their way to their store, written
// off the interface thread, one after another in the order they were asked
// for: the store's lock may be held by another program and the file may be
// large, and the window never waits for either. Each change is tried once;
// its answer is taken on the interface thread at a later synchronisation,
// which the worker brings round. Changes still queued when the page goes are
// written all the same (they were asked for); their answers are dropped.

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "panes/shared/service_worker.hpp"
#include "vesk_ui/records.hpp"
#include "widgets/message.hpp"

namespace settings::panes {

// What a page says while a change it asked for is on its way: the control
// shows the value asked for meanwhile.
inline constexpr std::string_view saving_text = "Saving\u2026";

// The page's message: that a change is on its way while one is, what the
// last one came to otherwise.
inline std::optional<widgets::Message> saving_or(bool saving, const std::optional<widgets::Message>& said)
{
    if (saving)
        return widgets::Message::progress(std::string(saving_text));
    return said;
}

// A page with preference changes of its own on their way to their store.
class SavesPreferences {
public:
    virtual bool saving_preferences() const = 0;

protected:
    ~SavesPreferences() = default;
};

class PreferenceSaves {
public:
    // The store's answer: the sentence of what was done, or why nothing was.
    using Answer = vesk::Result<std::string>;

    PreferenceSaves() : inner_(std::make_unique<Inner>()) {}

    void set_wake(std::function<void()> wake) { inner_->worker.set_wake(std::move(wake)); }

    // `store` runs on the worker and must touch nothing of the page;
    // `taken` gets its answer on the interface thread. `key` names the
    // setting while it is on its way.
    void post(std::string key, std::function<Answer()> store, std::function<void(const Answer&)> taken)
    {
        Inner* inner = inner_.get();
        inner->keys.push_back(key);
        inner->worker.post([inner, key = std::move(key), store = std::move(store),
                            taken = std::move(taken)]() mutable -> std::function<void()> {
            Answer answer = store();
            // Runs only from `take_answers`, so `inner` is still there.
            return [inner, key = std::move(key), answer = std::move(answer), taken = std::move(taken)] {
                if (auto at = std::ranges::find(inner->keys, key); at != inner->keys.end())
                    inner->keys.erase(at);
                taken(answer);
            };
        });
    }

    // Takes the answers that came in; answers whether any did.
    bool take_answers() { return inner_->worker.finish(); }
    // The same at a synchronisation, whose loop the worker wakes with each
    // answer from the first one that offers its wake.
    bool take_answers(vesk_ui::SyncContext& context)
    {
        if (!inner_->wake_given && context.wake != nullptr) {
            set_wake([wake = *context.wake] { wake.wake(); });
            inner_->wake_given = true;
        }
        return take_answers();
    }

    bool saving() const { return !inner_->keys.empty(); }
    bool saving(std::string_view key) const
    {
        return std::ranges::find(inner_->keys, key) != inner_->keys.end();
    }

    // For tests: waits up to `limit` until every change posted was written.
    bool wait_idle(std::chrono::milliseconds limit) const { return inner_->worker.wait_idle(limit); }

private:
    struct Inner {
        std::vector<std::string> keys;
        bool wake_given = false;
        ServiceWorker<> worker{std::chrono::milliseconds(0), ServiceWorker<>::Queued::Run};
    };
    std::unique_ptr<Inner> inner_;
};

} // namespace settings::panes
