// Every button of every page pressed in a real window, at 1280×800 and at
// 800×600 at 150 %, as a person tries a page, and then the buttons of each
// state those presses lead to (a printer found, then added; a model
// installing, then ready; a layout added): no other control moves under
// the pointer (a confirmation that takes the pressed button's own place
// aside), a form the press opens comes into view with the keyboard in its
// first field, a button a message names stands in view, the page's view
// keeps at least half the window, the message strip keeps the page's
// margins, and no sentence of an outcome shows in the page outside the
// strip.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <ranges>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "pane_id.hpp"
#include "real_window.hpp"
#include "vesk_ui/widgets/app_shell.hpp"
#include "vesk_ui/widgets/button.hpp"
#include "vesk_ui/widgets/text.hpp"
#include "widgets/look.hpp"

namespace settings {
namespace {

using namespace real_window;
using vesk_ui::Rect;

// The controls with an id of their own, whole in the window and in every
// scroll area around them, by id.
void collect_placed(Widget& w, Rect seen, std::map<std::string, Rect>& out, std::set<std::string>& twice)
{
    if (auto* scroll = dynamic_cast<vesk_ui::Scrollable*>(&w))
        seen = seen.intersect(scroll->get_rect());
    if (!seen.has_area())
        return;
    const Rect r = w.get_rect();
    if (w.is_focusable() && r.has_area() && seen.intersect(r) == r)
        if (auto id = w.widget_id(); id && !out.emplace(*id, r).second)
            twice.insert(*id);
    for (Widget* child : w.children_mut())
        collect_placed(*child, seen, out, twice);
}

// The card a part of the page stands in: the nearest boxed list around it,
// none for what stands on the page itself.
const Widget* card_of(Widget& w, const Widget* around)
{
    return w.type_name() == "BoxedList" ? &w : around;
}

struct PageText {
    std::string text;
    Rect rect;
    const Widget* card = nullptr;
};

// The texts of the page (inside its scroll area) with where they stand.
void collect_texts(Widget& w, const Widget* card, std::vector<PageText>& out)
{
    card = card_of(w, card);
    if (auto* text = dynamic_cast<vesk_ui::Text*>(&w); text != nullptr && text->get_rect().has_area())
        out.push_back({text->text, text->get_rect(), card});
    for (Widget* child : w.children_mut())
        collect_texts(*child, card, out);
}

struct PageControl {
    std::string id;
    const Widget* card = nullptr;
    Rect rect;
    bool field = false;
};

// Every control of the page with an id, in view or not, in page order,
// with its card.
void collect_page_controls(Widget& w, const Widget* card, std::vector<PageControl>& out)
{
    card = card_of(w, card);
    if (w.is_focusable() && w.get_rect().has_area())
        if (auto id = w.widget_id())
            out.push_back({*id, card, w.get_rect(), w.accepts_text_input()});
    for (Widget* child : w.children_mut())
        collect_page_controls(*child, card, out);
}

// The enabled buttons of the page by label, without a trailing ellipsis.
void collect_button_labels(Widget& w, std::multimap<std::string, Rect>& out)
{
    if (auto* button = dynamic_cast<vesk_ui::Button*>(&w); button != nullptr && button->is_enabled()) {
        std::string label = button->label();
        if (label.ends_with("\u2026"))
            label.resize(label.size() - std::string_view("\u2026").size());
        if (label.size() >= 3)
            out.emplace(std::move(label), w.get_rect());
    }
    for (Widget* child : w.children_mut())
        collect_button_labels(*child, out);
}

// Where every button of the window stands, pressable or not: a control that
// takes the place of one ("Make default" where "Default" stood) turns in
// place, it opens nothing.
void collect_button_places(Widget& w, std::vector<Rect>& out)
{
    if (dynamic_cast<vesk_ui::Button*>(&w) != nullptr && w.get_rect().has_area())
        out.push_back(w.get_rect());
    for (Widget* child : w.children_mut())
        collect_button_places(*child, out);
}

// The ids of the page's pressable buttons, in page order, each with the
// label it shows.
void collect_pressable(Widget& w, std::vector<std::pair<std::string, std::string>>& out)
{
    if (auto* button = dynamic_cast<vesk_ui::Button*>(&w);
        button != nullptr && button->is_enabled() && w.get_rect().has_area())
        out.emplace_back(button->id(), button->label());
    for (Widget* child : w.children_mut())
        collect_pressable(*child, out);
}

struct Look {
    std::map<std::string, Rect> controls;
    std::vector<Rect> button_places;
    std::vector<std::pair<std::string, std::string>> pressable;
    std::vector<PageText> texts;
    std::vector<PageControl> page_controls;
    std::multimap<std::string, Rect> buttons;
    std::vector<std::string> messages;
    std::optional<std::string> focused;
    Rect view;
    std::string section;
    // How far the page is scrolled: a page that scrolls by itself moves
    // every control, those it takes out of view too.
    double page_offset = 0.0;
};

class PressWalk : public RealWindowTest {
protected:
    Look look(vesk_ui::launch::WindowSize size)
    {
        Look now;
        loop_->on_loop([&](Runtime& runtime) {
            std::set<std::string> twice;
            collect_placed(runtime.root(), Rect{0, 0, double(size.first), double(size.second)}, now.controls, twice);
            for (const auto& id : twice)
                now.controls.erase(id);
            collect_button_places(runtime.root(), now.button_places);
            if (auto* strip = message_strip(runtime)) {
                collect_texts(*strip->scroll(), nullptr, now.texts);
                collect_page_controls(*strip->scroll(), nullptr, now.page_controls);
                collect_button_labels(*strip->scroll(), now.buttons);
                collect_pressable(*strip->scroll(), now.pressable);
                for (auto* banner : strip->banners())
                    now.messages.push_back(std::string(banner->text()));
                now.page_offset = strip->scroll()->offset();
                now.view = strip->scroll()->get_rect();
            }
            now.focused = focused_id(runtime);
            now.section = std::string(current_title(runtime));
        });
        return now;
    }

    // The page's buttons, from its top to its end, in page order, each with
    // the label it shows.
    std::vector<std::pair<std::string, std::string>> buttons_of_page(vesk_ui::launch::WindowSize size)
    {
        std::vector<std::pair<std::string, std::string>> ids;
        for (int step = 0; step < 60; ++step) {
            double offset = 0.0;
            double end = 0.0;
            Point margin;
            loop_->on_loop([&](Runtime& runtime) {
                auto* strip = message_strip(runtime);
                if (strip == nullptr)
                    return;
                offset = strip->scroll()->offset();
                end = strip->scroll()->max_offset();
                margin = Point{strip->scroll()->get_rect().left + 6.0, strip->scroll()->get_rect().center().y};
                std::function<void(Widget&)> walk = [&](Widget& w) {
                    auto* button = dynamic_cast<vesk_ui::Button*>(&w);
                    if (button != nullptr && button->is_enabled() && w.get_rect().has_area() &&
                        std::ranges::find(ids, button->id(), &std::pair<std::string, std::string>::first) ==
                            ids.end())
                        ids.emplace_back(button->id(), button->label());
                    for (Widget* child : w.children_mut())
                        walk(*child);
                };
                walk(*strip->scroll());
            });
            if (offset >= end)
                break;
            loop_->wheel(margin, -4);
        }
        (void)size;
        return ids;
    }

    // Whether the control says it has its part open (a row's details).
    bool expanded(const std::string& id)
    {
        bool open = false;
        loop_->on_loop([&](Runtime& runtime) {
            if (Widget* w = with_id(runtime, id))
                if (auto node = w->accessibility())
                    open = node->states.expanded;
        });
        return open;
    }

    // Turns the wheel until the button stands whole in the page's view;
    // answers its rectangle then.
    std::optional<Rect> bring_into_view(const std::string& id)
    {
        for (int turn = 0; turn < 80; ++turn) {
            std::optional<Rect> at;
            Rect view;
            Point margin;
            bool usable = false;
            loop_->on_loop([&](Runtime& runtime) {
                auto* strip = message_strip(runtime);
                auto* button = dynamic_cast<vesk_ui::Button*>(with_id(runtime, id));
                if (strip == nullptr || button == nullptr)
                    return;
                usable = button->is_enabled();
                at = button->get_rect();
                view = strip->scroll()->get_rect();
                margin = Point{view.left + 6.0, view.center().y};
            });
            if (!at || !usable || !at->has_area())
                return std::nullopt;
            if (at->top < view.top)
                loop_->wheel(margin, 1);
            else if (at->bottom > view.bottom)
                loop_->wheel(margin, -1);
            else
                return at;
        }
        return std::nullopt;
    }

    // `ui_scale`: the interface scale chosen in Appearance, as stored.
    void walk(vesk_ui::launch::WindowSize size, double ui_scale = 1.0)
    {
        if (ui_scale != 1.0) {
            const auto config = home_.path() / "config" / "vesk";
            std::filesystem::create_directories(config);
            std::ofstream(config / "settings.json")
                << fmt::format(R"({{"version": 1, "appearance": {{"ui_scale": {}}}}})", ui_scale);
        }
        start(size);
        if (!loop_)
            return;
        ASSERT_TRUE(eventually([&](Runtime& runtime) {
            auto* shell = dynamic_cast<SettingsApp&>(runtime.root()).shell();
            return shell != nullptr && shell->is_narrow() == (ui_scale > 1.0);
        })) << "the window is not in the form its width asks for";
        std::size_t pressed = 0;
        std::set<std::string> walked;
        for (std::uint8_t id : sidebar_order) {
            const PaneId section(id);
            const std::string title(section.title());
            if (!walks(title))
                continue;
            walked.insert(title);
            ASSERT_NO_FATAL_FAILURE(open_section(section));
            // Each button by what it shows; a press that leads to a state
            // with buttons not yet pressed (a printer found, then added)
            // has them pressed there in turn, a bounded number of states
            // deep.
            struct ToPress {
                std::string id;
                int depth = 0;
            };
            std::deque<ToPress> to_press;
            std::set<std::string> queued;
            const auto queue = [&](const std::vector<std::pair<std::string, std::string>>& shown, int depth) {
                for (const auto& [id, label] : shown)
                    if (queued.insert(id + '\n' + label).second)
                        to_press.push_back({id, depth});
            };
            queue(buttons_of_page(size), 0);
            while (!to_press.empty()) {
                const ToPress next = to_press.front();
                to_press.pop_front();
                const std::string& button = next.id;
                if (look(size).section != title) {
                    ASSERT_NO_FATAL_FAILURE(open_section(section));
                }
                const auto at = bring_into_view(button);
                if (!at)
                    continue;
                const Look before = look(size);
                const bool was_expanded = expanded(button);
                loop_->click(at->center());
                ++pressed;
                // The press has been carried out: no operation runs, no
                // work is said to be under way, nothing on the page reads.
                const bool settled = eventually([&](Runtime& runtime) {
                    if (!runtime.control_operations().empty())
                        return false;
                    if (auto* strip = message_strip(runtime))
                        for (auto* banner : strip->banners())
                            if (banner->tone() == widgets::StatusTone::Progress)
                                return false;
                    auto* still = dynamic_cast<vesk_ui::Button*>(with_id(runtime, button));
                    return still == nullptr || !still->label().ends_with("\u2026") || still->is_enabled();
                });
                const Look after = look(size);
                // A disclosure opened or closed the part below it.
                const bool disclosed = expanded(button) != was_expanded;
                const std::string what = fmt::format("{} at {}×{}: {}", title, size.first, size.second, button);
                if (after.section != title)
                    continue;
                if (next.depth < states_deep)
                    queue(after.pressable, next.depth + 1);
                // The controls the press brought into the page; a text field
                // among them makes them a form it opened, which is the card
                // of that field's new controls.
                std::set<std::string> had;
                for (const auto& control : before.page_controls)
                    had.insert(control.id);
                std::vector<PageControl> form;
                for (const auto& control : after.page_controls)
                    if (!had.contains(control.id))
                        form.push_back(control);
                const auto first_field = std::ranges::find_if(form, &PageControl::field);
                const double scrolled = after.page_offset - before.page_offset;
                if (first_field != form.end()) {
                    const PageControl field = *first_field;
                    std::erase_if(form, [&](const PageControl& c) { return c.card != field.card; });
                    double top = field.rect.top;
                    double bottom = field.rect.bottom;
                    for (const auto& control : form) {
                        top = std::min(top, control.rect.top);
                        bottom = std::max(bottom, control.rect.bottom);
                    }
                    // It shows whole where the view holds it, else from its
                    // first field; the keyboard is in that field.
                    const bool fits = bottom - top <= after.view.height();
                    for (const auto& control : form) {
                        if (!fits && control.id != field.id)
                            continue;
                        EXPECT_TRUE(control.rect.top >= after.view.top - 0.25 &&
                                    control.rect.bottom <= after.view.bottom + 0.25)
                            << what << ": opened " << control.id << " out of the page's view";
                    }
                    EXPECT_EQ(after.focused, std::optional<std::string>(field.id))
                        << what << ": the keyboard is not in the form the press opened";
                    // Scrolled the least that shows it: where the form stood
                    // at the offset before, and how far that was from view.
                    const double top_then = top + scrolled;
                    const double bottom_then = bottom + scrolled;
                    double needed = 0.0;
                    if (bottom_then > after.view.bottom)
                        needed = std::min(bottom_then - after.view.bottom, top_then - after.view.top);
                    else if (top_then < after.view.top)
                        needed = after.view.top - top_then;
                    // The part that asks to be seen is the form's last row:
                    // its padding and the view's margin come on top.
                    constexpr double row_padding_and_margin = 32.0;
                    EXPECT_LE(std::abs(scrolled), std::abs(needed) + row_padding_and_margin)
                        << what << ": the page scrolled " << scrolled << " to show a form " << needed << " away";
                } else {
                    // A press whose work is still under way (a search that
                    // goes on) moves nothing either; only what came of it is
                    // left unjudged.
                    EXPECT_LT(std::abs(scrolled), 0.25) << what << ": the page scrolled by itself from "
                                                        << before.page_offset << " to " << after.page_offset;
                }
                // A message that tells the person to press a button ("…
                // Apply it") has that button in the page's view.
                for (const auto& said : after.messages) {
                    if (std::ranges::find(before.messages, said) != before.messages.end())
                        continue;
                    for (auto at_label = after.buttons.begin(); at_label != after.buttons.end();) {
                        const auto [from, to] = after.buttons.equal_range(at_label->first);
                        at_label = to;
                        if (!said.contains(". " + from->first + " "))
                            continue;
                        const bool seen = std::any_of(from, to, [&](const auto& button) {
                            return button.second.top >= after.view.top - 0.25 &&
                                   button.second.bottom <= after.view.bottom + 0.25;
                        });
                        EXPECT_TRUE(seen) << what << ": \"" << said << "\" names " << from->first
                                          << ", which is out of view";
                    }
                }
                // A press that opens or closes a part in place (a row's
                // details, a form) moves what lies below that part with it,
                // as any disclosure does; nothing else moves, the pressed
                // control least of all. A control that takes the place of
                // a button ("Make default" where "Default" stood) opens
                // nothing, nor does one that turns beside the pressed one.
                // A scroll that shows an opened form moves the page as a
                // whole: each place is taken in the page.
                const auto stood_at = [](const std::vector<Rect>& places, const Rect& r) {
                    return std::ranges::any_of(places, [&](const Rect& p) {
                        return std::abs(p.left - r.left) < 0.25 && std::abs(p.top - r.top) < 0.25 &&
                               std::abs(p.right - r.right) < 0.25 && std::abs(p.bottom - r.bottom) < 0.25;
                    });
                };
                // The tops of the parts opened and closed below the pressed
                // control, each where it stood.
                std::vector<double> opened_at;
                std::vector<double> closed_at;
                for (const auto& [id, r] : after.controls)
                    if (!before.controls.contains(id) && !stood_at(before.button_places, r) &&
                        r.top + scrolled >= at->bottom - 0.25)
                        opened_at.push_back(r.top);
                for (const auto& [id, r] : before.controls)
                    if (id != button && !after.controls.contains(id) && !stood_at(after.button_places, r) &&
                        r.top >= at->bottom - 0.25)
                        closed_at.push_back(r.top);
                // A press that closes the part it stands in (a form's
                // Cancel) takes that part's controls above it in its card
                // along.
                // Those may stand above the view.
                const auto in_page_after = [&](const std::string& id) {
                    return std::ranges::find(after.page_controls, id, &PageControl::id) != after.page_controls.end();
                };
                const auto card_of_pressed = std::ranges::find(before.page_controls, button, &PageControl::id);
                if (card_of_pressed != before.page_controls.end() && !in_page_after(button))
                    for (const auto& control : before.page_controls)
                        if (control.card == card_of_pressed->card && control.id != button &&
                            control.rect.top < at->top && !in_page_after(control.id) &&
                            !stood_at(after.button_places, control.rect))
                            closed_at.push_back(control.rect.top);
                // Whether a part opened or closed between the pressed
                // control and one that stood at `was` and stands at `now`.
                const auto disclosed_above = [&](const Rect& was, const Rect& now) {
                    return disclosed || std::ranges::any_of(opened_at, [&](double top) { return top <= now.top + 0.25; }) ||
                           std::ranges::any_of(closed_at, [&](double top) { return top <= was.top + 0.25; });
                };
                std::vector<std::string> moved;
                for (const auto& [id, was] : before.controls) {
                    auto now = after.controls.find(id);
                    // Less than a quarter of a pixel is the layout's
                    // rounding, not a move anyone sees.
                    const auto near = [](double a, double b) { return std::abs(a - b) < 0.25; };
                    // Only what stands in the page moves with its scroll.
                    const bool in_page = was.left >= before.view.left && was.right <= before.view.right &&
                                         was.top >= before.view.top && was.bottom <= before.view.bottom;
                    const double shift = in_page ? scrolled : 0.0;
                    if (now == after.controls.end() ||
                        (near(now->second.left, was.left) && near(now->second.top + shift, was.top) &&
                         near(now->second.right, was.right) && near(now->second.bottom + shift, was.bottom)))
                        continue;
                    if (id != button && was.top >= at->bottom && disclosed_above(was, now->second))
                        continue;
                    moved.push_back(fmt::format("{} {:.0f},{:.0f} {:.0f}×{:.0f} → {:.0f},{:.0f} {:.0f}×{:.0f}", id,
                                                was.left, was.top, was.width(), was.height(), now->second.left,
                                                now->second.top, now->second.width(), now->second.height()));
                }
                EXPECT_TRUE(moved.empty()) << what << " moved " << fmt::format("{}", fmt::join(moved, "; "));
                // A sentence that came into the page where no text stood,
                // in a card that gained no control: not a part the press
                // opened (details, a form, a confirmation with its own
                // buttons, in view or below it), but what came of it.
                std::vector<std::string> outside;
                for (const auto& [text, rect, card] : after.texts) {
                    if (!settled)
                        break;
                    if (!text.ends_with(".") || text.size() < 12)
                        continue;
                    const bool known = std::ranges::any_of(before.texts, [&](const auto& t) { return t.text == text; });
                    const bool in_place = std::ranges::any_of(before.texts, [&](const auto& t) {
                        return t.rect.top == rect.top && t.rect.left == rect.left;
                    });
                    const bool opened_with_it = std::ranges::any_of(after.page_controls, [&](const auto& control) {
                        return control.card == card && !had.contains(control.id);
                    });
                    if (!known && !in_place && !opened_with_it && !disclosed)
                        outside.push_back(text);
                }
                EXPECT_TRUE(outside.empty()) << what << ": said in the page, not in its strip: "
                                             << fmt::format("{}", fmt::join(outside, " | "));
                check_frame(size, what);
                // Back out of whatever the press armed.
                bool armed = false;
                loop_->on_loop([&](Runtime& runtime) {
                    armed = find_widget(runtime.root(), [](Widget& w) {
                                auto* cancel = dynamic_cast<vesk_ui::Button*>(&w);
                                return cancel != nullptr && cancel->is_cancel() && w.get_rect().has_area();
                            }) != nullptr;
                });
                if (armed)
                    loop_->key(vesk_ui::Key::Escape);
            }
        }
        if (const char* only = std::getenv("PRESS_WALK_SECTIONS"); only == nullptr) {
            EXPECT_GT(pressed, PaneId::count);
        } else {
            // A title that names no section would leave its walk undone
            // and unsaid.
            for (const auto part : std::views::split(std::string_view(only), ','))
                EXPECT_TRUE(walked.contains(std::string(part.begin(), part.end())))
                    << "no section is titled \"" << std::string_view(part.begin(), part.end()) << "\"";
        }
    }

    // How many presses deep the walk follows the states a page reaches:
    // one state found by a press (a printer found) and the one its own new
    // button leads to (that printer added).
    static constexpr int states_deep = 2;

    // PRESS_WALK_SECTIONS, titles joined by commas, narrows the walk to those
    // sections while a page is being mended; unset, every section is walked.
    static bool walks(const std::string& title)
    {
        const char* only = std::getenv("PRESS_WALK_SECTIONS");
        if (only == nullptr)
            return true;
        for (const auto part : std::views::split(std::string_view(only), ','))
            if (std::string_view(part.begin(), part.end()) == title)
                return true;
        return false;
    }

    // The page's view holds at least half the window; each message in the
    // strip keeps the page's margins.
    void check_frame(vesk_ui::launch::WindowSize size, const std::string& what)
    {
        loop_->on_loop([&](Runtime& runtime) {
            auto* strip = message_strip(runtime);
            ASSERT_NE(strip, nullptr) << what;
            const Rect view = strip->scroll()->get_rect();
            EXPECT_GE(view.height(), size.second / 2.0) << what << ": the page's view is " << view.height() << " tall";
            const double margin = widgets::look::page_margin - 0.5;
            for (auto* banner : strip->banners()) {
                const Rect r = banner->get_rect();
                EXPECT_TRUE(r.left >= view.left + margin && r.right <= view.right - margin)
                    << what << ": \"" << banner->text() << "\" at " << r.left << "-" << r.right << " in "
                    << view.left << "-" << view.right;
            }
        });
    }
};

class PressWalkWide : public PressWalk {
protected:
    static void SetUpTestSuite() { start_display(); }
};

class PressWalkSmallScaled : public PressWalk {
protected:
    static void SetUpTestSuite() { start_display(); }
};

// PRESS_WALK_SECTIONS narrows the walk to some sections, by their titles
// joined by commas.
TEST_F(PressWalkWide, EveryButtonOfEveryPageMovesNoOtherControl) { walk({1280, 800}); }

// At 150 % the window is too narrow for the side bar beside the page: the
// page shows alone, under its way back.
TEST_F(PressWalkSmallScaled, EveryButtonOfEveryPageMovesNoOtherControl) { walk({800, 600}, 1.5); }

} // namespace
} // namespace settings
