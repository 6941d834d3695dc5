/*
 * Checks display changes that are undone unless someone confirms them in time. A request writes
 * the new layout to display-config.json and a record with the previous layout to
 * display-transaction.json, then waits for an answer. Confirming keeps the change; a revert, or a
 * deadline that passes, restores what was there before. Most tests drive a store with a clock
 * moved by hand, so a deadline passes only when the test says so. Several also read the files
 * directly, to see what a restarted process would find.
 */
#include "settings_store/hardware/display_transaction.hpp"

#include <atomic>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/read_file.hpp"
#include "test_support.hpp"

namespace {

using namespace settings_store::hardware;
namespace st = transaction_state;
using namespace std::chrono_literals;

// Layouts made here differ only in scale, so comparing whole layouts tells which one is in force.
DisplayConfig layout(double scale)
{
    DisplayConfig c;
    auto& e = c.outputs["eDP-1"];
    e.scale = scale;
    e.primary = true;
    return c;
}

// A clock the test moves by hand.
struct ManualClock {
    // Shared, so the function handed to a store reads the same counter the test moves and keeps it
    // alive; atomic, so it may be read on another thread. With the 15 s window, a request at the
    // starting value has its deadline at 1'015'000.
    std::shared_ptr<std::atomic<std::uint64_t>> now = std::make_shared<std::atomic<std::uint64_t>>(1'000'000);
    std::function<std::uint64_t()> fn() const
    {
        return [now = now] { return now->load(); };
    }
};

class DisplayTransactionTest : public ::testing::Test {
protected:
    settings_store::testing::TempDir dir;
    ManualClock clock;

    // Each call opens a new store on the same directory, as a restarted process would. By default
    // the store is told that no hardware snapshot exists.
    std::unique_ptr<TransactionStore> store(std::chrono::milliseconds window = 15s,
                                            std::optional<DisplayHardwareSnapshot> hardware = std::nullopt)
    {
        return std::make_unique<TransactionStore>(TransactionStore::Options{
            .dir = dir.path(), .now_ms = clock.fn(), .window = window, .hardware = [hardware] { return hardware; }});
    }
    void write_layout(const DisplayConfig& c) { ASSERT_TRUE(c.save_at(dir.path() / "display-config.json")); }

    // Waits (briefly, on the store's own timer) until the condition holds.
    template <typename F>
    bool eventually(F condition)
    {
        // Sleeps for about two seconds in total before giving up, then checks one last time after
        // the final sleep.
        for (int i = 0; i < 400; ++i) {
            if (condition())
                return true;
            std::this_thread::sleep_for(5ms);
        }
        return condition();
    }
};

TEST_F(DisplayTransactionTest, RequestAppliesAndAwaitsConfirmationThenKeeps)
{
    write_layout(layout(1.0));
    auto s = store();
    auto t = s->request(layout(1.5)).value();
    EXPECT_EQ(t.state, st::AwaitingConfirmation);
    EXPECT_EQ(t.deadline, 1'000'000u + 15'000u);
    EXPECT_EQ(s->current_layout(), layout(1.5));
    EXPECT_EQ(s->load()->previous, layout(1.0));

    // One millisecond before the deadline, so confirming must still work. Adding the full 15'000
    // is too late, as the test with the killed process shows.
    clock.now->fetch_add(14'999);
    ASSERT_TRUE(s->request_confirmation(t));
    auto kept = s->load().value();
    EXPECT_EQ(kept.state, st::Kept);
    EXPECT_EQ(kept.deadline, std::nullopt);
    EXPECT_TRUE(s->request_confirmation(t)); // already in force

    // Keeping the change cleared its deadline, so time passing no longer undoes it, and neither
    // does a late revert.
    clock.now->fetch_add(60'000);
    EXPECT_EQ(s->current_layout(), layout(1.5));
    EXPECT_FALSE(s->request_revert(t));
}

TEST_F(DisplayTransactionTest, RevertRestoresThePreviousLayout)
{
    write_layout(layout(1.0));
    auto s = store();
    auto t = s->request(layout(2.0)).value();
    ASSERT_TRUE(s->request_revert(t));
    EXPECT_EQ(s->load()->state, st::Reverted);
    EXPECT_EQ(s->current_layout(), layout(1.0));
    // Reverting twice is harmless and succeeds, but a reverted change can no longer be confirmed.
    EXPECT_TRUE(s->request_revert(t));
    EXPECT_FALSE(s->request_confirmation(t));
}

TEST_F(DisplayTransactionTest, TheStoreTimerRevertsWhenNobodyConfirms)
{
    write_layout(layout(1.0));
    // Real time here: the timer must fire by itself, with nobody calling.
    auto s = std::make_unique<TransactionStore>(TransactionStore::Options{
        .dir = dir.path(), .window = 30ms, .hardware = [] { return std::optional<DisplayHardwareSnapshot>(); }});
    auto t = s->request(layout(1.75)).value();
    // Reads the file and does not ask the store, because load itself reverts an overdue change and
    // would hide a timer that never fired.
    auto on_disk = [&] {
        auto text = vesk::read_file(dir.path() / "display-transaction.json");
        return text && text->find("\"state\": 5") != std::string::npos;
    };
    EXPECT_TRUE(eventually(on_disk));
    EXPECT_EQ(DisplayConfig::load_at(dir.path() / "display-config.json").value(), layout(1.0));
    auto reverted = s->load().value();
    EXPECT_EQ(reverted.id, t.id);
    EXPECT_EQ(reverted.message, "display change was not confirmed in time; the previous configuration was restored");
    EXPECT_FALSE(s->request_confirmation(t));
}

TEST_F(DisplayTransactionTest, AKilledProcessIsRevertedAtTheNextLoad)
{
    write_layout(layout(1.0));
    // Forks before either side makes a store, since a fork copies only the calling thread and a
    // store's timer would not follow.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto s = store();
        // SIGKILL lets no destructor or handler run, so the child cannot revert on its way out. A
        // failed request ends in SIGTERM instead, which the parent's check tells apart.
        auto t = s->request(layout(1.25));
        ::kill(::getpid(), t ? SIGKILL : SIGTERM);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(DisplayConfig::load_at(dir.path() / "display-config.json").value(), layout(1.25));

    // Before the deadline the change still waits for its answer ...
    auto s = store();
    // The parent's clock was not moved by the child and still stands at 1'000'000, before the
    // recorded deadline of 1'015'000.
    EXPECT_EQ(s->load()->state, st::AwaitingConfirmation);
    // ... and past it the next load puts the previous layout back.
    clock.now->fetch_add(15'000);
    // The clock now equals the deadline exactly, and that already counts as expired.
    EXPECT_EQ(s->current_layout(), layout(1.0));
    EXPECT_EQ(s->load()->state, st::Reverted);
}

TEST_F(DisplayTransactionTest, AChangeInterruptedMidStepIsRolledBack)
{
    write_layout(layout(1.5));
    // The temporary stream closes at the end of the statement, so the record is on disk before the
    // store opens. It has no deadline, and its previous layout omits the scale, which therefore
    // has to read as 1.0 for the comparison below.
    std::ofstream(dir.path() / "display-transaction.json")
        << R"({"id":7,"state":0,"deadline":null,"message":null,"previous":{"outputs":{"eDP-1":{"primary":true}}},"requested":{}})";
    auto s = store();
    EXPECT_EQ(s->current_layout(), layout(1.0));
    EXPECT_EQ(s->load()->state, st::Reverted);
}

TEST_F(DisplayTransactionTest, ASecondRequestFallsBackToTheLastConfirmedLayout)
{
    write_layout(layout(1.0));
    auto s = store();
    auto first = s->request(layout(1.25)).value();
    auto second = s->request(layout(1.5)).value();
    EXPECT_EQ(second.id, first.id + 1);
    // The first change was never confirmed, so the fallback is still 1.0 and not the 1.25 in force
    // when the second request came.
    EXPECT_EQ(second.previous, layout(1.0));
    EXPECT_FALSE(s->request_confirmation(first)); // no longer current
    ASSERT_TRUE(s->request_revert(second));
    EXPECT_EQ(s->current_layout(), layout(1.0));
}

TEST_F(DisplayTransactionTest, ALayoutTheOutputsCannotDriveIsRejected)
{
    DisplayHardwareSnapshot hw;
    OutputDescriptor o;
    o.connector = "eDP-1";
    hw.cards.push_back({"card0", {o}});
    write_layout(layout(1.0));
    auto s = store(15s, hw);
    // A rejected layout is not a failed call: the request returns a transaction whose state and
    // message carry the refusal, and the stored layout stays.
    auto t = s->request(layout(8.0)).value();
    EXPECT_EQ(t.state, st::Rejected);
    EXPECT_EQ(t.message, "display configuration is not valid for the connected outputs: output eDP-1 has a scale outside 0.5 to 4");
    EXPECT_EQ(s->current_layout(), layout(1.0));
}

TEST_F(DisplayTransactionTest, AnUnreadableTransactionIsRefusedNotReplaced)
{
    const std::string garbage = R"({"id":3,"state":1,"previous":)";
    std::ofstream(dir.path() / "display-transaction.json") << garbage;
    auto s = store();
    EXPECT_FALSE(s->request(layout(2.0)));
    EXPECT_EQ(s->load(), std::nullopt);
    // The damaged record may be the only trace of a pending change, so it is compared byte for
    // byte.
    EXPECT_EQ(vesk::read_file(dir.path() / "display-transaction.json").value(), garbage);
}

TEST(DisplayTransactionShared, NeedsAConfigurationRoot)
{
    // With both variables unset no configuration directory can be found: a request fails, while
    // the two loads fall back to an empty optional and the default layout.
    settings_store::testing::ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
    settings_store::testing::ScopedEnv home("HOME", std::nullopt);
    EXPECT_EQ(DisplayTransaction::request(layout(1.0)).error().text, "no config dir");
    EXPECT_EQ(DisplayTransaction::load(), std::nullopt);
    EXPECT_EQ(DisplayConfig::load(), DisplayConfig{});
}

// Another program moves the second output and adds a member of its own
// after the page staged a new scale: applying makes only the staged change,
// on the layout as it then stands, and reverting undoes only that change.
TEST_F(DisplayTransactionTest, AChangeMadeElsewhereSinceStagingIsKeptByApplyAndRevert)
{
    // The layout as the page saw it, with the second output at 0. The file is then rewritten with
    // that output at 1920.
    DisplayConfig staged_from = layout(1.0);
    staged_from.outputs["HDMI-A-1"].x = 0;
    write_layout(staged_from);
    DisplayConfig staged = staged_from;
    staged.outputs["eDP-1"].scale = 2.0;

    const auto file = dir.path() / "display-config.json";
    {
        std::ofstream(file) << R"({"outputs": {"eDP-1": {"scale": 1.0, "primary": true, "zz.newer": "x"},
            "HDMI-A-1": {"x": 1920}}, "zz.other.program": 1})";
    }
    // The staged scale of 2.0 together with the position the other program wrote.
    DisplayConfig expected = staged;
    expected.outputs["HDMI-A-1"].x = 1920;

    auto s = store();
    // Given both layouts, the store can apply just their difference, here the scale of eDP-1.
    auto t = s->request(staged, staged_from).value();
    EXPECT_EQ(t.state, st::AwaitingConfirmation);
    EXPECT_EQ(s->current_layout(), expected);
    // DisplayConfig comparisons say nothing of members it does not know, so the raw text is
    // searched for them.
    const auto kept = [&] {
        const auto text = vesk::read_file(file).value_or("");
        return text.find("zz.newer") != std::string::npos && text.find("zz.other.program") != std::string::npos;
    };
    EXPECT_TRUE(kept());

    ASSERT_TRUE(s->request_revert(t));
    // Only the scale goes back. The position stays at 1920 and does not return to the 0 in
    // `staged_from`.
    expected.outputs["eDP-1"].scale = 1.0;
    EXPECT_EQ(s->current_layout(), expected);
    EXPECT_TRUE(kept());
}

// A layout file cut short is never taken as the empty layout: a request is
// refused in words and writes nothing (so no later revert "restores" an
// empty layout), and a look at the store says the file does not read.
TEST_F(DisplayTransactionTest, ALayoutFileCutShortRefusesARequestAndIsLeftAsItIs)
{
    const auto file = dir.path() / "display-config.json";
    const std::string cut = R"({"outputs": {"eDP-1": {"scale": 1.)";
    {
        std::ofstream(file) << cut;
    }
    auto s = store();
    auto refused = s->request(layout(1.5));
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().text.find("the stored display layout could not be read"), std::string::npos)
        << refused.error().text;
    EXPECT_EQ(vesk::read_file(file).value(), cut);
    // No record may be left either, or a later load would have a change to roll back.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "display-transaction.json"));

    auto state = s->state();
    ASSERT_FALSE(state);
    EXPECT_NE(state.error().text.find("could not be read"), std::string::npos) << state.error().text;
}

} // namespace
