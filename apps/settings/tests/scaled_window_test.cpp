// Every section at 150 % in a window of 800×600 (logical) pixels, walked
// from its top to its end with the wheel, as a person on a small high-DPI
// screen sees it: no two controls lie over each other, a text drawn cut
// short (a placeholder too) offers its whole text as a tooltip, and the page
// keeps a margin on both sides, clear of the scroll bar.
#include <algorithm>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "pane_id.hpp"
#include "real_window.hpp"
#include "vesk_ui/scene.hpp"
#include "vesk_ui/widgets/button.hpp"
#include "vesk_ui/widgets/card.hpp"
#include "vesk_ui/widgets/scrollable.hpp"
#include "vesk_ui/widgets/text.hpp"
#include "widgets/boxed_list.hpp"

namespace settings {
namespace {

using namespace real_window;
using vesk_ui::Rect;

constexpr vesk_ui::launch::WindowSize window{800, 600};

class ScaledWindowTest : public RealWindowTest {
protected:
    // An X server whose screen says 144 dots per inch: the window opens at
    // 150 %.
    static void SetUpTestSuite() { start_display(144); }
};

struct Control {
    Widget* widget;
    // Where it can be seen: inside every scroll area around it.
    Rect seen;
    std::vector<const Widget*> ancestors;
};

std::optional<std::string> label_of(const Widget& w)
{
    auto node = w.accessibility();
    return node ? std::optional<std::string>(node->label) : std::nullopt;
}

std::string name_of(const Widget& w)
{
    return fmt::format("{} {}", w.type_name(), w.widget_id().value_or(label_of(w).value_or("")));
}

void collect_controls(Widget& w, std::vector<const Widget*>& path, Rect seen, std::vector<Control>& out)
{
    if (auto* scroll = dynamic_cast<vesk_ui::Scrollable*>(&w))
        seen = seen.intersect(scroll->get_rect());
    if (!seen.has_area())
        return;
    if (w.is_focusable() && w.get_rect().has_area())
        if (const Rect shown = w.get_rect().intersect(seen); shown.has_area())
            out.push_back({&w, shown, path});
    path.push_back(&w);
    for (Widget* child : w.children_mut())
        collect_controls(*child, path, seen, out);
    path.pop_back();
}

// Pairs of controls, neither inside the other, whose visible parts overlap.
std::vector<std::string> overlapping_controls(Runtime& runtime)
{
    std::vector<Control> controls;
    std::vector<const Widget*> path;
    const Rect whole{0, 0, static_cast<double>(window.first), static_cast<double>(window.second)};
    collect_controls(runtime.root(), path, whole, controls);
    std::vector<std::string> found;
    for (std::size_t i = 0; i < controls.size(); ++i)
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            const auto& a = controls[i];
            const auto& b = controls[j];
            if (std::ranges::find(b.ancestors, a.widget) != b.ancestors.end() ||
                std::ranges::find(a.ancestors, b.widget) != a.ancestors.end())
                continue;
            // A shared edge is no overlap.
            if (a.seen.inset(0.5, 0.5).intersect(b.seen.inset(0.5, 0.5)).has_area())
                found.push_back(name_of(*a.widget) + " and " + name_of(*b.widget));
        }
    return found;
}

// Texts drawn ending in an ellipsis that no widget holds whole (so cut by
// the drawing, not written so) and with no tooltip where they stand.
std::vector<std::string> cut_without_tooltip(Runtime& runtime)
{
    std::unordered_set<std::string> whole;
    std::function<void(Widget&)> gather = [&](Widget& w) {
        if (auto* text = dynamic_cast<vesk_ui::Text*>(&w))
            whole.insert(text->text);
        if (auto* button = dynamic_cast<vesk_ui::Button*>(&w))
            whole.insert(button->label());
        if (auto label = label_of(w))
            whole.insert(*label);
        for (Widget* child : w.children_mut())
            gather(*child);
    };
    gather(runtime.root());
    const double scale = runtime.viewport().display_scale;
    std::vector<std::string> found;
    for (const auto& command : runtime.scene().commands()) {
        const auto* run = std::get_if<vesk_ui::draw::Text>(&command);
        if (run == nullptr || !run->text.ends_with("\u2026") || whole.contains(run->text))
            continue;
        // A point inside the run's first glyphs.
        const Point device = run->transform.apply(Point{run->origin.x + 3.0, run->origin.y + run->style.size * 0.6});
        const Point at{device.x / scale, device.y / scale};
        if (at.x < 0 || at.y < 0 || at.x > window.first || at.y > window.second)
            continue;
        // What the window shows after the pointer rests there: the
        // innermost widget's tooltip at the point.
        std::optional<std::string> tip;
        for (Widget* w : runtime.hit_path(at))
            if (auto said = w->tooltip_at(at))
                tip = said->second;
        if (!tip || tip->size() < run->text.size() - 3)
            found.push_back(fmt::format("\"{}\" at {:.0f},{:.0f}", run->text, at.x, at.y));
    }
    return found;
}

// The texts, controls and cards of the page, seen in its scroll area, that
// come nearer than a margin to the area's sides: the sidebar's border or
// the window's edge on the left, the window's edge and the scroll bar on the
// right.
std::vector<std::string> page_margin_faults(vesk_ui::Scrollable& page)
{
    constexpr double least = 16.0;
    const Rect area = page.get_rect();
    std::vector<std::string> found;
    std::function<void(Widget&)> walk = [&](Widget& w) {
        const Rect r = w.get_rect();
        const bool seen = w.is_focusable() || dynamic_cast<vesk_ui::Text*>(&w) != nullptr ||
                          dynamic_cast<widgets::BoxedList*>(&w) != nullptr ||
                          dynamic_cast<vesk_ui::Card*>(&w) != nullptr;
        if (seen && r.has_area() && r.intersect(area).has_area() &&
            (r.left < area.left + least || r.right > area.right - least))
            found.push_back(fmt::format("{} at {:.0f}-{:.0f} in {:.0f}-{:.0f}", name_of(w), r.left, r.right, area.left,
                                        area.right));
        for (Widget* child : w.children_mut())
            walk(*child);
    };
    walk(page);
    return found;
}

TEST_F(ScaledWindowTest, EverySectionShowsItsControlsApartAndNoTextCutWithoutItsTooltip)
{
    start(window);
    if (!loop_)
        return;
    ASSERT_TRUE(eventually([](Runtime& runtime) { return runtime.viewport().display_scale == 1.5f; }))
        << "the window did not open at 150 %";
    // The page's scroll area is the outermost under the page's middle that
    // scrolls; the wheel turns it at its left margin, beside the cards,
    // where no control takes the wheel.
    const Point middle{window.first - 150.0, window.second / 2.0};
    auto page_scroll = [&](Runtime& runtime) -> vesk_ui::Scrollable* {
        vesk_ui::Scrollable* outermost = nullptr;
        for (Widget* w : runtime.hit_path(middle))
            if (auto* scroll = dynamic_cast<vesk_ui::Scrollable*>(w)) {
                if (scroll->max_offset() > 0.0)
                    return scroll;
                if (outermost == nullptr)
                    outermost = scroll;
            }
        return outermost;
    };
    for (std::uint8_t id : sidebar_order) {
        const PaneId section(id);
        const std::string title(section.title());
        // Chosen as the side bar chooses it; the side bar's own clicks have
        // their tests.
        ASSERT_TRUE(loop_->on_loop([&](Runtime& runtime) {
            dynamic_cast<SettingsApp&>(runtime.root()).select_pane(section);
        }));
        ASSERT_TRUE(eventually([&](Runtime& runtime) { return current_title(runtime) == title; })) << title;
        // The page has read its machine: it says it reads no more.
        ASSERT_TRUE(loop_->wait_for_frame([](const vesk_ui::testing::PaintedFrame& frame) {
            return !frame.shows("Reading") && !frame.shows("Loading");
        })) << title;
        // From the page's top to its end, a few turns of the wheel at a time.
        double offset = -1.0;
        int still = 0;
        for (int step = 0; step < 60; ++step) {
            std::vector<std::string> overlaps, cut, cramped;
            double now = 0.0;
            double end = 0.0;
            Point margin = middle;
            ASSERT_TRUE(loop_->on_loop([&](Runtime& runtime) {
                overlaps = overlapping_controls(runtime);
                cut = cut_without_tooltip(runtime);
                if (auto* scroll = page_scroll(runtime)) {
                    now = scroll->offset();
                    end = scroll->max_offset();
                    margin = Point{scroll->get_rect().left + 6.0, middle.y};
                    cramped = page_margin_faults(*scroll);
                }
            }));
            EXPECT_TRUE(overlaps.empty()) << title << " scrolled " << now << ": "
                                          << fmt::format("{}", fmt::join(overlaps, "; "));
            EXPECT_TRUE(cut.empty()) << title << " scrolled " << now << ": " << fmt::format("{}", fmt::join(cut, "; "));
            EXPECT_TRUE(cramped.empty()) << title << " scrolled " << now << ", no margin: "
                                         << fmt::format("{}", fmt::join(cramped, "; "));
            if ((step > 0 && now >= end) || (now == offset && ++still == 3))
                break;
            if (now != offset)
                still = 0;
            offset = now;
            loop_->wheel(margin, -4);
        }
    }
}

} // namespace
} // namespace settings
