// The model manager's last answer as the catalogue reads it: a look never
// waits for the manager, the manager is asked again only when the machine
// changed or the answer aged, and the pane's own reads stand in for it.

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "base/testing/temp_dir.hpp"
#include "panes/agent_models/catalogue_snapshot.hpp"
#include "areas/agent_models/snapshot_board.hpp"

namespace {

namespace fs = std::filesystem;
namespace am = settings::panes::agent_models;
namespace models = settings::areas::agent_models;
using std::chrono::milliseconds;
using std::chrono::seconds;

// A manager that counts how often it is asked and answers only when the
// test lets it. Its state outlives the test: a read's thread may still be
// ending when the test is over.
class Manager {
public:
    models::SnapshotBoard::Read read()
    {
        return [state = state_](std::stop_token stop) -> vesk::Result<models::LocalModelSnapshot> {
            std::unique_lock guard(state->mutex);
            ++state->asked;
            state->changed.notify_all();
            if (!state->changed.wait(guard, stop, [&] { return state->open; }))
                return vesk::fail("stopped");
            if (state->fail)
                return vesk::fail("model service is unavailable: program not found: vesk-model-manager");
            models::LocalModelSnapshot snapshot;
            snapshot.hardware.memory_gib = state->memory;
            return snapshot;
        };
    }
    void answer(std::uint16_t memory, bool fail = false)
    {
        {
            std::lock_guard guard(state_->mutex);
            state_->open = true;
            state_->memory = memory;
            state_->fail = fail;
        }
        state_->changed.notify_all();
    }
    void hold()
    {
        std::lock_guard guard(state_->mutex);
        state_->open = false;
    }
    // Waits until the manager was asked `times` times in all.
    bool asked(int times)
    {
        std::unique_lock guard(state_->mutex);
        return state_->changed.wait_for(guard, std::chrono::seconds(20), [&] { return state_->asked >= times; });
    }
    int asked_so_far()
    {
        std::lock_guard guard(state_->mutex);
        return state_->asked;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable_any changed;
        int asked = 0;
        bool open = false;
        bool fail = false;
        std::uint16_t memory = 0;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Long enough that only a change of the machine makes an answer old.
constexpr std::chrono::hours lasting{1};

std::uint16_t memory_of(const std::optional<vesk::Result<models::LocalModelSnapshot>>& answer)
{
    return answer && *answer ? (*answer)->hardware.memory_gib : 0;
}

class SnapshotBoardTest : public ::testing::Test {
protected:
    SnapshotBoardTest() { std::ofstream(state_) << "{}"; }
    ~SnapshotBoardTest() override { manager_.answer(0); }

    vesk::testing::TempDir temp_;
    fs::path state_ = temp_.path() / "machine.json";
    Manager manager_;
};

TEST_F(SnapshotBoardTest, ALookNeverWaitsAndTheManagerIsAskedAgainOnlyWhenTheMachineChanged)
{
    models::SnapshotBoard board(state_, manager_.read(), lasting);
    // The manager has not answered: the look comes back at once, empty.
    EXPECT_FALSE(board.latest().has_value());
    ASSERT_TRUE(manager_.asked(1));
    EXPECT_FALSE(board.wait_for_read(milliseconds(0)));
    manager_.answer(16, /*fail=*/true);
    ASSERT_TRUE(board.wait_for_read(seconds(20)));
    // A failing manager's answer stands too, until the machine changes.
    auto failed = board.latest();
    ASSERT_TRUE(failed.has_value());
    EXPECT_FALSE(*failed);
    EXPECT_FALSE(board.latest().value());
    EXPECT_TRUE(board.wait_for_read(milliseconds(0))); // no read under way
    EXPECT_EQ(manager_.asked_so_far(), 1);

    manager_.hold();
    std::ofstream(state_) << R"({"models": {}})";
    // The last answer still comes back at once; a new read goes on meanwhile.
    EXPECT_FALSE(board.latest().value());
    ASSERT_TRUE(manager_.asked(2));
    manager_.answer(32);
    ASSERT_TRUE(board.wait_for_read(seconds(20)));
    EXPECT_EQ(memory_of(board.latest()), 32);
    EXPECT_TRUE(board.wait_for_read(milliseconds(0)));
    EXPECT_EQ(manager_.asked_so_far(), 2);
}

TEST_F(SnapshotBoardTest, ThePanesAnswerStandsForTheManager)
{
    models::SnapshotBoard board(state_, manager_.read(), lasting);
    models::LocalModelSnapshot posted;
    posted.hardware.memory_gib = 64;
    board.post(posted);
    EXPECT_EQ(memory_of(board.latest()), 64);
    EXPECT_TRUE(board.wait_for_read(milliseconds(0)));
    EXPECT_EQ(manager_.asked_so_far(), 0);

    // A read that began before the pane's newer answer does not replace it.
    std::ofstream(state_) << R"({"models": {"models": []}})";
    (void)board.latest();
    ASSERT_TRUE(manager_.asked(1));
    posted.hardware.memory_gib = 48;
    board.post(posted);
    manager_.answer(8);
    ASSERT_TRUE(board.wait_for_read(seconds(20)));
    EXPECT_EQ(memory_of(board.latest()), 48);
}

TEST_F(SnapshotBoardTest, WithNothingToFollowEveryLookAsksOneReadAtATime)
{
    models::SnapshotBoard board(std::nullopt, manager_.read());
    (void)board.latest();
    ASSERT_TRUE(manager_.asked(1));
    (void)board.latest(); // the first read is still under way
    manager_.answer(4);
    ASSERT_TRUE(board.wait_for_read(seconds(20)));
    EXPECT_EQ(manager_.asked_so_far(), 1);
    EXPECT_EQ(memory_of(board.latest()), 4);
    ASSERT_TRUE(manager_.asked(2));

    models::SnapshotBoard gone(temp_.path() / "absent.json", manager_.read());
    ASSERT_TRUE(board.wait_for_read(seconds(20)));
    (void)gone.latest();
    ASSERT_TRUE(manager_.asked(3));
    ASSERT_TRUE(gone.wait_for_read(seconds(20)));
    (void)gone.latest();
    ASSERT_TRUE(manager_.asked(4));
}

// The action list while the manager's first answer is out: it says the
// models are loading rather than listing a machine without any, and the
// next list after the answer holds them.
TEST_F(SnapshotBoardTest, TheListSaysModelsAreLoadingUntilTheManagerAnswers)
{
    models::SnapshotBoard board(state_, manager_.read(), lasting);
    auto listed = [&] {
        std::vector<std::pair<std::string, std::string>> children;
        const auto section = settings::section_actions::personal::agent_models_section(
            agent_provider_config::ProviderConfig{}, am::catalogue_snapshot(board.latest()));
        for (const auto& child : section.children)
            children.emplace_back(child.id, child.title);
        return children;
    };
    using Children = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(listed(), (Children{{"settings.agent-models-status", "Local models are loading…"}}));

    ASSERT_TRUE(manager_.asked(1));
    manager_.answer(16);
    ASSERT_TRUE(board.wait_for_read(seconds(20)));
    models::LocalModelSnapshot answered;
    models::InstalledLocalModel model;
    model.package.id = "pkg.small";
    model.package.name = "Small model";
    model.phase.value = models::LocalModelPhase::Ready{false, std::nullopt};
    answered.models.push_back(model);
    board.post(answered);
    EXPECT_EQ(listed(), (Children{{"settings.agent-model:pkg.small", "Small model"}}));
}

} // namespace
