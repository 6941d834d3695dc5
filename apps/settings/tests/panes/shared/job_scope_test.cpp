// Who may answer a change as done or already so: only a job, through the
// scope its runner hands it. That a page's own code cannot build such an
// answer is checked by the compiler; the cases below show the scope
// reaching a job's answer through each way a worker hands it over.
#include "panes/shared/outcome.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <type_traits>

#include "panes/shared/job_answer.hpp"
#include "panes/shared/one_shot.hpp"
#include "panes/shared/service_worker.hpp"

namespace settings::panes {
namespace {

using namespace std::chrono_literals;

template <typename O>
concept BuildsSuccessByName = requires { O::success(std::string()); };
template <typename R>
concept IssuesScopes = requires { R::issue_scope(); };

// A page holds neither a scope nor a way to make one, and an outcome built
// from its parts cannot be a success.
static_assert(!std::is_default_constructible_v<JobScope>);
static_assert(!IssuesScopes<JobRunner>);
static_assert(!std::is_aggregate_v<Outcome>);
static_assert(!std::is_constructible_v<Outcome, bool, std::string>);
static_assert(!std::is_default_constructible_v<Outcome>);
static_assert(!BuildsSuccessByName<Outcome>);

TEST(JobScope, AJobSaysDoneOrAlreadyAndAnyoneMayRefuse)
{
    ServiceWorker<> worker;
    std::optional<Outcome> done;
    std::optional<Outcome> already;
    worker.post([&](const JobScope& job) -> ServiceWorker<>::Finish {
        return [&, made = job.done("Bluetooth enabled."), found = job.already("Bluetooth is already on.")] {
            done = made;
            already = found;
        };
    });
    ASSERT_TRUE(worker.wait_idle(10s));
    worker.finish();
    ASSERT_TRUE(done && already);
    EXPECT_TRUE(done->succeeded());
    EXPECT_EQ(done->message(), "Bluetooth enabled.");
    EXPECT_TRUE(already->succeeded());
    EXPECT_EQ(already->message(), "Bluetooth is already on.");

    const Outcome refused = Outcome::failure("The device is gone.");
    EXPECT_FALSE(refused.succeeded());
    EXPECT_EQ(refused.message(), "The device is gone.");
}

TEST(JobScope, AnAnswerOfTheJobSaysItsFailureAsAFailure)
{
    ServiceWorker<> worker;
    std::optional<Outcome> made;
    std::optional<Outcome> refused;
    worker.post([&](const JobScope& job) -> ServiceWorker<>::Finish {
        return [&, ok = job.answer(std::string("Saved")), bad = job.answer(vesk::fail("the file is locked"))] {
            made = ok;
            refused = bad;
        };
    });
    ASSERT_TRUE(worker.wait_idle(10s));
    worker.finish();
    ASSERT_TRUE(made && refused);
    EXPECT_TRUE(made->succeeded());
    EXPECT_EQ(made->message(), "Saved");
    EXPECT_EQ(*refused, Outcome::failure("the file is locked"));
}

TEST(JobScope, AReadAfterTheCallHandsTheScopeToTheAnswerThatTakesIt)
{
    ServiceWorker<int&> worker;
    int state_seen = 0;
    std::optional<Outcome> said;
    request_then_read(
        worker, 7, [](int source) { return vesk::Result<int>(source * 2); }, [](int source) { return source + 1; },
        [](int& seen, int state) { seen = state; },
        [&](const JobScope& job, int&, const vesk::Result<int>& result) { said = job.done(std::to_string(*result)); });
    ASSERT_TRUE(worker.wait_idle(10s));
    worker.finish(state_seen);
    EXPECT_EQ(state_seen, 8);
    ASSERT_TRUE(said);
    EXPECT_TRUE(said->succeeded());
    EXPECT_EQ(said->message(), "14");
}

TEST(JobScope, APolledJobsAnswerComesWithItsScope)
{
    struct Polled {
        std::optional<int> held;
        std::optional<int> try_take() { return std::exchange(held, std::nullopt); }
        std::optional<int> try_receive() { return std::exchange(held, std::nullopt); }
    };
    Polled job{std::nullopt};
    EXPECT_FALSE(JobAnswers::try_take(job));
    job.held = 3;
    auto taken = JobAnswers::try_take(job);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->value, 3);
    EXPECT_TRUE(taken->scope.done("x").succeeded());

    auto [sender, receiver] = one_shot<int>();
    // Nothing sent yet: no answer, and no scope with it.
    EXPECT_FALSE(receiver.try_receive().scope);
    sender.send(5);
    auto received = receiver.try_receive();
    ASSERT_EQ(received.message, 5);
    ASSERT_TRUE(received.scope);
}

} // namespace
} // namespace settings::panes
