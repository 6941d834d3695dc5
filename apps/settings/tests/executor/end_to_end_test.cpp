// The executor driven through the toolkit's action host, as a desktop
// component drives the application.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "accounts/account_store.hpp"
#include "accounts/paths.hpp"
#include "accounts/secret_vault.hpp"
#include "actions/operation_encoding.hpp"
#include "application_root.hpp"
#include "fixture.hpp"
#include "prefs/prefs.hpp"
#include "vesk_ui/testing/harness.hpp"

namespace settings::executor {
namespace {

using testing::ExecutorFixture;
using testing::ExecutorRoot;
using vesk_ui::PollOutcome;
using vesk_ui::StartOutcome;

// Answers only once the test opens it.
class HeldProbe final : public AccountProbe {
public:
    // Blocks the calling thread until open is set, so it must not be called on the test's own
    // thread. It ignores the account and the secret and succeeds once let go.
    vesk::Result<std::string> check(const accounts::Account&, const vesk::SecretString&) override
    {
        while (!open.load())
            std::this_thread::yield();
        return std::string("signed in");
    }
    // Atomic because the test sets it while another thread spins on it. It is not reset, so later
    // checks pass straight through.
    std::atomic<bool> open{false};
};

// Runs operations against the executor inside the harness's root widget, reached through app. The
// cells are shared with the fixture, so a test can play the pane by reading the command and
// publishing the outcome itself.
class ThroughTheHost : public ExecutorFixture {
protected:
    ThroughTheHost()
        : harness([this] {
              auto root = std::make_unique<ExecutorRoot>(cells, executor_services());
              app = root.get();
              return root;
          })
    {
        // The first frame runs the root's sync, where the executor can receive its wake before a
        // test starts anything.
        harness.frame();
    }

    // This body runs before the harness and its executor are destroyed, so a check still spinning
    // in the probe can end first.
    ~ThroughTheHost() override { held->open = true; }

    bool started(const vesk_ui::ActionHost::Started& s) { return std::holds_alternative<StartOutcome::Started>(s.outcome.value); }

    // Runs frames, waiting on the loop's wake between them, until the
    // application's executor has taken its worker's answer.
    void settle_app()
    {
        // A failed ASSERT leaves only this helper; the calling test carries on with the failure
        // recorded.
        ASSERT_TRUE(harness.run_until([&] { return !app->executor().awaiting_device(); }))
            << "the executor's worker never answered";
    }

    // Must be declared before harness: members are initialised in order, and probe has to be set
    // when the builder calls executor_services().
    std::shared_ptr<HeldProbe> held = [this] {
        auto p = std::make_shared<HeldProbe>();
        probe = p;
        return p;
    }();
    // Also has to precede harness, or this null initialiser could overwrite the pointer that the
    // builder stored.
    ExecutorRoot* app = nullptr;
    vesk_ui::testing::Harness harness;
};

TEST_F(ThroughTheHost, ASecondDeviceLocalStartIsRefusedWhileOneRuns)
{
    auto first = harness.start_operation(1, actions::printer_operation_id, R"({"SetDefault":{"name":"Home_Inkjet"}})");
    ASSERT_TRUE(started(first));
    settle_app();
    // A power change is refused while a printer change waits: the device-local operations share
    // one slot, whatever their kind.
    auto second = harness.start_operation(1, actions::power_operation_id, R"({"SetProfile":{"profile":"Balanced"}})");
    EXPECT_EQ(second.outcome, StartOutcome::failed("another device-local Settings operation is still running"));
    EXPECT_TRUE(harness.poll(first.handle).is_none());

    // The pane performs it and publishes its outcome.
    auto key = *actions::device_local_operation_key(actions::printer_operation_id,
                                                    R"({"SetDefault":{"name":"Home_Inkjet"}})");
    // The outcome is matched by its key, which is why the key is derived from the same action id
    // and payload as the start.
    ASSERT_TRUE(publish_outcome(cells.status, key, true, "default printer changed"));
    EXPECT_EQ(harness.poll_until_done(first.handle), PollOutcome::completed(first.handle, "default printer changed"));
    // The slot is free again once the outcome has been polled.
    EXPECT_TRUE(started(harness.start_operation(1, actions::power_operation_id, R"({"SetProfile":{"profile":"Balanced"}})")));
}

TEST_F(ThroughTheHost, AnOperationAppliedOnTheWorkerEndsAtTheFirstPollAfterIt)
{
    // A change of settings.json is made on the executor's worker (its lock
    // may be held by another program) and reported at the first poll after
    // it.
    auto add = harness.start_operation(1, actions::keyboard_source_operation_id, R"({"Add":{"label":"German"}})");
    ASSERT_TRUE(started(add));
    settle_app();
    // A single poll is enough here because settle_app() has already waited for the worker.
    EXPECT_EQ(harness.poll(add.handle), PollOutcome::completed(add.handle, "Keyboard input source added."));
    auto sources = prefs::load_at(settings_file()).input.keyboard_layouts;
    // The label German is stored as the layout code de, added after the us entry.
    EXPECT_EQ(sources, (std::vector<std::string>{"us", "de"}));

    // So is a change through the time service.
    auto ntp = harness.start_operation(1, actions::time_date_operation_id, R"({"SetAutomaticTime":{"enabled":false}})");
    ASSERT_TRUE(started(ntp));
    settle_app();
    EXPECT_EQ(harness.poll(ntp.handle), PollOutcome::completed(ntp.handle, "Automatic time updated."));
    EXPECT_EQ(app->selected.back(), settings::sections::time_date);
}

TEST_F(ThroughTheHost, ASelectionAwayFromAWaitingPaneFailsItsOperation)
{
    auto op = harness.start_operation(1, actions::printer_operation_id, R"({"SetDefault":{"name":"Home_Inkjet"}})");
    ASSERT_TRUE(started(op));
    settle_app();
    // The command must still be waiting in its cell, or the selection below would have nothing to
    // withdraw.
    ASSERT_NE(cells.device_local_command.get(), DeviceLocalCommand::none());
    // Opening another pane reaches select_pane, whose rebuild calls pane_dropped, and that fails
    // the waiting printer operation.
    ASSERT_EQ(harness.start_operation(2, actions::open_pane_action_id, R"("sound")").outcome,
              StartOutcome::completed({{}, "Opened Sound."}));
    auto outcome = harness.poll(op.handle);
    ASSERT_TRUE(std::holds_alternative<PollOutcome::Failed>(outcome.value));
    EXPECT_EQ(std::get<PollOutcome::Failed>(outcome.value).code, "device_local_operation_failed");
    EXPECT_EQ(cells.device_local_command.get(), DeviceLocalCommand::none());
    EXPECT_TRUE(started(harness.start_operation(1, actions::power_operation_id, R"({"SetProfile":{"profile":"Balanced"}})")));
}

TEST_F(ThroughTheHost, CancellingAnAccountCheckLetsANewOneStart)
{
    const auto root = dir.path() / "accounts";
    auto store = accounts::AccountStore::load_in(root);
    store.upsert(accounts::Account::new_account("mail-1", "email"));
    ASSERT_TRUE(store.save_in(root));
    auto vault = accounts::SecretVault::open_in(accounts::vault_dir_in(root));
    // The probe is handed a secret along with the account, so the credential is seeded as well as
    // the record.
    vault.put("mail-1", accounts::VaultEntry{vesk::SecretString("app-password"), {}});
    ASSERT_TRUE(vault.try_save());

    auto check = harness.start_operation(1, actions::account_operation_id, R"({"Test":{"id":"mail-1"}})");
    ASSERT_TRUE(started(check));
    // The probe is still shut, so the cancel has to be answered without the check having finished.
    EXPECT_EQ(harness.poll(check.handle, true), PollOutcome::cancelled(check.handle, "connection check cancelled"));
    // The first check's call may still be blocked in the probe at this point; it must not keep the
    // second from starting.
    auto again = harness.start_operation(1, actions::account_operation_id, R"({"Test":{"id":"mail-1"}})");
    ASSERT_TRUE(started(again));
    // One flag releases every call held in the probe, the cancelled check's included, yet the
    // outcome awaited below must carry the second handle.
    held->open = true;
    // Answered once the check is kept in the account's status.
    EXPECT_EQ(harness.poll_until_done(again.handle), PollOutcome::completed(again.handle, "signed in", 1));
}

} // namespace
} // namespace settings::executor
