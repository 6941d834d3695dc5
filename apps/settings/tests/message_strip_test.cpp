// A page's messages in the strip below it, on the harness's simulated
// clock: an outcome goes by itself after its time and stays while the
// pointer rests on it, an error stays until Close or Escape, a message the
// page no longer shows goes at once, none lies over the page, and a page
// scrolled to its end stays where it is when a message goes.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "vesk_ui/testing/harness.hpp"
#include "vesk_ui/testing/rebuilding.hpp"
#include "vesk_ui/widgets/button.hpp"
#include "vesk_ui/widgets/row_column.hpp"
#include "vesk_ui/widgets/scrollable.hpp"
#include "widgets/look.hpp"
#include "widgets/message_strip.hpp"

namespace settings::widgets {
namespace {

using namespace std::chrono_literals;
using vesk_ui::Point;
using vesk_ui::Rect;
using vesk_ui::Widget;
using vesk_ui::testing::Harness;

constexpr MessageTimes times{5000ms, 2000ms};

// A page of buttons whose message is whatever `said` holds when it is
// built; `rows` buttons, the last one "bottom".
class MessagePage {
public:
    explicit MessagePage(int rows = 4)
        : harness_(
              [this, rows] {
                  auto view = std::make_unique<vesk_ui::testing::Rebuilding>([this, rows] {
                      vesk_ui::Column column;
                      column.stretch_children = true;
                      if (banner)
                          column.push(status_banner(*banner, StatusTone::Error));
                      column.push(message_slot(said));
                      for (int i = 0; i < rows; ++i)
                          column.push(button(i + 1 == rows ? "bottom" : "row" + std::to_string(i), "Row"));
                      return vesk_ui::boxed(std::move(column));
                  });
                  view_ = view.get();
                  auto scroll = vesk_ui::boxed(vesk_ui::Scrollable::with_child(std::move(view)));
                  return vesk_ui::boxed(MessageStrip(std::move(scroll), times));
              },
              vesk_ui::testing::HarnessOptions{.viewport = {600.0, 300.0, 1.0f, 1.0f}})
    {
        harness_.run_until_settled();
    }

    // The page builds again with what `said` holds now.
    void build_again()
    {
        view_->rebuild();
        harness_.run_until_settled();
    }
    void say(Message message)
    {
        said = std::move(message);
        build_again();
    }
    // Time passes with no input: a frame at the end of it.
    void wait(std::chrono::milliseconds span)
    {
        harness_.advance(span);
        harness_.frame();
        harness_.run_until_settled();
    }
    MessageStrip& strip() { return *dynamic_cast<MessageStrip*>(&harness_.root()); }
    std::optional<std::string> shown()
    {
        auto banners = strip().banners();
        if (banners.empty())
            return std::nullopt;
        return banners.front()->text();
    }
    Harness& harness() { return harness_; }

    std::optional<Message> said;
    // What the page's own banner says for the whole page.
    std::optional<std::string> banner;

private:
    // Set while the harness builds the tree: before it.
    vesk_ui::testing::Rebuilding* view_ = nullptr;
    Harness harness_;
};

TEST(MessageStrip, AnOutcomeGoesByItselfAfterItsTimeAndStaysWhileThePointerRestsOnIt)
{
    MessagePage page;
    page.say(Message::info("Bluetooth is off."));
    ASSERT_EQ(page.shown(), "Bluetooth is off.");
    page.wait(4900ms);
    EXPECT_EQ(page.shown(), "Bluetooth is off.") << "gone before its time";
    page.wait(200ms);
    EXPECT_EQ(page.shown(), std::nullopt) << "still there after its time";
    // A page built again with the same message does not bring it back.
    page.build_again();
    EXPECT_EQ(page.shown(), std::nullopt);

    // The same words said again are another message.
    page.say(Message::success("Bluetooth is off."));
    ASSERT_EQ(page.shown(), "Bluetooth is off.");
    page.harness().move_to(page.strip().banners().front()->get_rect().center());
    page.wait(4000ms);
    page.wait(4000ms);
    page.wait(4000ms);
    EXPECT_EQ(page.shown(), "Bluetooth is off.") << "went while the pointer rested on it";
    page.harness().move_to(Point{10, 10});
    page.wait(1900ms);
    EXPECT_EQ(page.shown(), "Bluetooth is off.") << "went as the pointer left it";
    page.wait(200ms);
    EXPECT_EQ(page.shown(), std::nullopt);
}

TEST(MessageStrip, TheWindowsOutcomeShowsOnlyWhileThePageSaysNothingOfItsOwn)
{
    MessagePage page;
    const auto texts = [&] {
        std::vector<std::string> out;
        for (auto* banner : page.strip().banners())
            out.push_back(banner->text());
        return out;
    };
    page.strip().say_outcome(Message::info("Theme set to Nord."));
    page.harness().run_until_settled();
    EXPECT_EQ(texts(), std::vector<std::string>{"Theme set to Nord."});
    // It goes by itself, and a page built again does not bring it back.
    page.wait(5100ms);
    EXPECT_TRUE(texts().empty());
    page.build_again();
    EXPECT_TRUE(texts().empty());

    // Work the page shows under way holds it back until the work is done.
    page.say(Message::progress("Saving\u2026"));
    page.strip().say_outcome(Message::info("Theme set to Dusk."));
    page.build_again();
    EXPECT_EQ(texts(), std::vector<std::string>{"Saving\u2026"});
    page.said.reset();
    page.build_again();
    EXPECT_EQ(texts(), std::vector<std::string>{"Theme set to Dusk."});

    // The page saying the outcome's words shows one line, the same line,
    // which goes with the page's message (its state changed) and is not
    // brought back by a page built again, whichever said it first.
    for (bool window_first : {true, false}) {
        SCOPED_TRACE(window_first ? "the window first" : "the page first");
        const auto outcome = Message::error("Could not change Wi-Fi power: no answer.");
        if (window_first) {
            page.strip().say_outcome(outcome);
            page.build_again();
        }
        const auto before = page.strip().banners();
        page.say(Message::error("Could not change Wi-Fi power: no answer."));
        page.strip().say_outcome(outcome);
        page.build_again();
        EXPECT_EQ(texts(), std::vector<std::string>{"Could not change Wi-Fi power: no answer."});
        if (window_first) {
            EXPECT_EQ(page.strip().banners(), before) << "the line was drawn again";
        }
        page.said.reset();
        page.build_again();
        EXPECT_TRUE(texts().empty());
        page.build_again();
        EXPECT_TRUE(texts().empty());
        page.strip().say_outcome(std::nullopt);
    }

    // Nor is a sentence the page's banner says shown again below, whenever
    // it comes: it goes with the banner.
    for (bool banner_first : {true, false}) {
        SCOPED_TRACE(banner_first ? "the banner first" : "the window first");
        page.banner = banner_first ? std::optional<std::string>("The sound service did not answer in time")
                                   : std::nullopt;
        page.build_again();
        page.strip().say_outcome(Message::error("The sound service did not answer in time"));
        page.build_again();
        page.banner = "The sound service did not answer in time";
        page.build_again();
        EXPECT_TRUE(texts().empty());
        page.banner.reset();
        page.build_again();
        EXPECT_TRUE(texts().empty());
        page.strip().say_outcome(std::nullopt);
    }

    // The page's own word on a change stands alone, even once it has gone:
    // one change never takes two lines.
    page.strip().say_outcome(Message::error("settings.json does not read."));
    page.say(Message::error("Could not change sticky keys: settings.json does not read."));
    EXPECT_EQ(texts(), std::vector<std::string>{"Could not change sticky keys: settings.json does not read."});
    page.said.reset();
    page.build_again();
    EXPECT_TRUE(texts().empty());
}

TEST(MessageStrip, AnErrorStaysUntilItsCloseButtonOrEscapeClosesIt)
{
    struct Case {
        const char* name;
        bool by_escape;
    };
    for (const auto& [name, by_escape] : {Case{"Close", false}, Case{"Escape", true}}) {
        SCOPED_TRACE(name);
        MessagePage page;
        page.say(Message::error("Could not change Bluetooth power: the adapter is gone"));
        page.wait(60s);
        ASSERT_EQ(page.shown(), "Could not change Bluetooth power: the adapter is gone");
        auto* close = page.strip().banners().front()->close_button();
        ASSERT_NE(close, nullptr);
        EXPECT_EQ(close->label(), "Close");
        if (by_escape)
            page.harness().press_key(vesk_ui::Key::Escape);
        else
            ASSERT_TRUE(page.harness().click(*close));
        page.harness().run_until_settled();
        EXPECT_EQ(page.shown(), std::nullopt);
        // Closed stays closed in a page built again.
        page.build_again();
        EXPECT_EQ(page.shown(), std::nullopt);
    }
}

TEST(MessageStrip, WorkInProgressStaysAndAMessageThePageNoLongerShowsGoesAtOnce)
{
    MessagePage page;
    page.say(Message::progress("Checking for updates\u2026"));
    page.wait(60s);
    EXPECT_EQ(page.shown(), "Checking for updates\u2026");
    // Nothing takes this Escape.
    page.harness().runtime().dispatch(vesk_ui::Event::key_press(vesk_ui::Key::Escape));
    page.harness().run_until_settled();
    EXPECT_EQ(page.shown(), "Checking for updates\u2026") << "Escape closed work still under way";
    page.said.reset();
    page.build_again();
    EXPECT_EQ(page.shown(), std::nullopt);
}

TEST(MessageStrip, NoMessageLiesOverThePageNorShortensItsViewAndALongOneIsCutWithItsWholeTextOffered)
{
    MessagePage page(20);
    auto& scroll = *page.strip().scroll();
    scroll.scroll_to(40.0);
    page.harness().run_until_settled();
    const Rect view_before = scroll.get_rect();
    const double offset = scroll.offset();
    const Rect bottom_before = page.harness().find_by_id("row3")->get_rect();
    struct Case {
        const char* name;
        Message message;
    };
    for (const auto& [name, message] :
         {Case{"one line", Message::error("Could not create the account: the name is taken")},
          Case{"wrapped", Message::error(std::string(400, 'x') + " could not be done; try again later")}}) {
        SCOPED_TRACE(name);
        page.say(message);
        ASSERT_TRUE(page.shown());
        const Rect banner = page.strip().banners().front()->get_rect();
        const Rect view = scroll.get_rect();
        EXPECT_FALSE(banner.intersect(view).has_area()) << "the message lies over the page";
        EXPECT_LE(view.bottom, banner.top);
        EXPECT_EQ(scroll.offset(), offset);
        EXPECT_EQ(page.harness().find_by_id("row3")->get_rect(), bottom_before) << "a control moved";
        EXPECT_EQ(view, view_before) << "the page's view got shorter for a message";
        // The strip costs one line of text, and keeps the page's margins.
        EXPECT_LE(page.strip().get_rect().bottom - view.bottom, 30.0);
        EXPECT_GE(banner.left, page.strip().get_rect().left + look::page_margin - 0.5);
        EXPECT_LE(banner.right, page.strip().get_rect().right - look::page_margin + 0.5);
        // A sentence longer than the line offers all of itself where it
        // is cut.
        std::optional<std::string> whole;
        for (Widget* w : page.harness().runtime().hit_path(Point{banner.left + 60.0, banner.center().y}))
            if (auto tip = w->tooltip_at(Point{banner.left + 60.0, banner.center().y}))
                whole = tip->second;
        if (std::string_view(name) == "wrapped") {
            EXPECT_EQ(whole, page.strip().banners().front()->text());
        }
        // A click on the message reaches nothing of the page.
        page.harness().click_at(Point{banner.left + 4.0, banner.center().y});
        for (Widget* w : page.harness().find_by_type("Button"))
            EXPECT_FALSE(dynamic_cast<vesk_ui::Button*>(w)->take_pressed()) << w->widget_id().value_or("");
        page.said.reset();
        page.build_again();
        // Gone, the page's view stays as it was with the message.
        EXPECT_EQ(scroll.get_rect(), view);
    }
}

} // namespace
} // namespace settings::widgets
