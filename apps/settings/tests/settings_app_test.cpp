#include <gtest/gtest.h>

#include "blank_widget.hpp"
#include "pane_id.hpp"
#include "test_support.hpp"
#include "vesk_ui/widgets/app_shell.hpp"

namespace settings {
namespace {

using testing::AppHarness;

TEST(ShellMetrics, SidebarFollowsTheClampedScale)
{
    struct Case {
        float scale;
        float width;
        float threshold;
    };
    for (auto [scale, width, threshold] :
         {Case{1.0f, 264.0f, 720.0f}, Case{2.0f, 528.0f, 984.0f}, Case{0.5f, 132.0f, 720.0f},
          Case{0.25f, 132.0f, 720.0f}, Case{6.0f, 1056.0f, 1512.0f}}) {
        auto metrics = shell_metrics(scale);
        EXPECT_FLOAT_EQ(metrics.sidebar_width, width) << scale;
        EXPECT_FLOAT_EQ(metrics.narrow_threshold, threshold) << scale;
    }
}

TEST(SettingsApp, BeforeTheFirstLayoutThereIsNoShell)
{
    testing::IsolatedHome home;
    auto app = testing::make_test_app();
    EXPECT_TRUE(app->children().empty());
    EXPECT_EQ(app->shell(), nullptr);
    EXPECT_FALSE(app->take_structure_dirty());
    vesk_ui::EventContext context(1.0f, nullptr, 0);
    app->handle_event(vesk_ui::Event::pointer_button({10, 10}, vesk_ui::PrimaryButton, true), context);
    EXPECT_FALSE(context.handled());

    // A selection without a shell builds and drops; only the own flag is set.
    app->select_pane(settings::sections::sound);
    EXPECT_EQ(app->current_pane(), settings::sections::sound);
    EXPECT_TRUE(app->take_structure_dirty());
    EXPECT_FALSE(app->take_structure_dirty());
}

TEST(SettingsApp, IdentityAndOperations)
{
    testing::IsolatedHome home;
    auto app = testing::make_test_app();
    auto node = app->accessibility();
    ASSERT_TRUE(node);
    EXPECT_EQ(node->label, "Settings");
    EXPECT_EQ(node->id, "settings.app");
    EXPECT_EQ(app->type_name(), "SettingsApp");
    auto ids = app->action_ids();
    ASSERT_EQ(ids.size(), 17u);
    EXPECT_EQ(ids.front(), "settings.open-pane");
    EXPECT_EQ(ids.back(), "settings.agent-provider-operation");

    auto roots = app->resources();
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots[0].id, "settings.root");
    EXPECT_EQ(roots[0].children.size(), std::size_t{PaneId::count});
    auto sound = app->resolve_resource("settings.section:sound");
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->actions.front().verb, "open");
    EXPECT_FALSE(app->resolve_resource("settings.nowhere"));

    auto providers = app->search_providers();
    ASSERT_EQ(providers.size(), 1u);
    EXPECT_EQ(providers[0]->name(), "Personal Settings");
    auto* provider = dynamic_cast<SettingsSearchProvider*>(providers[0].get());
    ASSERT_NE(provider, nullptr);
    EXPECT_EQ(provider->catalog(), app->search_provider()->catalog());
}

TEST(SettingsApp, SelectionRequestsAreActedOnOnce)
{
    AppHarness h;
    h.harness.run_until_settled();
    const auto builds = h.app->pane_builds();

    // A request for the current section changes nothing but is still taken.
    h.app->selection_cell().publish(settings::sections::network.value());
    h.harness.frame();
    EXPECT_EQ(h.app->selection_cell().get(), PaneId::no_request);
    EXPECT_EQ(h.app->pane_builds(), builds);

    h.app->selection_cell().publish(settings::sections::time_date.value());
    h.harness.frame();
    h.harness.frame();
    EXPECT_EQ(h.app->current_pane(), settings::sections::time_date);
    EXPECT_EQ(h.app->pane_builds(), builds + 1);
    EXPECT_FALSE(h.harness.find_by_type("TimeDatePane").empty());
}

TEST(SettingsApp, SelectionBytesThatNameNoSectionAreNoRequest)
{
    AppHarness h;
    h.harness.run_until_settled();
    const auto builds = h.app->pane_builds();
    for (int value : {int{settings::PaneId::count}, 100, 254}) {
        h.app->selection_cell().publish(static_cast<std::uint8_t>(value));
        h.harness.frame();
        EXPECT_EQ(h.app->current_pane(), settings::sections::network) << value;
        EXPECT_EQ(h.app->pane_builds(), builds) << value;
    }
}

// A search text narrows the sidebar; the page shown does not follow the
// search, so it is neither built again nor read again for a keystroke.
TEST(SettingsApp, SearchTextNarrowsTheSidebarAndLeavesThePageAsBuilt)
{
    AppHarness h;
    h.harness.run_until_settled();
    const auto builds = h.app->pane_builds();
    const auto every_row = h.harness.find_by_type("SidebarRow").size();
    h.app->search_cell().publish("sound");
    h.harness.frame();
    const auto narrowed = h.harness.find_by_type("SidebarRow").size();
    EXPECT_GT(narrowed, 0u);
    EXPECT_LT(narrowed, every_row);
    h.app->search_cell().publish("sound");
    h.harness.frame();
    EXPECT_EQ(h.app->search_cell().generation(), 2u);
    EXPECT_EQ(h.app->query(), "sound");
    EXPECT_EQ(h.harness.find_by_type("SidebarRow").size(), narrowed);
    h.app->search_cell().publish("");
    h.harness.frame();
    EXPECT_EQ(h.harness.find_by_type("SidebarRow").size(), every_row);
    EXPECT_EQ(h.app->pane_builds(), builds);
}

TEST(SettingsApp, ScaleChangeBeyondEpsilonRebuildsTheShell)
{
    AppHarness h;
    h.harness.run_until_settled();
    vesk_ui::AppShell* first = h.app->shell();
    const auto builds = h.app->pane_builds();

    auto viewport = AppHarness::default_options().viewport;
    viewport.ui_scale = 1.0f + 1e-8f;
    h.harness.set_viewport(viewport);
    h.harness.frame();
    EXPECT_EQ(h.app->shell(), first);
    EXPECT_EQ(h.app->pane_builds(), builds);

    viewport.ui_scale = 1.01f;
    h.harness.set_viewport(viewport);
    h.harness.frame();
    EXPECT_NE(h.app->shell(), nullptr);
    EXPECT_FLOAT_EQ(h.app->scale(), 1.01f);
    EXPECT_EQ(h.app->pane_builds(), builds + 1);
    // The shell's own units: 264 c in the window is 264 c / s for the shell.
    EXPECT_NEAR(h.app->shell()->sidebar_width * 1.01f, 264.0f * 1.01f, 1e-3);
}

TEST(SettingsApp, NarrowWindowThresholdFollowsTheScale)
{
    struct Case {
        float scale;
        double width;
        bool narrow;
        double sidebar;
    };
    // At scale 1 the threshold is 720, at scale 2 it is 984 and the
    // sidebar 528 wide (the search field spans it less its 12 px margins,
    // which the shell scales).
    for (auto [scale, width, narrow, sidebar] : {Case{1.0f, 900.0, false, 264.0}, Case{2.0f, 1280.0, false, 528.0},
                                                  Case{2.0f, 900.0, true, 0.0}, Case{1.0f, 700.0, true, 0.0}}) {
        auto options = AppHarness::default_options();
        options.viewport = vesk_ui::Viewport{width, 800.0, scale, 1.0f};
        AppHarness h({}, options);
        h.harness.run_until_settled();
        ASSERT_NE(h.app->shell(), nullptr);
        EXPECT_EQ(h.app->shell()->is_narrow(), narrow) << scale << " " << width;
        if (!narrow) {
            auto field = h.app->shell()->search()->get_rect();
            EXPECT_NEAR(field.right + 12.0 * scale, sidebar, 0.5) << scale << " " << width;
        }
    }
}

TEST(SettingsApp, GapsAroundThePageHeaderDoNotFollowTheScale)
{
    for (float scale : {1.0f, 2.0f}) {
        auto options = AppHarness::default_options();
        options.viewport = vesk_ui::Viewport{2000.0, 1000.0, scale, 1.0f};
        AppHarness h({}, options);
        h.harness.run_until_settled();
        vesk_ui::Widget* settings_line = h.harness.find_by_label("SETTINGS");
        ASSERT_NE(settings_line, nullptr);
        EXPECT_DOUBLE_EQ(settings_line->get_rect().top, 14.0) << scale;
        auto panes = h.harness.find_by_type("NetworkPane");
        ASSERT_EQ(panes.size(), 1u);
        vesk_ui::Widget* subtitle = h.harness.find_by_label("Wi-Fi, wired connections, and VPN");
        ASSERT_NE(subtitle, nullptr);
        EXPECT_DOUBLE_EQ(panes[0]->get_rect().top - subtitle->get_rect().bottom, 28.0) << scale;
    }
}

// A pane that keeps a record until it is asked for it, nested as deep as a
// real pane sits in the shell.
struct NoteRecord : vesk_ui::PendingRecord {
    std::string text;
};

class RecordPane final : public testing::BlankWidget {
public:
    RecordPane() : BlankWidget(100.0f) {}
    std::string_view type_name() const override { return "RecordPane"; }
    std::unique_ptr<vesk_ui::PendingRecord> take_pending_record() override
    {
        if (taken_)
            return nullptr;
        taken_ = true;
        auto record = std::make_unique<NoteRecord>();
        record->text = "shortcut changed";
        return record;
    }

private:
    bool taken_ = false;
};

TEST(SettingsApp, PendingRecordsAreFoundAnywhereInTheTreeOnce)
{
    AppHarness h([](SettingsApp& app) {
        app.set_pane_factory_for_testing([](PaneId) { return std::make_unique<RecordPane>(); });
    });
    h.harness.run_until_settled();
    auto record = h.app->take_pending_record();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(dynamic_cast<NoteRecord&>(*record).text, "shortcut changed");
    EXPECT_EQ(h.app->take_pending_record(), nullptr);
}

// A pane that notes, in order, each time it is synchronised and drawn.
class OrderPane final : public testing::BlankWidget {
public:
    explicit OrderPane(std::vector<std::string>& log) : BlankWidget(100.0f), log_(log) {}
    void sync(vesk_ui::SyncContext&, const vesk_ui::FrameInfo&) override { log_.push_back("sync"); }
    void draw(vesk_ui::Scene&, const vesk_ui::Affine&, const std::optional<vesk_ui::Rect>&, vesk_ui::TextRenderer&,
              const vesk_ui::Theme&) override
    {
        log_.push_back("draw");
    }
    std::string_view type_name() const override { return "OrderPane"; }

private:
    std::vector<std::string>& log_;
};

// The first pane reads its service on a worker and takes a quick answer in
// its synchronisation: synchronised only after its first drawing, it showed
// "Reading…" for one frame on every start.
TEST(SettingsApp, TheFirstFrameSynchronisesThePaneBeforeDrawingIt)
{
    std::vector<std::string> log;
    AppHarness h([&log](SettingsApp& app) {
        app.set_pane_factory_for_testing([&log](PaneId) { return std::make_unique<OrderPane>(log); });
    });
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], "sync");
    EXPECT_EQ(log[1], "draw");
}

// A pane that, from inside its own event handling, switches the section:
// the switch replaces the pane while this very call, and the containers
// that routed the event to it, are still running.
class SwitchingPane final : public testing::BlankWidget {
public:
    SwitchingPane(SettingsApp& app, PaneId target) : BlankWidget(200.0f), app_(app), target_(target) {}

    void handle_event(const vesk_ui::Event& event, vesk_ui::EventContext& context) override
    {
        if (event.kind != vesk_ui::event_kind::PointerButton || !event.pressed)
            return;
        if (!rect_.contains(context.logical(event.position)))
            return;
        app_.select_pane(target_);
        // Still inside the old pane: its state must be alive here.
        ++handled_;
        label_ += "switched";
        context.set_handled();
    }
    std::string_view type_name() const override { return "SwitchingPane"; }

private:
    SettingsApp& app_;
    PaneId target_;
    int handled_ = 0;
    std::string label_;
};

TEST(SettingsApp, SwitchingFromInsideThePaneKeepsItAliveUntilTheEventEnds)
{
    AppHarness h([](SettingsApp& app) {
        app.set_pane_factory_for_testing([&app](PaneId section) -> vesk_ui::WidgetBox {
            namespace sections = settings::sections;
            return std::make_unique<SwitchingPane>(
                app, section == sections::network ? sections::bluetooth : sections::network);
        });
    });
    h.harness.run_until_settled();
    auto panes = h.harness.find_by_type("SwitchingPane");
    ASSERT_EQ(panes.size(), 1u);
    const vesk_ui::Point centre = panes[0]->get_rect().center();
    const auto builds = h.app->pane_builds();

    h.harness.press_at(centre);
    EXPECT_EQ(h.app->current_pane(), settings::sections::bluetooth);
    EXPECT_EQ(h.app->pane_builds(), builds + 1);
    h.harness.release_at(centre);
    h.harness.run_until_settled();
    // The new pane is in place and works the same way.
    panes = h.harness.find_by_type("SwitchingPane");
    ASSERT_EQ(panes.size(), 1u);
    h.harness.press_at(panes[0]->get_rect().center());
    EXPECT_EQ(h.app->current_pane(), settings::sections::network);
}

} // namespace
} // namespace settings
