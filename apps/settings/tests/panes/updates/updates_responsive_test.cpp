// Programs of the update machinery can take minutes. The window keeps
// drawing while one runs and shows what is under way; a program that does
// not finish within its limit ends the request with a sentence.

#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

#include "actions/operation_encoding.hpp"
#include "os_actions/services.hpp"
#include "panes/updates/updates_pane.hpp"
#include "prefs/prefs.hpp"
#include "sim/testing.hpp"
#include "test_support.hpp"
#include "updates_fixture.hpp"
#include "vesk_ui/testing/harness.hpp"
#include "vesk_ui/widgets/button.hpp"
#include "widgets/status_banner.hpp"
#include "sim_backend/services.hpp"

namespace {

using settings::panes::UpdatesPane;
namespace updates = settings::panes::updates;
using Op = settings::actions::UpdateOperation;

// The machine's own back end, with a rollback that ends only when the test
// lets it (or after a long limit, so a fault cannot hang the test).
class HeldRollback final : public updates::UpdateBackend {
public:
    // Wraps the backend already in the sources, so everything but the wait still acts on the
    // simulated machine.
    explicit HeldRollback(std::shared_ptr<updates::UpdateBackend> real) : real_(std::move(real)) {}

    vesk::Status roll_back() override
    {
        {
            // The predicate is tested before sleeping, so a release() that comes before this wait
            // is not lost. The result is dropped on purpose: after 60 seconds the rollback goes
            // ahead just as if it had been released.
            std::unique_lock guard(mutex_);
            (void)released_.wait_for(guard, updates_fixture::worker_limit, [&] { return open_; });
        }
        // Called after the inner scope has given up the mutex, so release() need not wait for the
        // real rollback to end.
        return real_->roll_back();
    }
    // Opens the gate for good: open_ is not set back, so a later roll_back() passes straight
    // through.
    void release()
    {
        {
            std::lock_guard guard(mutex_);
            // Set under the mutex, since the waiting thread reads it there; a change between its
            // check and its sleep could otherwise go unnoticed.
            open_ = true;
        }
        released_.notify_all();
    }

    updates::TriState automatic_updates_state() override { return real_->automatic_updates_state(); }
    vesk::Status set_automatic_updates(bool enabled) override { return real_->set_automatic_updates(enabled); }
    std::optional<std::string> rollback_image_label() override { return real_->rollback_image_label(); }
    std::string update_schedule() override { return real_->update_schedule(); }
    vesk::Status set_update_schedule(std::string_view label) override { return real_->set_update_schedule(label); }
    bool metered_downloads_allowed() override { return real_->metered_downloads_allowed(); }
    vesk::Status set_metered_downloads(bool allowed) override { return real_->set_metered_downloads(allowed); }
    vesk::Status run_update_service() override { return real_->run_update_service(); }
    vesk::Result<updates::FirmwareLists> refresh_firmware() override { return real_->refresh_firmware(); }

private:
    std::shared_ptr<updates::UpdateBackend> real_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool open_ = false;
};

// One UpdatesPane in a harness without the application around it. The test holds the status and
// command cells itself, publishes requests into them and reads the outcome from them.
struct PaneOnItsOwn {
    explicit PaneOnItsOwn(std::function<void(updates::UpdateSources&)> edit)
        : services(sim_backend::services_over(system.machine())),
          harness([&]() -> vesk_ui::WidgetBox {
              auto sources = updates::UpdateSources::from_services(&services);
              // What the window would hand the pane: settings.json as read
              // beside its interface thread.
              sources.load_prefs = [stored = stored] { return stored; };
              // Runs last, so a test can wrap or replace what is already filled in, such as
              // sources.backend, before the pane takes the sources over.
              edit(sources);
              auto made = UpdatesPane::over(std::move(sources)).with_status_cell(status).with_command_cell(commands);
              return settings::testing::in_page(vesk_ui::boxed(std::move(made)));
          }, settings::testing::AppHarness::default_options())
    {
        settle();
    }

    UpdatesPane& pane() { return *dynamic_cast<UpdatesPane*>(harness.find_by_type("UpdatesPane").front()); }

    // Alternates waiting for the workers with drawing a frame, since a finished worker's result is
    // taken in when the pane is next synced. Twenty rounds bound the loop should the model stay
    // busy.
    void settle()
    {
        for (int round = 0; round < 20 && pane().model().busy(); ++round) {
            EXPECT_TRUE(pane().model().wait_for_workers(updates_fixture::worker_limit));
            harness.frame();
        }
        harness.run_until_settled(20);
    }

    // As the application hands a request to the pane.
    void request(const Op& operation)
    {
        (void)status.publish(settings::OperationStatus::pending(
            settings::actions::operation_key(settings::actions::update_operation_id, operation)));
        (void)commands.publish(settings::DeviceLocalCommand{operation});
    }

    // The order of the members matters from here on: the isolated home has to stand before the
    // preferences are loaded on the next line.
    settings::testing::IsolatedHome home;
    settings::prefs::UpdatePrefs stored = settings::prefs::load().updates;
    // Sets PATH and the system root in the environment, and must come before services, which is
    // built over its machine.
    updates_fixture::UpdatesMachine system;
    os_actions::Services services;
    settings::StatusCell status{settings::OperationStatus::idle()};
    settings::CommandCell commands{settings::DeviceLocalCommand::none()};
    // Last, because its builder uses the services, preferences and cells above; being last it is
    // also destroyed first, while they still exist.
    vesk_ui::testing::Harness harness;
};

TEST(UpdatesResponsive, FramesKeepComingWhileTheRollbackRuns)
{
    // Filled in by the edit callback while setup is constructed, so the test keeps a handle on the
    // gate inside the pane's backend.
    std::shared_ptr<HeldRollback> held;
    PaneOnItsOwn setup([&](updates::UpdateSources& sources) {
        held = std::make_shared<HeldRollback>(sources.backend);
        sources.backend = held;
    });
    setup.request(Op{Op::Rollback{}});
    // The three signs that must hold together during the rollback: the model reports a running
    // change, the button cannot be pressed again and the first banner shows progress.
    auto rolling = [&] {
        auto* button = dynamic_cast<vesk_ui::Button*>(setup.harness.find_by_id("settings.updates.rollback"));
        auto banners = setup.harness.find_by_type("StatusBanner");
        return setup.pane().model().change_running() && button != nullptr && !button->is_enabled() &&
               !banners.empty() &&
               dynamic_cast<settings::widgets::StatusBanner*>(banners.front())->tone() ==
                   settings::widgets::StatusTone::Progress;
    };
    std::uint64_t drawn = 0;
    // Plain frames rather than settle(), which would wait on the held worker. The first frame must
    // already show the rollback, as it is the one that picks up the published request.
    for (int i = 0; i < 5; ++i) {
        auto report = setup.harness.frame();
        drawn += report.drawn ? 1 : 0;
        EXPECT_TRUE(rolling()) << "frame " << i;
    }
    // One drawn frame is enough, since a frame in which nothing changed may report that it drew
    // nothing.
    EXPECT_GT(drawn, 0u);
    EXPECT_TRUE(setup.harness.find_by_label("Rolling back to the previous image\u2026") != nullptr);

    // Must come before settle(): both waits have the same 60-second limit, so settling first would
    // run into it.
    held->release();
    setup.settle();
    EXPECT_FALSE(setup.pane().model().change_running());
    auto outcome = setup.status.get();
    const auto* done = std::get_if<settings::OperationStatus::Succeeded>(&outcome.value);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->message, "Previous system image selected for next boot.");
}

TEST(UpdatesResponsive, ACommandPastItsLimitEndsTheRequest)
{
    PaneOnItsOwn setup([](updates::UpdateSources& sources) {
        // Built anew rather than wrapped, as the limits are given at construction. The paths come
        // from the environment that the fixture's machine has already set.
        sources.backend = std::make_shared<updates::SystemUpdateBackend>(
            sources.firmware, vesk::SystemPaths::from_environment(), updates::CommandLimits{10, 1, 1, 1});
    });
    setup.system.fail_systemctl_changes("slow");
    setup.request(Op{Op::SetMetered{true}});
    // Lets the pane pick up the request, so that settle() finds the model busy and waits for its
    // worker.
    setup.harness.frame();
    setup.settle();
    auto outcome = setup.status.get();
    const auto* failed = std::get_if<settings::OperationStatus::Failed>(&outcome.value);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->message, "Metered-network policy could not be changed: systemctl command failed: systemctl "
                               "did not finish within 1 second");
    // The request asked for On, but the reading stays at what the machine has in force.
    EXPECT_EQ(setup.pane().model().reading().metered, updates::TriState::Off);
}

} // namespace
