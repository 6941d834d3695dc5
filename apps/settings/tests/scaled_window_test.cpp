// Every section at 150 % in a window of 800×600 (logical) pixels, walked
// from its top to its end with the wheel, as a person on a small high-DPI
// screen sees it: no two controls lie over each other, a text drawn cut
// short (a placeholder too) offers its whole text as a tooltip, and the page
// keeps a margin on both sides, clear of the scroll bar. Then its first
// switch is clicked and the page walked again: the wheel takes it to its
// end, no message lies over a control, and a message that tells what
// happened goes after its time.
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
#include "vesk_ui/widgets/toggle.hpp"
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

    // The window open at 150 %.
    void open_window()
    {
        start(window);
        if (!loop_)
            return;
        ASSERT_TRUE(eventually([](Runtime& runtime) { return runtime.viewport().display_scale == 1.5f; }))
            << "the window did not open at 150 %";
    }
    // The section chosen as the side bar chooses it (the side bar's own
    // clicks have their tests), once its page has read its machine: it says
    // it reads no more.
    void open_section(PaneId section)
    {
        const std::string title(section.title());
        ASSERT_TRUE(loop_->on_loop([&](Runtime& runtime) {
            dynamic_cast<SettingsApp&>(runtime.root()).select_pane(section);
        }));
        ASSERT_TRUE(eventually([&](Runtime& runtime) { return current_title(runtime) == title; })) << title;
        ASSERT_TRUE(loop_->wait_for_frame([](const vesk_ui::testing::PaintedFrame& frame) {
            return !frame.shows("Reading") && !frame.shows("Loading");
        })) << title;
    }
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

// The controls the person can see in the window.
std::vector<Control> visible_controls(Runtime& runtime)
{
    std::vector<Control> controls;
    std::vector<const Widget*> path;
    const Rect whole{0, 0, static_cast<double>(window.first), static_cast<double>(window.second)};
    collect_controls(runtime.root(), path, whole, controls);
    return controls;
}

// Pairs of controls, neither inside the other, whose visible parts overlap.
std::vector<std::string> overlapping_controls(Runtime& runtime)
{
    const std::vector<Control> controls = visible_controls(runtime);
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

// ---- Messages and the wheel after a click on a switch ----------------------

// How long a message that tells what happened stays in this walk, so the
// walk sees it go without waiting the five seconds a person gets.
constexpr widgets::MessageTimes walk_message_times{std::chrono::milliseconds(1500), std::chrono::milliseconds(500)};

// Messages shown, by text, with their look.
struct ShownMessage {
    std::string text;
    widgets::StatusTone tone = widgets::StatusTone::Info;
};

std::vector<ShownMessage> shown_messages(Runtime& runtime)
{
    std::vector<ShownMessage> out;
    if (auto* strip = message_strip(runtime))
        for (auto* banner : strip->banners())
            out.push_back({banner->text(), banner->tone()});
    return out;
}

// Messages lying over a control the person can see (a message's own Close
// button aside).
std::vector<std::string> messages_over_controls(Runtime& runtime)
{
    const std::vector<Control> controls = visible_controls(runtime);
    std::vector<std::string> found;
    auto* strip = message_strip(runtime);
    if (strip == nullptr)
        return found;
    for (auto* banner : strip->banners())
        for (const auto& control : controls) {
            if (std::ranges::find(control.ancestors, banner) != control.ancestors.end())
                continue;
            if (banner->get_rect().inset(0.5, 0.5).intersect(control.seen.inset(0.5, 0.5)).has_area())
                found.push_back("\"" + banner->text() + "\" over " + name_of(*control.widget));
        }
    return found;
}

// The first switch of the page that can be used, by id.
std::optional<std::string> first_switch(Runtime& runtime)
{
    auto* strip = message_strip(runtime);
    if (strip == nullptr)
        return std::nullopt;
    Widget* found = find_widget(*strip->scroll(), [](Widget& w) {
        auto* toggle = dynamic_cast<vesk_ui::Toggle*>(&w);
        return toggle != nullptr && toggle->is_enabled() && w.widget_id().has_value();
    });
    return found != nullptr ? found->widget_id() : std::nullopt;
}

TEST_F(ScaledWindowTest, EverySectionShowsItsControlsApartAndNoTextCutWithoutItsTooltip)
{
    ASSERT_NO_FATAL_FAILURE(open_window());
    if (!loop_)
        return;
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
        ASSERT_NO_FATAL_FAILURE(open_section(section));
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

// Where the page's scroll area lets the wheel turn it: its left margin,
// beside the cards.
Point page_margin(Runtime& runtime)
{
    if (auto* strip = message_strip(runtime))
        return Point{strip->scroll()->get_rect().left + 6.0, strip->scroll()->get_rect().center().y};
    return Point{window.first - 150.0, window.second / 2.0};
}

class SwitchWalkTest : public ScaledWindowTest {
protected:
    struct PagePlace {
        double offset = 0.0;
        double end = 0.0;
        Rect view;
        Point margin;
    };
    PagePlace place()
    {
        PagePlace now;
        loop_->on_loop([&](Runtime& runtime) {
            if (auto* strip = message_strip(runtime)) {
                now.offset = strip->scroll()->offset();
                now.end = strip->scroll()->max_offset();
                now.view = strip->scroll()->get_rect();
            }
            now.margin = page_margin(runtime);
        });
        return now;
    }

    // The page's first switch, brought into view from the page's top and
    // clicked; none on a page without one.
    std::optional<std::string> click_first_switch(const std::string& title)
    {
        for (int turn = 0; turn < 80 && place().offset > 0.0; ++turn)
            loop_->wheel(place().margin, 8);
        std::optional<std::string> id;
        loop_->on_loop([&](Runtime& runtime) { id = first_switch(runtime); });
        if (!id)
            return std::nullopt;
        for (int turn = 0; turn < 80; ++turn) {
            const PagePlace now = place();
            std::optional<Rect> at;
            loop_->on_loop([&](Runtime& runtime) {
                if (Widget* w = with_id(runtime, *id))
                    at = w->get_rect();
            });
            if (at && at->top >= now.view.top && at->bottom <= now.view.bottom) {
                loop_->click(at->center());
                return id;
            }
            loop_->wheel(now.margin, -1);
        }
        ADD_FAILURE() << title << ": " << *id << " never came into view";
        return std::nullopt;
    }

    // The wheel at the page's margin, a few notches at a time, until the
    // page stands at its end; no message lies over a control meanwhile.
    // Answers the messages seen.
    std::vector<ShownMessage> wheel_to_the_end(const std::string& title, const std::string& clicked)
    {
        std::vector<ShownMessage> seen;
        double offset = -1.0;
        int still = 0;
        for (int step = 0; step < 80; ++step) {
            std::vector<std::string> over;
            loop_->on_loop([&](Runtime& runtime) {
                over = messages_over_controls(runtime);
                for (auto& message : shown_messages(runtime))
                    if (std::ranges::none_of(seen, [&](const ShownMessage& m) { return m.text == message.text; }))
                        seen.push_back(message);
            });
            EXPECT_TRUE(over.empty()) << title << ": " << fmt::format("{}", fmt::join(over, "; "));
            const PagePlace now = place();
            if (now.offset >= now.end)
                return seen;
            // Held where it was for several turns of the wheel: stuck.
            if (now.offset == offset && ++still == 5)
                break;
            if (now.offset != offset)
                still = 0;
            offset = now.offset;
            loop_->wheel(now.margin, -4);
        }
        ADD_FAILURE() << title << ": after a click on " << clicked << " the wheel held the page at " << offset
                      << " short of its end " << place().end;
        return seen;
    }

    // A message that tells what happened is painted until its time is up,
    // then goes by itself; an error stays until its Close button closes it;
    // work under way goes when it ends.
    void see_messages_go(const std::string& title, const std::vector<ShownMessage>& seen, std::uint64_t since)
    {
        for (const auto& message : seen) {
            // Its first line, as one text run shows it.
            const std::string start = message.text.substr(0, 24);
            if (message.tone == widgets::StatusTone::Progress) {
                EXPECT_TRUE(loop_->wait_for_frame([&](const auto& frame) { return !frame.shows(start); }))
                    << title << ": \"" << message.text << "\" never ended";
                continue;
            }
            if (message.tone == widgets::StatusTone::Error) {
                std::optional<Point> close;
                loop_->on_loop([&](Runtime& runtime) {
                    if (auto* strip = message_strip(runtime))
                        for (auto* banner : strip->banners())
                            if (banner->text() == message.text && banner->close_button() != nullptr)
                                close = banner->close_button()->get_rect().center();
                });
                ASSERT_TRUE(close) << title << ": the error \"" << message.text << "\" has no Close button";
                loop_->click(*close);
                EXPECT_TRUE(loop_->wait_for_frame([&](const auto& frame) { return !frame.shows(start); }))
                    << title << ": Close left \"" << message.text << "\"";
                continue;
            }
            // The first frame that painted it, and the first after that
            // which did not.
            std::optional<vesk_ui::Clock::time_point> first;
            std::optional<vesk_ui::Clock::time_point> gone;
            for (const auto& frame : loop_->repaints_after(since)) {
                if (!first && frame.shows(start)) {
                    first = frame.at;
                } else if (first && !gone && !frame.shows(start)) {
                    gone = frame.at;
                }
            }
            if (!gone) {
                auto later = loop_->wait_for_frame([&](const auto& frame) { return !frame.shows(start); });
                ASSERT_TRUE(later) << title << ": \"" << message.text << "\" stayed";
                gone = later->at;
            }
            // Its time runs from when it came, and under a full machine's
            // load the first frame to paint it may come a good while later:
            // the message stays at least most of its time in view.
            if (first) {
                EXPECT_GE(*gone - *first, walk_message_times.shown * 2 / 3)
                    << title << ": \"" << message.text << "\" went before its time";
            }
        }
    }
};

TEST_F(SwitchWalkTest, EveryPageScrollsToItsEndAfterAClickOnItsFirstSwitchAndItsMessagesComeAndGo)
{
    ASSERT_NO_FATAL_FAILURE(open_window());
    if (!loop_)
        return;
    ASSERT_TRUE(loop_->on_loop([](Runtime& runtime) {
        dynamic_cast<SettingsApp&>(runtime.root()).set_message_times(walk_message_times);
    }));
    std::size_t clicked = 0;
    for (std::uint8_t id : sidebar_order) {
        const PaneId section(id);
        const std::string title(section.title());
        ASSERT_NO_FATAL_FAILURE(open_section(section));
        const auto since = loop_->last_frame().number;
        const auto switch_id = click_first_switch(title);
        if (!switch_id)
            continue;
        ++clicked;
        // The change the switch asked for is carried out (its operation
        // polled to its end), and what it came to said.
        EXPECT_TRUE(eventually([](Runtime& runtime) { return runtime.control_operations().empty(); })) << title;
        const auto seen = wheel_to_the_end(title, *switch_id);
        see_messages_go(title, seen, since);
    }
    // Most sections have a switch.
    EXPECT_GE(clicked, PaneId::count / 2);
}

} // namespace
} // namespace settings
