// The frame every device-local pane shares: its cells, gate and reporter,
// and the tie between controls and the form document.

#include "panes/shared/device_local_frame.hpp"

#include <gtest/gtest.h>

#include "panes/shared/form_fields.hpp"
#include "job_outcome.hpp"
#include "vesk_ui/testing/harness.hpp"
#include "vesk_ui/widgets/button.hpp"
#include "vesk_ui/widgets/row_column.hpp"
#include "vesk_ui/widgets/text_input.hpp"
#include "vesk_ui/widgets/toggle.hpp"

namespace {

using settings::DeviceLocalCommand;
using settings::OperationStatus;
using settings::panes::FrameCells;
using settings::panes::Outcome;
using settings::testing::done_by_a_job;
namespace fields = settings::panes::fields;

// An operation without arguments, so two commands built from it compare equal and the take test
// can check the cell's content by value.
const settings::actions::PrinterOperation refresh_printers{settings::actions::PrinterOperation::Refresh{}};

// Cells wired to a command cell and a status cell the test holds too: what the test publishes
// there is what the frame sees, and what the frame reports can be read back from them.
struct AttachedCells {
    settings::CommandCell commands{DeviceLocalCommand::none()};
    settings::StatusCell status{OperationStatus::idle()};
    FrameCells cells;
    AttachedCells()
    {
        cells.attach_command_cell(commands);
        cells.attach_status_cell(status);
    }
};

TEST(FrameCells, TakesOnlyItsOwnCommand)
{
    AttachedCells a;
    DeviceLocalCommand printer{refresh_printers};
    a.commands.publish(printer);
    // Asking with another pane's tag must leave the command in the cell, or the pane it is meant
    // for would never find it.
    EXPECT_FALSE(a.cells.take_command(DeviceLocalCommand::Tag::Bluetooth));
    EXPECT_EQ(a.commands.get(), printer);

    auto taken = a.cells.take_command(DeviceLocalCommand::Tag::Printers);
    ASSERT_TRUE(taken);
    EXPECT_EQ(*taken, printer);
    // A successful take puts none back in the cell, so a second take finds nothing and one command
    // cannot run twice.
    EXPECT_EQ(a.commands.get(), DeviceLocalCommand::none());
    EXPECT_FALSE(a.cells.take_command(DeviceLocalCommand::Tag::Printers));
}

// With nothing attached there is no pending operation to compare a key with, so the gate lets the
// change through, while a report answers false and leaves the frame's own status idle.
TEST(FrameCells, PrivateCellsAllowEveryChangeAndPublishNothing)
{
    FrameCells own;
    EXPECT_FALSE(own.command_attached());
    EXPECT_FALSE(own.status_attached());
    EXPECT_TRUE(own.gate_allows("settings.bluetooth-operation:\"Refresh\""));
    EXPECT_FALSE(own.report_outcome("settings.bluetooth-operation:\"Refresh\"", done_by_a_job("done")));
    EXPECT_EQ(own.status_cell().get(), OperationStatus::idle());
}

TEST(FrameCells, GateAndReporterFollowThePendingKey)
{
    AttachedCells a;
    const std::string mine = "settings.bluetooth-operation:\"Refresh\"";
    const std::string other = "settings.bluetooth-operation:\"StartScan\"";
    struct Case {
        OperationStatus status;
        bool allows;
    };
    // Only a pending status with exactly this key opens the gate. A pending StartScan shares the
    // action but not the operation, and a finished status no longer waits for an answer even when
    // its key matches.
    const Case cases[] = {
        {OperationStatus::idle(), false},
        {OperationStatus::pending(other), false},
        {OperationStatus::succeeded(mine, "x"), false},
        {OperationStatus::failed(mine, "x"), false},
        {OperationStatus::pending(mine), true},
    };
    for (const auto& c : cases) {
        a.status.publish(c.status);
        // The gate is asked before the report, because an accepted report turns pending into
        // failed and would close it. A refused report must leave the status as published.
        EXPECT_EQ(a.cells.gate_allows(mine), c.allows);
        EXPECT_EQ(a.cells.report_outcome(mine, Outcome::failure("no")), c.allows);
        EXPECT_EQ(a.status.get(), c.allows ? OperationStatus::failed(mine, "no") : c.status);
    }
}

// Here the match is on the action id alone, the part of the pending key before its first colon.
// The result is still stored under the full pending key, including the printer's name, so whoever
// waits on that key recognises it.
TEST(FrameCells, ActionReporterPublishesOverAnyKeyOfItsAction)
{
    AttachedCells a;
    const std::string pending = "settings.printer-operation:{\"Remove\":{\"name\":\"Office\"}}";
    a.status.publish(OperationStatus::pending(pending));
    EXPECT_FALSE(a.cells.report_outcome_for_action("settings.user-operation", done_by_a_job("x")));
    EXPECT_TRUE(a.cells.report_outcome_for_action("settings.printer-operation", done_by_a_job("done")));
    EXPECT_EQ(a.status.get(), OperationStatus::succeeded(pending, "done"));
}

// A pane of the frame with a button, a toggle and a field bound to keys.
class TestPane final : public settings::panes::FramedPane<TestPane> {
public:
    // Control input is collected on every sync, before the children are synced; last_keys is
    // overwritten each time and so holds the keys of the latest sync only.
    void sync(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame) override
    {
        last_keys = collect_control_input();
        ++syncs;
        sync_child(context, frame);
    }
    std::string_view type_name() const override { return "TestPane"; }
    std::optional<vesk_actions::ActionContext> take_change_context() override
    {
        return change_context("test", "Test", "Change test preferences");
    }
    collab_doc::Document& form() { return form_; }
    // Only raises a flag: the new view appears in a later frame, not during this call.
    void request_rebuild() { rebuild_ = true; }

    std::vector<std::string> last_keys;
    int syncs = 0;
    int views_built = 0;

protected:
    vesk_ui::WidgetBox build_view() override
    {
        ++views_built;
        vesk_ui::Column column;
        column.push(vesk_ui::boxed(vesk_ui::Button("test.go", "Go", "test.go")));
        // The toggle's state lives in a cell the pane keeps under this key, with false as its
        // starting value. A rebuilt toggle picks that cell up again instead of starting over.
        column.push(vesk_ui::boxed(
            vesk_ui::Toggle("test.on", "On").from_state(controls_.toggle_cell("test.on", false)).with_id("test.on")));
        column.push(vesk_ui::boxed(vesk_ui::TextInput().with_id("test.name").with_on_change_path("test.name")));
        return vesk_ui::boxed(std::move(column));
    }
};

// The test pane in a harness, laid out.
struct Shown {
    // Declared before harness because members are initialised in order: placed after it, the
    // nullptr initialiser could wipe the pointer the factory has stored. The harness owns the
    // pane, so the pointer is good only while the harness lives.
    TestPane* pane = nullptr;
    vesk_ui::testing::Harness harness{[this] {
        auto made = std::make_unique<TestPane>();
        pane = made.get();
        return made;
    }};
    Shown() { harness.run_until_settled(10); }
};

// A pane not yet laid out has to ask for redraw and layout itself, since its view, and with it any
// child, does not exist yet.
TEST(DeviceLocalFrame, AnswersDirtyBeforeItsFirstLayout)
{
    TestPane pane;
    EXPECT_TRUE(pane.needs_redraw());
    EXPECT_TRUE(pane.is_layout_dirty());
    EXPECT_TRUE(pane.children().empty());
    EXPECT_EQ(TestPane().with_status_cell(settings::StatusCell{OperationStatus::idle()}).cells().status_attached(), true);
}

TEST(DeviceLocalFrame, ControlsWriteTheirKeysAndShowTheForm)
{
    Shown shown;
    auto& h = shown.harness;
    TestPane* pane = shown.pane;
    ASSERT_NE(pane->get_rect().width(), 0.0);

    ASSERT_TRUE(h.click_id("test.go"));
    // The pane collects control input in its sync, so a frame must run between an input and
    // reading the form.
    h.frame();
    EXPECT_EQ(fields::read_bool(pane->form(), "test.go"), true);

    ASSERT_TRUE(h.click_id("test.on"));
    h.frame();
    EXPECT_EQ(fields::read_bool(pane->form(), "test.on"), true);

    ASSERT_TRUE(h.click_id("test.name"));
    h.type_text("Desk");
    h.frame();
    EXPECT_EQ(fields::read_text(pane->form(), "test.name"), "Desk");

    // A value written into the form (a handler putting the live value back)
    // shows in the control.
    fields::put_bool(pane->form(), "test.on", false);
    h.frame();
    h.frame();
    EXPECT_FALSE(dynamic_cast<vesk_ui::Toggle*>(h.find_by_id("test.on"))->value());
}

TEST(DeviceLocalFrame, AnnouncesEachChangeOnceAndRebuildsOnRequest)
{
    Shown shown;
    auto& h = shown.harness;
    TestPane* pane = shown.pane;
    // Building and laying out the pane does not count as a change.
    EXPECT_FALSE(pane->take_change_context());

    // A click the controls handled is one change, announced once under the
    // pane's names.
    ASSERT_TRUE(h.click_id("test.on"));
    h.frame();
    auto context = pane->take_change_context();
    ASSERT_TRUE(context);
    EXPECT_EQ(context->label, "Change test preferences");
    ASSERT_TRUE(context->resource);
    EXPECT_EQ(context->resource->title, "Test");
    // Taking the context also clears it, so the same change is not announced again.
    EXPECT_FALSE(pane->take_change_context());

    // Asked for, the view is built afresh at the next frame, and the toggle
    // rebuilt keeps the value the user gave it.
    const int built = pane->views_built;
    // An ordinary frame must keep the existing view; only the request raises the count.
    h.frame();
    EXPECT_EQ(pane->views_built, built);
    pane->request_rebuild();
    ASSERT_TRUE(h.run_until([&] { return pane->views_built > built; }));
    // The one click above turned the toggle from false to true, so a rebuild that fell back to the
    // starting value would fail here.
    EXPECT_TRUE(dynamic_cast<vesk_ui::Toggle*>(h.find_by_id("test.on"))->value());
}

} // namespace
