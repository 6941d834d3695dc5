// Every printer action reaches the printing system on the pane's action
// worker. Here the system holds each change until the test lets it go, and
// the window goes on meanwhile: the operation is still out, the row's
// buttons are disabled and the one pressed says what is under way; the
// outcome (the operation's and the pane's) comes with the system's answer,
// and the lists are read again after it.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "held_printing.hpp"
#include "os_actions/services.hpp"
#include "panes/printers/printer_keys.hpp"
#include "panes/printers/printers_pane.hpp"
#include "printers_fixture.hpp"
#include "sim_backend/printing.hpp"
#include "sim_backend/services.hpp"
#include "test_support.hpp"
#include "vesk_ui/testing/harness.hpp"
#include "vesk_ui/widgets/button.hpp"

namespace {

using printers_fixture::HeldPrinting;
using vesk_ui::PollOutcome;
using vesk_ui::StartOutcome;
namespace keys = settings::panes::printer_keys;

class PrintersHeldActions : public ::testing::Test {
public:
    PrintersHeldActions()
        : harness(
              [this]() -> vesk_ui::WidgetBox {
                  auto given = std::make_shared<os_actions::Services>(sim_backend::services_over(machine));
                  given->printing = held;
                  auto made = settings::SettingsApp::create_with(std::move(given));
                  app = made.get();
                  return made;
              },
              settings::testing::AppHarness::default_options())
    {
        // Tall enough that every row's buttons can be clicked.
        harness.set_viewport(vesk_ui::Viewport{1280.0, 1800.0, 1.0f, 1.0f});
        app->select_pane(settings::sections::printers);
        settle();
        // Looked for first, so a found printer can be added.
        held->gate().open();
        EXPECT_TRUE(harness.click_id(keys::discover));
        settle();
    }
    ~PrintersHeldActions() override { held->gate().open(); }

    settings::panes::PrintersPane& pane()
    {
        return *dynamic_cast<settings::panes::PrintersPane*>(harness.find_by_type("PrintersPane").front());
    }
    // Frames until the pane's workers have answered and the tree settled.
    void settle()
    {
        for (int round = 0; round < 20; ++round) {
            harness.run_until_settled(20);
            const auto& model = pane().model();
            if (!model.refreshing() && !model.discovering() && !model.acting())
                return;
            ASSERT_TRUE(model.wait_for_workers(printers_fixture::worker_limit));
        }
    }
    vesk_ui::Button* button(std::string_view id) { return dynamic_cast<vesk_ui::Button*>(harness.find_by_id(id)); }
    bool shows(std::string_view text)
    {
        return harness.accessibility_json().find(std::string(text)) != std::string::npos;
    }

    settings::testing::IsolatedHome home;
    std::shared_ptr<sim::Machine> machine = printers_fixture::printers_machine();
    std::shared_ptr<HeldPrinting> held =
        std::make_shared<HeldPrinting>(std::make_shared<os_actions::printing::SimPrinting>(machine));
    settings::SettingsApp* app = nullptr;
    vesk_ui::testing::Harness harness;
};

std::string message_of(const PollOutcome& outcome)
{
    if (const auto* done = std::get_if<PollOutcome::Completed>(&outcome.value))
        return "completed: " + done->message;
    if (const auto* failed = std::get_if<PollOutcome::Failed>(&outcome.value))
        return "failed: " + failed->message;
    return "not finished";
}

TEST_F(PrintersHeldActions, AnActionIsPendingWhileTheSystemHoldsItAndEndsWithItsAnswer)
{
    struct Case {
        const char* name;
        // Started through the action host with this payload, or pressed in
        // the pane.
        std::optional<std::string> payload;
        // The button that says what is under way while the system holds it.
        std::string pressed;
        const char* progress;
        // Another button of the same row, disabled meanwhile.
        std::optional<std::string> also_disabled;
        std::optional<std::string> refusal;
        // The operation's outcome (through the action host only).
        const char* outcome;
        // A button the row offers afterwards, and the pane's text then.
        std::optional<std::string> offered_after;
        std::optional<std::string> shown_after;
    };
    const Case cases[] = {
        {"pause through the host", R"({"SetEnabled":{"name":"Office Laser","enabled":false}})",
         keys::queue_key("pause", "Office Laser"), "Pausing\u2026", keys::queue_key("remove", "Office Laser"),
         std::nullopt, "completed: Office Laser paused.", keys::queue_key("resume", "Office Laser"), std::nullopt},
        {"resume pressed in the pane", std::nullopt, keys::queue_key("resume", "Office Laser"), "Resuming\u2026",
         keys::queue_key("remove", "Office Laser"), std::nullopt, nullptr, keys::queue_key("pause", "Office Laser"),
         std::nullopt},
        {"default through the host", R"({"SetDefault":{"name":"Office-Laser"}})",
         keys::queue_key("default", "Office-Laser"), "Making default\u2026", keys::queue_key("pause", "Office-Laser"),
         std::nullopt, "completed: Office-Laser is now the default printer.",
         keys::queue_key("default", "Office Laser"), std::nullopt},
        {"cancel the system refuses", R"({"CancelJob":{"id":"Office Laser-7"}})",
         keys::job_key("cancel", "Office Laser-7"), "Canceling\u2026", std::nullopt, "job is locked",
         "failed: job is locked", keys::job_key("cancel", "Office Laser-7"), "job is locked"},
        {"retry pressed in the pane", std::nullopt, keys::job_key("retry", "Office-Laser-7"), "Retrying\u2026",
         keys::job_key("cancel", "Office-Laser-7"), std::nullopt, nullptr, keys::job_key("cancel", "Office-Laser-7"),
         std::nullopt},
        // Pressed under the pointer, the row says it was added; the new
        // queue joins the printers above once the pointer goes there.
        {"add pressed in the pane", std::nullopt, keys::add_key("ipp://hall.local:631/ipp/print"), "Adding\u2026",
         std::nullopt, std::nullopt, nullptr, std::nullopt, "\"Added\""},
        {"remove through the host", R"({"Remove":{"name":"Garage"}})", keys::queue_key("confirm_remove", "Garage"),
         "Removing\u2026", keys::queue_key("resume", "Garage"), std::nullopt, "completed: Garage removed.",
         std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each press is its own, never the rest of a double-click on the
        // button the case before left in its place.
        harness.advance(vesk_ui::double_click_time);
        held->gate().close();
        held->refuse_with(c.refusal);
        const int calls_before = held->gate().calls();

        std::optional<vesk_ui::OperationHandle> handle;
        if (c.payload) {
            auto started = harness.start_operation(1, settings::actions::printer_operation_id, *c.payload);
            ASSERT_TRUE(std::holds_alternative<StartOutcome::Started>(started.outcome.value));
            handle = started.handle;
        } else {
            ASSERT_TRUE(harness.click_id(c.pressed));
        }
        // The frames came back while the system holds the change.
        ASSERT_TRUE(settings::testing::frames_until_held(harness, held->gate(), calls_before))
            << "no call was held off the interface thread";
        harness.run_until_settled(20);
        if (handle) {
            EXPECT_TRUE(harness.poll(*handle).is_none());
            EXPECT_TRUE(app->operation_executor().operation_running());
        }
        auto* pressed = button(c.pressed);
        ASSERT_NE(pressed, nullptr);
        EXPECT_EQ(pressed->label(), c.progress);
        EXPECT_FALSE(pressed->is_enabled());
        if (c.also_disabled) {
            ASSERT_NE(button(*c.also_disabled), nullptr);
            EXPECT_FALSE(button(*c.also_disabled)->is_enabled());
        }

        held->gate().open();
        settle();
        if (handle) {
            EXPECT_EQ(message_of(harness.poll(*handle)), c.outcome);
        }
        EXPECT_FALSE(app->operation_executor().operation_running());
        EXPECT_EQ(held->gate().calls(), calls_before + 1);
        if (auto* after = button(c.pressed)) {
            EXPECT_NE(after->label(), c.progress);
        }
        if (c.offered_after) {
            ASSERT_NE(button(*c.offered_after), nullptr);
            EXPECT_TRUE(button(*c.offered_after)->is_enabled());
        }
        if (c.shown_after) {
            EXPECT_TRUE(shows(*c.shown_after));
        }
    }
    EXPECT_EQ(held->gate().on_interface_thread(), 0);

    // What the system holds at the end, read again by the pane.
    std::vector<std::string> names;
    for (const auto& queue : pane().model().queues())
        names.push_back(queue.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Office Laser", "Office-Laser", "Hall_Printer"}));
    EXPECT_EQ(harness.find_by_id(keys::queue_key("resume", "Garage")), nullptr);
}

} // namespace
