// Browsing the network for printers takes as long as the network takes: the
// window keeps drawing frames and shows that a search is under way until the
// result arrives.

#include <condition_variable>
#include <memory>
#include <mutex>

#include <gtest/gtest.h>

#include "os_actions/services.hpp"
#include "panes/printers/printer_keys.hpp"
#include "panes/printers/printers_model.hpp"
#include "panes/printers/printers_pane.hpp"
#include "printers_fixture.hpp"
#include "sim/testing.hpp"
#include "test_support.hpp"
#include "vesk_ui/testing/harness.hpp"
#include "vesk_ui/widgets/button.hpp"
#include "sim_backend/printing.hpp"
#include "sim_backend/services.hpp"

namespace {

namespace printing = os_actions::printing;
namespace keys = settings::panes::printer_keys;

// The real printing service, with a search or a scanner probe that ends
// only when the test lets it (or after a long limit, so a fault cannot hang
// the test).
class HeldSearch final : public printing::Printing {
public:
    enum class Held { Search, Scanners };
    explicit HeldSearch(std::shared_ptr<sim::Machine> machine, Held held = Held::Search)
        : real_(std::move(machine)), held_(held)
    {
    }

    vesk::Result<std::vector<printing::DriverlessPrinter>> discover_driverless() override
    {
        if (held_ == Held::Search)
            hold();
        return real_.discover_driverless();
    }
    vesk::Result<std::vector<printing::Scanner>> scanners() override
    {
        if (held_ == Held::Scanners)
            hold();
        return real_.scanners();
    }
    void release()
    {
        {
            std::lock_guard guard(mutex_);
            open_ = true;
        }
        released_.notify_all();
    }

    vesk::Result<std::vector<printing::PrintQueue>> queues() override { return real_.queues(); }
    vesk::Result<std::vector<printing::PrintJob>> jobs() override { return real_.jobs(); }
    vesk::Status add_driverless(const printing::DriverlessPrinter& p) override { return real_.add_driverless(p); }
    vesk::Status set_default(const std::string& name) override { return real_.set_default(name); }
    vesk::Status set_enabled(const std::string& name, bool on) override { return real_.set_enabled(name, on); }
    vesk::Status remove_queue(const std::string& name) override { return real_.remove_queue(name); }
    vesk::Status cancel_job(const std::string& id) override { return real_.cancel_job(id); }
    vesk::Status retry_job(const std::string& id) override { return real_.retry_job(id); }

private:
    void hold()
    {
        std::unique_lock guard(mutex_);
        (void)released_.wait_for(guard, printers_fixture::worker_limit, [&] { return open_; });
    }

    printing::SimPrinting real_;
    Held held_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool open_ = false;
};

TEST(PrintersResponsive, FramesKeepComingWhileTheSearchRuns)
{
    settings::testing::IsolatedHome home;
    auto machine = sim::testing::machine_from(sim::Machine::seed_text());
    auto held = std::make_shared<HeldSearch>(machine);
    auto services = std::make_shared<os_actions::Services>(sim_backend::services_over(machine));
    services->printing = held;
    settings::SettingsApp* app = nullptr;
    vesk_ui::testing::Harness harness(
        [&]() -> vesk_ui::WidgetBox {
            auto made = settings::SettingsApp::create_with(services);
            app = made.get();
            return made;
        },
        settings::testing::AppHarness::default_options());
    app->select_pane(settings::sections::printers);
    harness.run_until_settled(20);
    // The page has read the printers before the search is asked for.
    auto* pane = dynamic_cast<settings::panes::PrintersPane*>(harness.find_by_type("PrintersPane").front());
    ASSERT_TRUE(pane->model().wait_for_workers(printers_fixture::worker_limit));
    harness.run_until_settled(20);

    const std::string find(keys::discover);
    ASSERT_TRUE(harness.click_id(find));
    auto searching = [&] {
        auto* button = dynamic_cast<vesk_ui::Button*>(harness.find_by_id(find));
        return button != nullptr && button->label() == "Searching\u2026";
    };
    for (int i = 0; i < 5; ++i) {
        auto report = harness.frame();
        (void)report;
        EXPECT_TRUE(searching()) << "frame " << i;
    }

    held->release();
    pane = dynamic_cast<settings::panes::PrintersPane*>(harness.find_by_type("PrintersPane").front());
    ASSERT_TRUE(pane->model().wait_for_workers(printers_fixture::worker_limit));
    harness.run_until_settled(20);
    EXPECT_FALSE(searching());
    EXPECT_NE(harness.find_by_id(keys::add_key("ipp://Hallway-Laser.local:631/ipp/print")), nullptr);
}

// The scanner probe asks every scanner driver and can take many seconds:
// the printers are listed, and a refresh answered, as soon as the printing
// system has answered; the scanners follow when the probe ends.
TEST(PrintersResponsive, PrintersDoNotWaitForTheScannerProbe)
{
    using printers_fixture::Op;
    auto machine = sim::testing::machine_from(printers_fixture::machine_text);
    auto held = std::make_shared<HeldSearch>(machine, HeldSearch::Held::Scanners);
    printers_fixture::AppCells app;
    settings::panes::FrameCells cells;
    cells.attach_command_cell(app.commands);
    cells.attach_status_cell(app.status);
    collab_doc::Document form;
    settings::panes::PrintersModel model{settings::panes::PrinterBackend(held)};
    // Workers run detached and may wake the model after the test ends: what
    // they touch lives as long as the last of them.
    struct Wakes {
        std::mutex mutex;
        std::condition_variable woken;
        bool wake = false;
    };
    auto wakes = std::make_shared<Wakes>();
    auto& mutex = wakes->mutex;
    auto& woken = wakes->woken;
    auto& wake = wakes->wake;
    model.set_wake([wakes] {
        std::lock_guard guard(wakes->mutex);
        wakes->wake = true;
        wakes->woken.notify_all();
    });
    auto now = settings::panes::PrintersModel::Clock::time_point{};
    // Synchronises whenever a worker reports until `done` holds.
    auto sync_until = [&](auto done) {
        auto deadline = std::chrono::steady_clock::now() + printers_fixture::worker_limit;
        while (true) {
            model.sync(form, cells, now);
            if (done())
                return true;
            std::unique_lock guard(mutex);
            if (!woken.wait_until(guard, deadline, [&] { return wake; }))
                return false;
            wake = false;
        }
    };
    ASSERT_TRUE(sync_until([&] { return model.has_snapshot(); }));
    EXPECT_EQ(model.queues().size(), 3u);
    EXPECT_TRUE(model.reading_scanners());
    EXPECT_TRUE(model.scanners().empty());

    const Op refresh{Op::Refresh{}};
    app.accept(refresh);
    ASSERT_TRUE(sync_until([&] { return app.status.get() != settings::OperationStatus::pending(printers_fixture::key_of(refresh)); }));
    EXPECT_EQ(app.status.get(),
              settings::OperationStatus::succeeded(printers_fixture::key_of(refresh), "Printers refreshed."));
    EXPECT_TRUE(model.reading_scanners());

    held->release();
    ASSERT_TRUE(sync_until([&] { return !model.scanners().empty(); }));
    EXPECT_EQ(model.scanners().front().label, "Desk Scanner");
}

} // namespace
