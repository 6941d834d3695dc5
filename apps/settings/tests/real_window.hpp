#pragma once

// The application in a real window, driven through the launcher's own loop,
// for the tests that use it as a person would.
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "settings_app.hpp"
#include "sim/machine.hpp"
#include "test_support.hpp"
#include "vesk_ui/runtime.hpp"
#include "vesk_ui/testing/real_loop.hpp"
#include "vesk_ui/widgets/scrollable.hpp"
#include "widgets/message_strip.hpp"

namespace settings::real_window {

using vesk_ui::Point;
using vesk_ui::Runtime;
using vesk_ui::Widget;
using vesk_ui::testing::RealLoop;

inline Widget* find_widget(Widget& root, const std::function<bool(Widget&)>& wanted)
{
    if (wanted(root))
        return &root;
    for (Widget* child : root.children_mut())
        if (Widget* found = find_widget(*child, wanted))
            return found;
    return nullptr;
}

inline Widget* with_id(Runtime& runtime, std::string_view id)
{
    return find_widget(runtime.root(), [&](Widget& w) { return w.widget_id() == std::optional<std::string>(id); });
}

inline std::string_view current_title(Runtime& runtime)
{
    return dynamic_cast<SettingsApp&>(runtime.root()).current_pane().title();
}

// The open page's strip of messages, with its scroll area.
inline widgets::MessageStrip* message_strip(Runtime& runtime)
{
    return dynamic_cast<widgets::MessageStrip*>(
        find_widget(runtime.root(), [](Widget& w) { return w.type_name() == "MessageStrip"; }));
}

// The scroll view innermost under a point (logical pixels).
inline vesk_ui::Scrollable* scroll_view_at(Runtime& runtime, Point point)
{
    vesk_ui::Scrollable* innermost = nullptr;
    for (Widget* w : runtime.hit_path(point))
        if (auto* scroll = dynamic_cast<vesk_ui::Scrollable*>(w))
            innermost = scroll;
    return innermost;
}

class RealWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { start_display(); }
    // The suite's X server; a `dpi` above zero is what its screen reports.
    static void start_display(int dpi = 0)
    {
        auto started = vesk_ui::testing::PrivateDisplay::start(1600, 1200, dpi);
        if (started)
            display_ = new vesk_ui::testing::PrivateDisplay(std::move(*started));
        else
            why_ = started.error().text;
    }
    static void TearDownTestSuite()
    {
        delete display_;
        display_ = nullptr;
    }

    void start(vesk_ui::launch::WindowSize size, std::shared_ptr<sim::Machine> machine = nullptr)
    {
        start_loop(
            [machine = machine ? machine : stand_in_machine_.machine()]() -> vesk_ui::WidgetBox {
                return SettingsApp::create_over(machine);
            },
            vesk_ui::testing::RealLoopOptions{.size = size, .application_id = "so.vesk.settings-window-test"});
    }
    void start_loop(RealLoop::Factory factory, vesk_ui::testing::RealLoopOptions options)
    {
        if (display_ == nullptr)
            GTEST_SKIP() << "no X server could be started for a real window: " << why_;
        auto started = RealLoop::start(*display_, std::move(factory), std::move(options));
        ASSERT_TRUE(started) << started.error().text;
        loop_ = std::move(*started);
    }

    // Looks on the loop's thread, a frame at a time, until `holds` answers
    // true; false when it never did within the loop's patience.
    bool eventually(const std::function<bool(Runtime&)>& holds)
    {
        const auto limit = std::chrono::steady_clock::now() + RealLoop::patience;
        while (std::chrono::steady_clock::now() < limit) {
            bool held = false;
            if (!loop_->on_loop([&](Runtime& runtime) { held = holds(runtime); }))
                return false;
            if (held)
                return true;
        }
        return false;
    }

    // Opens the section and waits until its page stands with its message
    // strip and has read what it shows.
    void open_section(PaneId section)
    {
        const std::string title(section.title());
        ASSERT_TRUE(loop_->on_loop(
            [&](Runtime& runtime) { dynamic_cast<SettingsApp&>(runtime.root()).select_pane(section); }));
        ASSERT_TRUE(eventually([&](Runtime& runtime) {
            return current_title(runtime) == title && message_strip(runtime) != nullptr;
        })) << title;
        ASSERT_TRUE(loop_->wait_for_frame([](const vesk_ui::testing::PaintedFrame& frame) {
            return !frame.shows("Reading") && !frame.shows("Loading");
        })) << title;
    }

    void click_and_type(std::string_view id, std::string_view text)
    {
        auto centre = loop_->centre_of(id);
        ASSERT_TRUE(centre) << id;
        loop_->click(*centre);
        loop_->type(text);
        ASSERT_TRUE(eventually([&](Runtime& runtime) { return runtime.focused() == with_id(runtime, id); })) << id;
    }

    static inline vesk_ui::testing::PrivateDisplay* display_ = nullptr;
    static inline std::string why_;
    testing::IsolatedHome home_;
    testing::StandInMachine stand_in_machine_;
    std::unique_ptr<RealLoop> loop_;
};

// Whose widget id the keyboard is on.
inline std::optional<std::string> focused_id(Runtime& runtime)
{
    return runtime.focused() != nullptr ? runtime.focused()->widget_id() : std::nullopt;
}

} // namespace settings::real_window
