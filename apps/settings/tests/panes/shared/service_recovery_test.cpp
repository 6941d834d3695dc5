// How a pane comes back by itself: its service is asked again off the
// interface thread while it fails, the loop is woken only when the answer
// changed, an absent service is asked only once it comes, and a pane that
// goes never waits for a call still out.
#include "panes/shared/service_recovery.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "call_gate.hpp"

namespace settings::panes {
namespace {

using namespace std::chrono_literals;

constexpr std::chrono::seconds patience{30};
constexpr ServiceRecovery::Pauses quick{1ms, 4ms};
const std::string absent_text = "Bluetooth is unavailable on this device";

// A service that answers what the test sets, counting the calls.
struct StandIn {
    std::mutex mutex;
    std::condition_variable called;
    vesk::Status answer = vesk::fail(absent_text);
    int calls = 0;

    ServiceRecovery::Probe probe()
    {
        return [this] {
            std::lock_guard guard(mutex);
            ++calls;
            called.notify_all();
            return answer;
        };
    }
    void set(vesk::Status status)
    {
        std::lock_guard guard(mutex);
        answer = std::move(status);
    }
    bool wait_for_calls(int count)
    {
        std::unique_lock guard(mutex);
        return called.wait_for(guard, patience, [&] { return calls >= count; });
    }
};

// The loop's wakes, counted.
struct Wakes {
    struct Count {
        std::mutex mutex;
        std::condition_variable woken;
        int wakes = 0;
    };
    std::shared_ptr<WakeSlot> slot = std::make_shared<WakeSlot>();
    std::shared_ptr<Count> count = std::make_shared<Count>();
    Wakes()
    {
        slot->set([count = count] {
            {
                std::lock_guard guard(count->mutex);
                ++count->wakes;
            }
            count->woken.notify_all();
        });
    }
    int seen() const
    {
        std::lock_guard guard(count->mutex);
        return count->wakes;
    }
    bool wait_for_wake() const
    {
        std::unique_lock guard(count->mutex);
        return count->woken.wait_for(guard, patience, [&] { return count->wakes > 0; });
    }
};

// A service whose coming is seen, told by the test.
class SeenPresence final : public os_actions::ServicePresence {
public:
    struct Watch final : os_actions::PresenceWatch {
        explicit Watch(SeenPresence& owner) : owner(owner) {}
        std::optional<bool> present() const override { return owner.present.load(); }
        SeenPresence& owner;
    };
    vesk::Result<std::unique_ptr<os_actions::PresenceWatch>> watch(std::function<void()> changed) override
    {
        {
            std::lock_guard guard(mutex);
            this->changed = std::move(changed);
        }
        opened.notify_all();
        return std::make_unique<Watch>(*this);
    }
    bool wait_for_watch()
    {
        std::unique_lock guard(mutex);
        return opened.wait_for(guard, patience, [&] { return changed != nullptr; });
    }
    void come()
    {
        present = true;
        std::lock_guard guard(mutex);
        changed();
    }

    std::atomic<bool> present{false};
    std::mutex mutex;
    std::condition_variable opened;
    std::function<void()> changed;
};

TEST(ServiceRecovery, AServiceThatFailsAlikeIsAskedAgainWithoutWakingTheLoop)
{
    StandIn service;
    Wakes wakes;
    ServiceRecovery recovery(service.probe(), nullptr, wakes.slot, quick);
    recovery.follow(absent_text);
    ASSERT_TRUE(service.wait_for_calls(3));
    EXPECT_EQ(wakes.seen(), 0);
    EXPECT_FALSE(recovery.take_change());
    EXPECT_TRUE(recovery.asking());
}

TEST(ServiceRecovery, AnAnswerOtherThanTheFailureShownWakesTheLoopOnce)
{
    const struct {
        const char* name;
        vesk::Status answer;
    } cases[] = {
        {"the service answers", vesk::Status{}},
        {"it fails otherwise", vesk::fail("The Bluetooth service did not answer in time")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StandIn service;
        Wakes wakes;
        ServiceRecovery recovery(service.probe(), nullptr, wakes.slot, quick);
        recovery.follow(absent_text);
        ASSERT_TRUE(service.wait_for_calls(1));
        service.set(c.answer);
        ASSERT_TRUE(wakes.wait_for_wake());
        EXPECT_TRUE(recovery.take_change());
        EXPECT_FALSE(recovery.take_change()) << "a change is taken once";
        EXPECT_FALSE(recovery.asking());
        EXPECT_EQ(wakes.seen(), 1);
    }
}

TEST(ServiceRecovery, AnAnsweringReadingEndsTheAsking)
{
    StandIn service;
    Wakes wakes;
    ServiceRecovery recovery(service.probe(), nullptr, wakes.slot, quick);
    recovery.follow(absent_text);
    recovery.follow(absent_text);
    EXPECT_TRUE(recovery.asking());
    recovery.follow(std::nullopt);
    EXPECT_FALSE(recovery.asking());
}

// The probe would note a call while the service is absent; the service is
// never asked while absent, and its coming wakes the pane with no call
// before the pane's own reading.
TEST(ServiceRecovery, AnAbsentServiceIsAskedOnlyOnceItComes)
{
    SeenPresence presence;
    auto seen = std::shared_ptr<SeenPresence>(&presence, [](SeenPresence*) {});
    std::atomic<int> asked_while_absent{0};
    std::atomic<int> asked{0};
    Wakes wakes;
    ServiceRecovery recovery(
        [&]() -> vesk::Status {
            ++asked;
            if (!presence.present)
                ++asked_while_absent;
            return {};
        },
        seen, wakes.slot, quick);
    recovery.follow(absent_text);
    ASSERT_TRUE(presence.wait_for_watch());
    presence.come();
    ASSERT_TRUE(wakes.wait_for_wake());
    EXPECT_TRUE(recovery.take_change());
    EXPECT_EQ(asked_while_absent, 0);
    EXPECT_EQ(asked, 0);
}

// The pane goes while the service holds a call: going does not wait for
// it, and the late answer wakes nothing.
TEST(ServiceRecovery, APaneThatGoesNeverWaitsForACallStillOut)
{
    testing::CallGate gate;
    Wakes wakes;
    // Tells when the asking thread has let go of its probe, after the call.
    struct Done {
        std::mutex mutex;
        std::condition_variable ended;
        bool finished = false;
    };
    auto done = std::make_shared<Done>();
    auto finished = std::shared_ptr<void>(nullptr, [done](void*) {
        {
            std::lock_guard guard(done->mutex);
            done->finished = true;
        }
        done->ended.notify_all();
    });
    {
        ServiceRecovery recovery(
            [&gate, finished]() -> vesk::Status {
                gate.pass();
                return {};
            },
            nullptr, wakes.slot, quick);
        finished.reset();
        recovery.follow(absent_text);
        ASSERT_TRUE(gate.wait_for_caller());
    }
    EXPECT_TRUE(gate.wait_for_caller()) << "the recovery waited for the call to end";
    gate.open();
    std::unique_lock guard(done->mutex);
    ASSERT_TRUE(done->ended.wait_for(guard, patience, [&] { return done->finished; }));
    EXPECT_EQ(wakes.seen(), 0);
}

} // namespace
} // namespace settings::panes
