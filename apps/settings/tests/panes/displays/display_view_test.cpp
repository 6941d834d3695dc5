// The Displays pane's view on its own (not joined to the application): what
// it shows for no outputs, for one and for two.

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "display_fixture.hpp"
#include "panes/displays/display_pane.hpp"
#include "vesk_ui/testing/harness.hpp"
#include "vesk_ui/widgets/dropdown.hpp"
#include "vesk_ui/widgets/text.hpp"

namespace {

using namespace display_fixture;
using settings::panes::DisplayPane;

// Each test mounts the real pane over the fixture environment and checks the widgets it built. A
// test changes env.snapshot first and then calls open(), so the pane's first reading already has
// the change. open() ends in settle(), which runs frames until the model's background answers are
// in; only then are widgets looked up by text, type or id.
class DisplayView : public ::testing::Test {
protected:
    void open()
    {
        harness = std::make_unique<vesk_ui::testing::Harness>(
            [this]() -> vesk_ui::WidgetBox { return vesk_ui::boxed(DisplayPane::over(env.make())); },
            vesk_ui::testing::HarnessOptions{vesk_ui::Viewport{1000.0, 2400.0, 1.0f, 1.0f}});
        settle();
    }

    void settle()
    {
        // The probe and the brightness worker answer on their own threads, so frames are run until
        // the model reports neither as outstanding. The limit ends the wait after 20 seconds and
        // reports nothing itself.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while ((pane().model().probing() || pane().model().brightness_in_flight()) && std::chrono::steady_clock::now() < limit) {
            std::this_thread::yield();
            harness->frame();
        }
        harness->run_until_settled(20);
    }

    // The cast is to a reference, so a root of another type throws instead of giving a null to
    // check for.
    const DisplayPane& pane() { return dynamic_cast<const DisplayPane&>(harness->root()); }

    bool shows(std::string_view text, bool prefix = false)
    {
        auto texts = harness->find_by_type("Text");
        return std::any_of(texts.begin(), texts.end(), [&](auto* widget) {
            const auto& shown = dynamic_cast<vesk_ui::Text*>(widget)->text;
            return prefix ? shown.starts_with(text) : shown == text;
        });
    }

    // Declared before the harness and so destroyed after it: the pane goes before the environment
    // it was built over.
    Environment env;
    std::unique_ptr<vesk_ui::testing::Harness> harness;
};

TEST_F(DisplayView, NoOutputsLeavesTheOutputControlsOut)
{
    env.snapshot->cards.clear();
    open();
    EXPECT_TRUE(shows("No displays detected on this device."));
    EXPECT_TRUE(shows("No unapplied display changes."));
    EXPECT_EQ(harness->find_by_type("ArrangementView").size(), 0u);
    // Brightness does not hang on the list of outputs, so its control stays.
    EXPECT_NE(harness->find_by_id("display.brightness"), nullptr);
}

TEST_F(DisplayView, OneOutputOffersNoOtherToPlaceOrMirror)
{
    // The monitor DP-3 comes first in the fixture; erasing it leaves eDP-1, whose ids the cases
    // use.
    env.snapshot->cards[0].outputs.erase(env.snapshot->cards[0].outputs.begin());
    open();
    const struct {
        std::string id;
        std::vector<std::string> options;
    } cases[] = {
        {"display.output.eDP-1.position", {"Automatic"}},
        {"display.output.eDP-1.mirror", {"Extend workspace"}},
        {"display.output.eDP-1.scale", {"100%", "125%", "150%", "175%", "200%"}},
    };
    for (const auto& c : cases) {
        auto* dropdown = dynamic_cast<vesk_ui::Dropdown*>(harness->find_by_id(c.id));
        // Null means that the id is missing or belongs to another kind of widget; stop before it
        // is dereferenced.
        ASSERT_NE(dropdown, nullptr) << c.id;
        EXPECT_EQ(dropdown->options(), c.options) << c.id;
    }
    EXPECT_TRUE(shows("Connect a second display to extend or mirror your screen."));
    EXPECT_TRUE(shows("Active \u00b7 primary"));
}

TEST_F(DisplayView, TwoConnectedOutputsAskForNoSecond)
{
    open();
    EXPECT_FALSE(shows("Connect a second display to extend or mirror your screen."));
    EXPECT_FALSE(shows("Connect a display to a free port to extend or mirror your screen."));
}

} // namespace
