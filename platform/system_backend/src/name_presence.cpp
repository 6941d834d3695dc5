/*
 * Follows one name on the system bus and keeps the last known answer in an atomic, which present()
 * reads without asking the bus. watch() adds the signal match, asks NameHasOwner, then starts the
 * loop thread and hands out the finished NameWatch. The match handler and the loop's closing
 * callback share one Seen: they write its state first and then call changed.
 */
#include "name_presence.hpp"

#include <atomic>

#include <fmt/format.h>

#include "base/interface_thread.hpp"
#include "event_loop.hpp"

namespace system_backend::detail {

namespace {

constexpr const char* daemon_name = "org.freedesktop.DBus";
constexpr const char* daemon_path = "/org/freedesktop/DBus";

// What the watch last saw, shared with the loop's thread.
struct Seen {
    // 1 present, 0 absent, -1 no longer seen (the bus closed the watch).
    std::atomic<int> state{0};
    // Set before a handler can run and not written again, so it needs no lock. It is called
    // without a check and must hold a callable.
    std::function<void()> changed;
};

class NameWatch final : public os_actions::PresenceWatch {
public:
    NameWatch(std::unique_ptr<sdbus::IConnection> connection, std::shared_ptr<Seen> seen)
        : connection_(std::move(connection)), seen_(std::move(seen))
    {
    }
    ~NameWatch() override
    {
        // The loop first: no handler runs once the match is gone.
        loop_.reset();
        match_.reset();
    }

    std::optional<bool> present() const override
    {
        // One load, so both tests below judge the same value even if the loop writes in between.
        int state = seen_->state.load();
        if (state < 0)
            return std::nullopt;
        return state > 0;
    }

    // Declared first and so destroyed last: the match and the loop both work on this connection.
    std::unique_ptr<sdbus::IConnection> connection_;
    std::shared_ptr<Seen> seen_;
    sdbus::Slot match_;
    std::unique_ptr<EventLoopThread> loop_;
};

} // namespace

vesk::Result<std::unique_ptr<os_actions::PresenceWatch>> NamePresence::watch(std::function<void()> changed)
{
    vesk::refuse_on_interface_thread("D-Bus watch of", name_);
    auto connection = VESK_TRY(bus_->own_connection());
    auto seen = std::make_shared<Seen>();
    seen->changed = std::move(changed);
    auto watch = std::make_unique<NameWatch>(std::move(connection), seen);
    try {
        // Asked after the match is in place, so no change between the two is
        // missed.
        watch->match_ = watch->connection_->addMatch(
            fmt::format("type='signal',sender='{0}',path='{1}',interface='{0}',member='NameOwnerChanged',arg0='{2}'",
                        daemon_name, daemon_path, name_),
            [seen](sdbus::Message& message) {
                std::string name;
                std::string old_owner;
                std::string new_owner;
                // An empty new owner means the name was given up. A handover from :1.5 to :1.9
                // keeps the state at 1 but still calls changed.
                message >> name >> old_owner >> new_owner;
                seen->state = new_owner.empty() ? 0 : 1;
                seen->changed();
            });
        auto daemon = sdbus::createProxy(*watch->connection_, daemon_name, daemon_path);
        bool owned = false;
        daemon->callMethod("NameHasOwner")
            .onInterface(daemon_name)
            .withTimeout(bus_->time_left())
            .withArguments(name_)
            .storeResultsTo(owned);
        // The first answer is stored without calling changed; the caller gets it from present().
        seen->state = owned ? 1 : 0;
    } catch (const sdbus::Error& error) {
        return vesk::fail(fmt::format("The system bus cannot say when {} comes: {}", name_, error.getMessage()));
    }
    watch->loop_ = VESK_TRY(EventLoopThread::start(*watch->connection_, [seen] {
        seen->state = -1;
        seen->changed();
    }));
    return std::unique_ptr<os_actions::PresenceWatch>(std::move(watch));
}

} // namespace system_backend::detail
