// Every section in a small window: each control a person could use lies
// inside the window and inside the card that holds it, so none is cut off
// at an edge where the pointer cannot reach it.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <functional>
#include <string>
#include <vector>

#include "base/testing/scoped_env.hpp"
#include "pane_id.hpp"
#include "sim/machine.hpp"
#include "sim/testing.hpp"
#include "test_support.hpp"
#include "vesk_ui/widgets/card.hpp"
#include "vesk_ui/widgets/scrollable.hpp"
#include "widgets/boxed_list.hpp"

namespace settings {
namespace {

using testing::AppHarness;
using vesk_ui::Rect;
using vesk_ui::Widget;

bool inside(const Rect& inner, const Rect& outer)
{
    constexpr double slack = 0.5;
    return inner.left >= outer.left - slack && inner.right <= outer.right + slack && inner.top >= outer.top - slack &&
           inner.bottom <= outer.bottom + slack;
}

bool inside_across(const Rect& inner, const Rect& outer)
{
    constexpr double slack = 0.5;
    return inner.left >= outer.left - slack && inner.right <= outer.right + slack;
}

std::string describe(const Widget& w)
{
    const Rect r = w.get_rect();
    std::string name = w.widget_id().value_or("");
    if (auto node = w.accessibility(); node && !node->label.empty())
        name += " \"" + node->label + "\"";
    return fmt::format("{} {} at {:.0f},{:.0f}-{:.0f},{:.0f}", w.type_name(), name, r.left, r.top, r.right, r.bottom);
}

bool is_control(const Widget& w)
{
    if (w.is_focusable())
        return true;
    auto node = w.accessibility();
    return node && !node->action.empty();
}

// Walks the tree with the card and the scroll view around each widget.
void check_controls(const Widget& w, const Rect& window, std::optional<Rect> card, std::optional<Rect> scroll,
                    std::vector<std::string>& faults, std::size_t& checked)
{
    if (const auto* list = dynamic_cast<const widgets::BoxedList*>(&w))
        card = list->box_rect();
    else if (dynamic_cast<const vesk_ui::Card*>(&w) != nullptr)
        card = w.get_rect();
    else if (dynamic_cast<const vesk_ui::Scrollable*>(&w) != nullptr)
        scroll = w.get_rect();
    const Rect r = w.get_rect();
    if (is_control(w) && r.has_area()) {
        ++checked;
        if (!inside_across(r, window))
            faults.push_back("outside the window: " + describe(w));
        else if (scroll && !inside_across(r, *scroll))
            faults.push_back("outside its scroll view: " + describe(w));
        else if (card && !inside(r, *card))
            faults.push_back("outside its card: " + describe(w));
    }
    for (const Widget* child : w.children())
        check_controls(*child, window, card, scroll, faults, checked);
}

// Waits until the section has read the machine: no "Reading …" line left.
bool section_read(vesk_ui::testing::Harness& harness)
{
    harness.run_until_settled(20);
    return harness.run_until([&] {
        for (const auto& command : harness.runtime().scene().commands())
            if (const auto* text = std::get_if<vesk_ui::draw::Text>(&command))
                if (text->text.starts_with("Reading") && text->text.ends_with("\u2026"))
                    return false;
        return true;
    });
}

TEST(SmallWindow, EveryControlOfEverySectionIsInsideTheWindowAndItsCard)
{
    // The smallest window the application is used in.
    constexpr double width = 800;
    constexpr double height = 600;
    for (std::size_t index = 0; index < PaneId::count; ++index) {
        const PaneId section(sidebar_order[index]);
        SCOPED_TRACE(section.slug());
        vesk_ui::testing::HarnessOptions options = AppHarness::default_options();
        options.viewport.width = width;
        options.viewport.height = height;
        // The machine the application shows when started by hand.
        testing::IsolatedHome home;
        testing::StandInMachine stand_ins{std::string(sim::Machine::seed_text())};
        auto machine = stand_ins.machine();
        SettingsApp* app = nullptr;
        vesk_ui::testing::Harness harness(
            [&]() -> vesk_ui::WidgetBox {
                auto made = SettingsApp::create_over(machine);
                app = made.get();
                made->select_pane(section);
                return made;
            },
            options);
        ASSERT_TRUE(section_read(harness));
        ASSERT_EQ(app->current_pane(), section);
        std::vector<std::string> faults;
        std::size_t checked = 0;
        check_controls(harness.root(), Rect{0, 0, width, height}, std::nullopt, std::nullopt, faults, checked);
        // The sidebar's rows alone are more than the sections.
        EXPECT_GT(checked, PaneId::count);
        for (const auto& fault : faults)
            ADD_FAILURE() << fault;
    }
}

} // namespace
} // namespace settings
