// The catalogue's accounts for a caller's query, over an account read that
// answers only when the test lets it: the query waits for a read begun
// after it arrived, beside the caller, and is answered once it is in; at its
// bound without one it says the list is being read, never a list read
// earlier.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "os_actions/services.hpp"
#include "section_actions/personal/system_actions.hpp"
#include "sim/machine.hpp"
#include "sim/testing.hpp"
#include "sim_backend/services.hpp"
#include "test_support.hpp"
#include "users_now.hpp"
#include "vesk_ui/resource_query.hpp"

namespace settings {
namespace {

using namespace std::chrono_literals;
using areas::users::LocalUserList;
using vesk_ui::Clock;
using vesk_ui::ResourceQuery;

// Account reads that wait until the test hands them an answer; shared with
// the reads, and let go however the test ends.
struct HeldAccounts {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<LocalUserList> answer;

    areas::users::AccountReader reader(const std::shared_ptr<HeldAccounts>& self)
    {
        return [self](const areas::users::LocalUserSources&) -> vesk::Result<LocalUserList> {
            std::unique_lock lock(self->mutex);
            self->changed.wait(lock, [&] { return self->answer.has_value(); });
            return *self->answer;
        };
    }
    void answer_with(std::optional<std::vector<std::string>> names)
    {
        {
            std::lock_guard lock(mutex);
            answer.reset();
            if (names) {
                answer.emplace();
                std::uint64_t uid = 1001;
                for (const auto& name : *names)
                    answer->users.push_back({.username = name, .full_name = name, .uid = uid++});
            }
        }
        changed.notify_all();
    }
};

std::vector<std::string> listed(const section_actions::personal::UsersReading& reading)
{
    std::vector<std::string> ids;
    for (const auto& child : section_actions::personal::users_section_read(reading).children)
        ids.push_back(child.id + " " + child.title);
    return ids;
}

class UsersNowTest : public ::testing::Test {
protected:
    ~UsersNowTest() override { held->answer_with(std::vector<std::string>{}); }

    // The accounts for a query that arrived at `arrived`, asked again each
    // time the reads wake the caller, until it is answered or its bound
    // passed.
    section_actions::personal::UsersReading answered(Clock::time_point arrived, Clock::time_point deadline)
    {
        for (;;) {
            const auto seen = wake.wake_count();
            ResourceQuery query(arrived, deadline, wake);
            auto reading = now.get(query);
            if (!query.waits())
                return reading;
            wake.wait(seen, deadline);
        }
    }

    testing::IsolatedHome home;
    std::shared_ptr<sim::Machine> machine = sim::testing::machine_from(sim::Machine::seed_text());
    os_actions::Services services = sim_backend::services_over(machine);
    std::shared_ptr<HeldAccounts> held = std::make_shared<HeldAccounts>();
    UsersNow now{services.users, held->reader(held)};
    vesk_ui::WakeHandle wake;
};

TEST_F(UsersNowTest, AQueryWaitsBesideTheCallerForAReadBegunAfterIt)
{
    const auto arrived = Clock::now();
    ResourceQuery first(arrived, arrived + 1h, wake);
    EXPECT_FALSE(now.get(first).has_value());
    EXPECT_TRUE(first.waits());

    // At its bound with nothing in: being read, and a resource asked for
    // is said to be still read.
    ResourceQuery at_bound(arrived, arrived, wake);
    const auto unread = now.get(at_bound);
    EXPECT_THAT(listed(unread), ::testing::ElementsAre("settings.users-status Reading the account list\u2026"));
    EXPECT_TRUE(at_bound.cut_short());

    held->answer_with(std::vector<std::string>{"sam", "milo"});
    EXPECT_THAT(listed(answered(arrived, arrived + 1h)),
                ::testing::ElementsAre("settings.user:sam sam", "settings.user:milo milo"));
}

TEST_F(UsersNowTest, AListReadBeforeAQueryIsNeverItsAnswer)
{
    held->answer_with(std::vector<std::string>{"sam", "milo"});
    const auto first = Clock::now();
    ASSERT_THAT(listed(answered(first, first + 1h)), ::testing::SizeIs(2));

    // milo is gone, and the next read is held.
    held->answer_with(std::nullopt);
    const auto later = Clock::now();
    ResourceQuery asked(later, later + 1h, wake);
    EXPECT_FALSE(now.get(asked).has_value());
    EXPECT_TRUE(asked.waits());
    ResourceQuery at_bound(later, later, wake);
    EXPECT_THAT(listed(now.get(at_bound)),
                ::testing::ElementsAre("settings.users-status Reading the account list\u2026"));

    held->answer_with(std::vector<std::string>{"sam"});
    EXPECT_THAT(listed(answered(later, later + 1h)), ::testing::ElementsAre("settings.user:sam sam"));
}

} // namespace
} // namespace settings
