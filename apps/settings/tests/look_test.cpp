// The look's builders through the toolkit harness: the content column's
// width limit, the rows' minimum heights and their parts' places, the
// hairlines between rows, the colours of status and buttons in both themes,
// keyboard focus through a card's controls, and the sidebar's fit.

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.hpp"
#include "vesk_ui/raster.hpp"
#include "vesk_ui/testing/harness.hpp"
#include "vesk_ui/widgets/button.hpp"
#include "vesk_ui/widgets/container.hpp"
#include "vesk_ui/widgets/icon.hpp"
#include "vesk_ui/widgets/row_column.hpp"
#include "vesk_ui/widgets/scrollable.hpp"
#include "vesk_ui/widgets/text.hpp"
#include "vesk_ui/widgets/toggle.hpp"
#include "widgets/boxed_list.hpp"
#include "widgets/look.hpp"

namespace settings::widgets {
namespace {

using vesk_ui::testing::Harness;
using vesk_ui::testing::HarnessOptions;

// Options for a harness window with its size, layout scale and theme. The width and height are not
// multiplied by `scale`, while the look's lengths are: at scale 2 the 720 column takes 1440 of a
// 2400 window. Expected values in these tests therefore multiply lengths, never the window.
HarnessOptions window(double width, double height, float scale = 1.0f, vesk_ui::Theme theme = vesk_ui::Theme::light())
{
    HarnessOptions options;
    options.viewport = vesk_ui::Viewport{width, height, scale, 1.0f};
    options.theme = std::move(theme);
    return options;
}

// A page as a pane builds it, in a root that fills the window as the
// shell's content area does.
vesk_ui::WidgetBox page(std::vector<vesk_ui::WidgetBox> children)
{
    // Stretching and filling give the content column the whole window width to place itself in, so
    // the tests can measure its limit and its centring against the window's edges.
    vesk_ui::Column root;
    root.stretch_children = true;
    root.fill_width = true;
    root.push(content_column(std::move(children)));
    return vesk_ui::boxed(std::move(root));
}

// A card with one control row and one value row. Tests that place it twice on a page get two
// switches with the id "power", so they find their widgets by type and not by id.
vesk_ui::WidgetBox one_card()
{
    std::vector<vesk_ui::WidgetBox> rows;
    rows.push_back(vesk_ui::boxed(list_row("Bluetooth").with_trailing(
        vesk_ui::boxed(vesk_ui::Toggle("power", "Bluetooth").with_id("power")))));
    rows.push_back(value_list_row("Signal", "-54 dBm"));
    return list_card("Adapter", std::move(rows));
}

// Finds the single widget of a type. A wrong count is recorded as a failure but does not stop the
// test: with several matches the first is returned, and with none `at(0)` throws, which ends the
// test instead of reading past the end.
vesk_ui::Widget& only(Harness& h, std::string_view type)
{
    auto found = h.find_by_type(type);
    EXPECT_EQ(found.size(), 1u) << type;
    return *found.at(0);
}

// Each case is a window width, a scale and the column width expected, which is the smaller of the
// window and 720 times the scale. At 2400 and scale 2 the limit is 1440 and the left edge stands
// at (2400 - 1440) / 2 = 480; at 1000 and scale 2 the limit exceeds the window, so the column
// takes all 1000 and starts at 0.
TEST(ContentColumn, NeverWiderThanItsLimitNarrowerInANarrowWindowAlwaysCentred)
{
    struct Case {
        double window;
        float scale;
        double width;
    };
    const Case cases[] = {
        {2400.0, 1.0f, 720.0},  {1280.0, 1.0f, 720.0}, {720.0, 1.0f, 720.0},  {500.0, 1.0f, 500.0},
        {260.0, 1.0f, 260.0},   {2400.0, 2.0f, 1440.0}, {1000.0, 2.0f, 1000.0},
    };
    for (auto [width, scale, expected] : cases) {
        std::vector<vesk_ui::WidgetBox> cards;
        cards.push_back(one_card());
        // The builder moves `cards` out, so it can fill only one page: a second call would build
        // an empty one. That is why the vector and the harness are made anew for every case.
        Harness h([&] { return page(std::move(cards)); }, window(width, 600.0, scale));
        h.run_until_settled();
        const vesk_ui::Rect column = only(h, "ContentColumn").get_rect();
        EXPECT_DOUBLE_EQ(column.width(), expected) << width << " at " << scale;
        // Half a pixel is allowed here, but not for the width above, so the column's position may
        // be rounded to a whole pixel.
        EXPECT_NEAR(column.left, (width - expected) / 2.0, 0.5) << width << " at " << scale;
        // The card takes the column's width, not the window's.
        EXPECT_DOUBLE_EQ(only(h, "BoxedList").get_rect().width(), expected) << width << " at " << scale;
    }
}

// Measures the gap from the bottom of one part to the top of the next, once between a banner and a
// card and once between two cards, so the spacing is shown not to depend on the kind of part. The
// gap follows the scale: 24 at 1, 48 at 2.
TEST(ContentColumn, CardsStandTwentyFourApart)
{
    for (float scale : {1.0f, 2.0f}) {
        std::vector<vesk_ui::WidgetBox> cards;
        cards.push_back(status_banner("Bluetooth is on.", StatusTone::Info));
        cards.push_back(one_card());
        cards.push_back(one_card());
        Harness h([&] { return page(std::move(cards)); }, window(1000.0, 900.0, scale));
        h.run_until_settled();
        auto lists = h.find_by_type("BoxedList");
        ASSERT_EQ(lists.size(), 2u);
        // The lists are compared by index, which relies on `find_by_type` giving them in page
        // order, top to bottom.
        const vesk_ui::Rect banner = only(h, "StatusBanner").get_rect();
        EXPECT_NEAR(lists[0]->get_rect().top - banner.bottom, 24.0 * scale, 0.01) << scale;
        EXPECT_NEAR(lists[1]->get_rect().top - lists[0]->get_rect().bottom, 24.0 * scale, 0.01) << scale;
    }
}

// The minimum is 48 for a row with a title only and 56 once it has a subtitle; icons, switches,
// buttons and chevrons must fit within that. Only the last case outgrows it.
TEST(ListRow, KeepsItsMinimumHeightAndGrowsOnlyForTallerContent)
{
    struct Case {
        const char* what;
        // A function and not a finished row, because the row is moved into its card and every case
        // needs a fresh one for each of the two scales.
        std::function<ListRow()> row;
        double height;
    };
    // A box of fixed height that no minimum can hide. The row must add its 16 of vertical space to
    // it, giving 70 + 16 = 86 at scale 1 and 172 at scale 2.
    auto tall = [] {
        vesk_ui::Container box;
        box.width = 40.0f;
        box.height = 70.0f;
        return vesk_ui::boxed(std::move(box));
    };
    const Case cases[] = {
        {"title", [] { return list_row("Wi-Fi"); }, 48.0},
        {"title and icon", [] { return list_row("Wi-Fi").with_icon(vesk_ui::icon::WifiSignal3); }, 48.0},
        {"with a switch",
         [] { return list_row("Wi-Fi").with_trailing(vesk_ui::boxed(vesk_ui::Toggle("wifi", "Wi-Fi"))); }, 48.0},
        {"with a subtitle", [] { return list_row("Wi-Fi").with_subtitle("Connected to Home"); }, 56.0},
        {"subtitle, icon, button and chevron",
         [] {
             return list_row("Travel Headset")
                 .with_subtitle("Connected")
                 .with_icon(vesk_ui::icon::Headset)
                 .with_trailing(button("b", "Disconnect"))
                 .with_chevron(vesk_ui::icon::ChevronRight);
         },
         56.0},
        {"a control taller than the minimum", [&] { return list_row("Tall").with_trailing(tall()); }, 70.0 + 16.0},
    };
    for (const auto& c : cases)
        for (float scale : {1.0f, 2.0f}) {
            std::vector<vesk_ui::WidgetBox> rows;
            rows.push_back(vesk_ui::boxed(c.row()));
            std::vector<vesk_ui::WidgetBox> cards;
            cards.push_back(list_card(std::move(rows)));
            Harness h([&] { return page(std::move(cards)); }, window(900.0, 600.0, scale));
            h.run_until_settled();
            EXPECT_NEAR(only(h, "ListRow").get_rect().height(), c.height * scale, 0.01) << c.what << " at " << scale;
        }
}

// Checks the details' place from both sides: against the row's own parts (the title's left edge,
// the head's bottom, the row's bottom) and against the card's box. It runs with and without an
// icon because the icon changes the title's indent, which the details have to follow.
TEST(ListRow, DetailsSitInsideTheRowIndentedToTheTitle)
{
    for (bool with_icon : {true, false})
        for (float scale : {1.0f, 2.0f}) {
            std::vector<vesk_ui::WidgetBox> details;
            details.push_back(detail_row("Address", "38:18:4C:5E:21:A7"));
            auto row = list_row("Travel Headset").with_subtitle("Connected").with_details(std::move(details));
            if (with_icon)
                row = std::move(row).with_icon(vesk_ui::icon::Headset);
            std::vector<vesk_ui::WidgetBox> rows;
            rows.push_back(vesk_ui::boxed(std::move(row)));
            std::vector<vesk_ui::WidgetBox> cards;
            cards.push_back(list_card(std::move(rows)));
            Harness h([&] { return page(std::move(cards)); }, window(900.0, 600.0, scale));
            h.run_until_settled();
            // From here to the end of the block `list_row` is the laid out widget and hides the
            // builder function of that name, so any further row has to be built above this line.
            // The rectangles it reports are read after the harness has settled, when layout is
            // done.
            auto& list_row = dynamic_cast<ListRow&>(only(h, "ListRow"));
            const vesk_ui::Rect details_box = list_row.details_rect();
            EXPECT_DOUBLE_EQ(details_box.left, list_row.title_rect().left) << with_icon << " at " << scale;
            EXPECT_GE(details_box.top, list_row.head_rect().bottom);
            EXPECT_LE(details_box.bottom, list_row.get_rect().bottom);
            auto& card = dynamic_cast<BoxedList&>(only(h, "BoxedList"));
            // Both the indent and the box's edge grow with the scale, so at scale 2 the title
            // starts at twice the indent plus 2 from the box's outer left side.
            EXPECT_NEAR(list_row.title_rect().left - card.box_rect().left,
                        look::title_indent(with_icon) * scale + 1.0 * scale, 0.01)
                << "the box's 1 px edge, then the indent";
            EXPECT_LE(details_box.bottom, card.box_rect().bottom);
        }
}

// The thin rectangles a card draws in the theme's border colour.
std::vector<vesk_ui::Rect> hairlines(const vesk_ui::Scene& scene, const vesk_ui::Theme& theme)
{
    // Picks by exact colour and by command kind: a line drawn in a blended colour, or as anything
    // but a plain `FillRect`, is not counted. The caller's count also depends on the card drawing
    // nothing else as a plain rectangle in the border colour.
    std::vector<vesk_ui::Rect> out;
    for (const auto& command : scene.commands())
        if (const auto* fill = std::get_if<vesk_ui::draw::FillRect>(&command))
            if (fill->color == theme.colors.border)
                out.push_back(fill->rect);
    return out;
}

// Three rows must give exactly two lines: none above the first row and none below the last. The
// middle row has a subtitle and is taller than the others, so the lines' places have to come from
// the rows' real tops and not from an even spacing.
TEST(BoxedList, HairlinesSeparateNeighboursOnlyAcrossTheBox)
{
    for (auto theme : {vesk_ui::Theme::light(), vesk_ui::Theme::dark()})
        for (float scale : {1.0f, 2.0f}) {
            std::vector<vesk_ui::WidgetBox> rows;
            rows.push_back(vesk_ui::boxed(list_row("One")));
            rows.push_back(vesk_ui::boxed(list_row("Two").with_subtitle("second")));
            rows.push_back(value_list_row("Three", "3"));
            std::vector<vesk_ui::WidgetBox> cards;
            cards.push_back(list_card("Numbers", std::move(rows)));
            Harness h([&] { return page(std::move(cards)); }, window(900.0, 600.0, scale, theme));
            h.run_until_settled();
            auto& card = dynamic_cast<BoxedList&>(only(h, "BoxedList"));
            vesk_ui::Scene scene;
            vesk_ui::TextRenderer text;
            // Draws the card alone into a scene of its own, so the commands examined are the
            // card's and not the page's. The theme must be the one compared with below, since the
            // lines are recognised by its border colour.
            card.draw(scene, vesk_ui::Affine::identity(), std::nullopt, text, theme);
            const auto lines = hairlines(scene, theme);
            const auto row_boxes = card.row_rects();
            // An assertion and not an expectation, because the loop reads `row_boxes[i + 1]`,
            // which is in range only when there is one line fewer than there are rows.
            ASSERT_EQ(lines.size(), row_boxes.size() - 1) << theme.name << " at " << scale;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                EXPECT_NEAR(lines[i].height(), 1.0 * scale, 1e-9);
                // The line is centred on the boundary between two rows: at scale 1 it covers half
                // a pixel of the row above and half of the row below.
                EXPECT_NEAR((lines[i].top + lines[i].bottom) / 2.0, row_boxes[i + 1].top, 1e-9);
                EXPECT_DOUBLE_EQ(lines[i].left, card.box_rect().left);
                EXPECT_DOUBLE_EQ(lines[i].right, card.box_rect().right);
            }
            // The heading stands above the box, outside it.
            vesk_ui::Widget* heading = h.find_by_label("Numbers");
            ASSERT_NE(heading, nullptr);
            EXPECT_LE(heading->get_rect().bottom, card.box_rect().top);
            EXPECT_EQ(dynamic_cast<vesk_ui::Text*>(heading)->weight, vesk_ui::FontWeight::Semibold);
        }
}

// The colour a scene draws a text run in.
std::optional<vesk_ui::Color> text_color(const vesk_ui::Scene& scene, std::string_view text)
{
    // Matches a run by its whole text and returns the first one. Text that is drawn in several
    // runs is not found, so callers must give it enough width to stay in one piece; `nullopt` then
    // fails their comparison.
    for (const auto& command : scene.commands())
        if (const auto* run = std::get_if<vesk_ui::draw::Text>(&command); run != nullptr && run->text == text)
            return run->style.color;
    return std::nullopt;
}

// The expected colour is held as a pointer to a member of `Colors`, so one table serves both
// themes and the value is looked up in the theme being drawn. Only the error tone differs; the
// other three share the text colour.
TEST(StatusBanner, ErrorsInTheDangerColourOthersInTheTextColour)
{
    struct Case {
        StatusTone tone;
        vesk_ui::Color vesk_ui::Colors::* color;
    };
    const Case cases[] = {{StatusTone::Error, &vesk_ui::Colors::danger},
                          {StatusTone::Info, &vesk_ui::Colors::text},
                          {StatusTone::Success, &vesk_ui::Colors::text},
                          {StatusTone::Progress, &vesk_ui::Colors::text}};
    for (auto theme : {vesk_ui::Theme::light(), vesk_ui::Theme::dark()})
        for (auto [tone, color] : cases) {
            const std::string sentence = "Could not refresh devices: the service is not running.";
            std::vector<vesk_ui::WidgetBox> parts;
            parts.push_back(status_banner(sentence, tone));
            // The column is 720 wide here, which leaves the sentence room to be drawn as a single
            // run, as `text_color` needs.
            Harness h([&] { return page(std::move(parts)); }, window(900.0, 400.0, 1.0f, theme));
            h.run_until_settled();
            vesk_ui::Scene scene;
            vesk_ui::TextRenderer text;
            only(h, "StatusBanner").draw(scene, vesk_ui::Affine::identity(), std::nullopt, text, theme);
            EXPECT_EQ(text_color(scene, sentence), theme.colors.*color) << theme.name << " " << int(tone);
        }
}

TEST(Buttons, SuggestedAndDestructiveFillWithTheirColourFlatHasNoBoxUntilHovered)
{
    for (auto theme : {vesk_ui::Theme::light(), vesk_ui::Theme::dark()}) {
        struct Expect {
            const char* what;
            vesk_ui::WidgetBox widget;
            // The fill of the button's box, or none when the button must draw no rounded rectangle
            // at all while it is neither hovered nor pressed.
            std::optional<vesk_ui::Color> fill;
        };
        Expect expects[] = {
            {"suggested", suggested_button("s", "Find devices"), theme.colors.accent},
            {"destructive", destructive_button("d", "Forget"), theme.colors.danger},
            {"standard", button("b", "Rename"), theme.colors.panel},
            {"flat", flat_button("f", "Refresh"), std::nullopt},
        };
        for (auto& e : expects) {
            // Taken before the box is moved into the page: moving hands over ownership, while the
            // button itself stays where it is. The reference is good for as long as the harness
            // keeps that page, so `h` has to outlive its uses below.
            vesk_ui::Widget& widget = *e.widget;
            std::vector<vesk_ui::WidgetBox> parts;
            parts.push_back(std::move(e.widget));
            Harness h([&] { return page(std::move(parts)); }, window(600.0, 200.0, 1.0f, theme));
            h.run_until_settled();
            vesk_ui::Scene scene;
            vesk_ui::TextRenderer text;
            widget.draw(scene, vesk_ui::Affine::identity(), std::nullopt, text, theme);
            // Keeps the colour of the last rounded rectangle drawn and stays empty when there is
            // none, which is the result expected of the flat button.
            std::optional<vesk_ui::Color> drawn;
            for (const auto& command : scene.commands())
                if (const auto* fill = std::get_if<vesk_ui::draw::FillRoundedRect>(&command))
                    drawn = fill->color;
            EXPECT_EQ(drawn, e.fill) << e.what << " in " << theme.name;
            // The label reads on its fill.
            auto* control = dynamic_cast<vesk_ui::Button*>(&widget);
            auto ink = text_color(scene, control->label());
            ASSERT_TRUE(ink.has_value());
            // The label needs a contrast of at least 3 to what lies behind it: the button's own
            // fill, or the window's background for the flat button, which has no fill.
            EXPECT_GE(vesk_ui::Color::contrast(*ink, e.fill.value_or(theme.colors.background)), 3.0)
                << e.what << " in " << theme.name;
        }
    }
}

TEST(Icons, DeviceKindsAndSignalLevelsHaveTheirOwnGlyphs)
{
    struct Kind {
        std::string_view kind;
        std::uint8_t icon;
    };
    // The empty kind and one the look has no picture for ("camera-video") both fall back to the
    // general device icon. Each result is also checked to have a glyph, since an icon without one
    // would leave a gap in the row.
    const Kind kinds[] = {
        {"audio-headset", vesk_ui::icon::Headset},    {"audio-headphones", vesk_ui::icon::Headset},
        {"audio-speakers", vesk_ui::icon::Speaker},   {"audio-card", vesk_ui::icon::Speaker},
        {"phone", vesk_ui::icon::Phone},              {"input-keyboard", vesk_ui::icon::Keyboard},
        {"input-mouse", vesk_ui::icon::Mouse},        {"computer", vesk_ui::icon::Computer},
        {"printer", vesk_ui::icon::Printer},          {"", vesk_ui::icon::Devices},
        {"camera-video", vesk_ui::icon::Devices},
    };
    for (auto [kind, icon] : kinds) {
        EXPECT_EQ(device_icon(kind), icon) << kind;
        EXPECT_TRUE(vesk_ui::Icon::has_glyph(device_icon(kind))) << kind;
    }
    struct Level {
        int percent;
        std::uint8_t icon;
    };
    // The values sit on the edges of the bands: 0 alone gives the empty signal, 24 and 25 part the
    // first two levels, and 74 and 75 part the last two. Values outside 0 to 100 take the nearest
    // end, so -10 reads as 0 and 140 as 100.
    const Level levels[] = {{-10, vesk_ui::icon::WifiSignal0}, {0, vesk_ui::icon::WifiSignal0},
                            {1, vesk_ui::icon::WifiSignal1},   {24, vesk_ui::icon::WifiSignal1},
                            {25, vesk_ui::icon::WifiSignal2},  {50, vesk_ui::icon::WifiSignal3},
                            {74, vesk_ui::icon::WifiSignal3},  {75, vesk_ui::icon::WifiSignal4},
                            {100, vesk_ui::icon::WifiSignal4}, {140, vesk_ui::icon::WifiSignal4}};
    for (auto [percent, icon] : levels)
        EXPECT_EQ(wifi_signal_icon(percent), icon) << percent;
}

// How close two colours are, channel by channel, on the 0..255 scale.
bool near(vesk_ui::Rgba8 pixel, const vesk_ui::Color& color, int tolerance = 40)
{
    // Brings a theme colour's 0..1 channel to the pixel's scale, so 0.5 becomes 128. Alpha is not
    // compared. The tolerance of 40 lets through a ring pixel that is partly blended with what
    // lies under it.
    auto channel = [](float value) { return static_cast<int>(std::lround(value * 255.0f)); };
    return std::abs(pixel.r - channel(color.r)) <= tolerance && std::abs(pixel.g - channel(color.g)) <= tolerance &&
           std::abs(pixel.b - channel(color.b)) <= tolerance;
}

// A pixel on the focus ring's line, right of the control (the ring runs 3 px
// outside the control's box).
vesk_ui::Rgba8 ring_pixel(Harness& h, const vesk_ui::Rect& box, float display_scale)
{
    // Renders anew on each call, so the pixel shows the focus as it is now. Boxes are in layout
    // units and the picture in device pixels, hence the multiplication: a box ending at 100 is
    // sampled at x = 206 when the display scale is 2. The middle of the side is used because it
    // lies away from the ring's corners.
    const auto& pixels = h.render();
    const double x = (box.right + 3.0) * display_scale;
    const double y = box.center().y * display_scale;
    return pixels.pixel(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
}

// Walks two cards whose rows hold one or two controls each, and checks after every step both which
// control has the focus and that its ring is really painted. Both themes and two display scales
// are covered, because the ring is judged by pixels.
TEST(Keyboard, TabWalksTheRowsControlsInReadingOrderWithAVisibleRing)
{
    for (auto theme : {vesk_ui::Theme::light(), vesk_ui::Theme::dark()}) {
        for (float display : {1.0f, 2.0f}) {
            // Makes all its widgets inside and captures nothing, so unlike the builders that move
            // a vector out it gives a full page however often it is called.
            auto build = [] {
                std::vector<vesk_ui::WidgetBox> first;
                first.push_back(vesk_ui::boxed(list_row("Bluetooth").with_trailing(
                    vesk_ui::boxed(vesk_ui::Toggle("power", "Bluetooth").with_id("power")))));
                vesk_ui::Row both;
                both.push(button("connect", "Connect"));
                both.push(disclosure_button("details", "Details", "Less", std::nullopt, false));
                first.push_back(vesk_ui::boxed(list_row("Office Mouse")
                                                   .with_subtitle("Paired")
                                                   .with_icon(vesk_ui::icon::Mouse)
                                                   .with_trailing(vesk_ui::boxed(std::move(both)))));
                std::vector<vesk_ui::WidgetBox> second;
                vesk_ui::Row actions;
                actions.push(suggested_button("find", "Find devices"));
                actions.push(flat_button("refresh", "Refresh"));
                second.push_back(card_content(vesk_ui::boxed(std::move(actions))));
                second.push_back(vesk_ui::boxed(list_row("Forget all").with_trailing(destructive_button("forget", "Forget"))));
                std::vector<vesk_ui::WidgetBox> cards;
                cards.push_back(list_card(std::move(first)));
                cards.push_back(list_card("Devices", std::move(second)));
                return page(std::move(cards));
            };
            HarnessOptions options = window(900.0, 600.0, 1.0f, theme);
            // The layout scale stays 1 and only the display scale changes, so the controls keep
            // their boxes while the rendered picture has more pixels; `ring_pixel` gets the same
            // factor to find its place.
            options.viewport.display_scale = display;
            Harness h(build, options);
            h.run_until_settled();

            // Top to bottom, and left to right within a row, going on from one card into the next.
            // Titles, icons and values must take no stop, or an entry would be missing or out of
            // place in the list compared below.
            const std::vector<std::string> reading_order{"power", "connect", "details", "find", "refresh", "forget"};
            std::vector<std::string> visited;
            for (std::size_t i = 0; i < reading_order.size(); ++i) {
                h.press_key(vesk_ui::Key::Tab);
                h.run_until_settled();
                vesk_ui::Widget* focused = h.runtime().focused();
                ASSERT_NE(focused, nullptr);
                // A focused widget without an id is noted as "?", so an unexpected stop shows up
                // in the compared list instead of breaking the walk.
                visited.push_back(focused->widget_id().value_or("?"));
                EXPECT_TRUE(near(ring_pixel(h, focused->get_rect(), display), theme.colors.focus))
                    << visited.back() << " in " << theme.name << " at " << display;
            }
            EXPECT_EQ(visited, reading_order) << theme.name;
            // Shift+Tab walks back, and the control left behind has no ring.
            vesk_ui::Widget* last = h.runtime().focused();
            // The walk ended on "forget", so one step back must reach "refresh". `last` was kept
            // before the key press because the ring's absence has to be checked at the old
            // control's place.
            h.press_key(vesk_ui::Key::Tab, vesk_ui::Modifiers{.shift = true});
            h.run_until_settled();
            EXPECT_EQ(h.runtime().focused()->widget_id(), "refresh");
            EXPECT_FALSE(near(ring_pixel(h, last->get_rect(), display), theme.colors.focus)) << theme.name;
        }
    }
}

// Runs the whole application and not a page built by hand. At 1800 and 1280 the content area is
// wider than the limit, so the column is 720; at 900 only 900 - 264 - 48 = 588 is left. At 2400
// and scale 2 the sidebar and margins double too, leaving 1776, and the limit of 1440 applies.
TEST(Shell, PageHeaderAndPaneStandInTheClampedColumnBesideTheSidebar)
{
    struct Case {
        double window;
        float scale;
        double width;
    };
    // The content area is the window less the sidebar and 24 on each side.
    const Case cases[] = {{1800.0, 1.0f, 720.0}, {1280.0, 1.0f, 720.0}, {900.0, 1.0f, 900.0 - 264.0 - 48.0},
                          {2400.0, 2.0f, 1440.0}};
    for (auto [width, scale, expected] : cases) {
        auto options = testing::AppHarness::default_options();
        options.viewport = vesk_ui::Viewport{width, 800.0, scale, 1.0f};
        testing::AppHarness app({}, options);
        app.harness.run_until_settled();
        auto columns = app.harness.find_by_type("ContentColumn");
        ASSERT_FALSE(columns.empty());
        const vesk_ui::Rect column = columns.front()->get_rect();
        // The last scroll area is the content's, as the navigation's comes before it. Centring is
        // measured within this area and not the window, because the sidebar takes up the left
        // side.
        const vesk_ui::Rect area = app.harness.find_by_type("Scrollable").back()->get_rect();
        EXPECT_NEAR(column.width(), expected, 0.01) << width << " at " << scale;
        EXPECT_NEAR(column.left - area.left, area.right - column.right, 0.5) << width << " at " << scale;
        // This is the subtitle of the section shown at start; no pane is selected here, so a
        // change of the first section or of its wording has to be followed in this line.
        vesk_ui::Widget* subtitle = app.harness.find_by_label("Wi-Fi, wired connections, and VPN");
        ASSERT_NE(subtitle, nullptr);
        EXPECT_DOUBLE_EQ(subtitle->get_rect().left, column.left) << width << " at " << scale;
    }
}

TEST(Shell, EveryPagesHeaderAndCardsShareOneColumn)
{
    // Goes through every section by its number, so a section added to `PaneId` is checked without
    // a change here. The trace names the section by its slug, since the checks themselves do not
    // say which page failed.
    for (std::uint8_t value = 0; value < PaneId::count; ++value) {
        const PaneId section(value);
        SCOPED_TRACE(section.slug());
        testing::AppHarness app([section](SettingsApp& made) { made.select_pane(section); });
        app.harness.run_until_settled(20);
        // The outermost column holds the header; the pane's own columns and
        // every card stand inside it, no wider.
        auto columns = app.harness.find_by_type("ContentColumn");
        ASSERT_FALSE(columns.empty());
        const vesk_ui::Rect column = columns.front()->get_rect();
        const vesk_ui::Rect area = app.harness.find_by_type("Scrollable").back()->get_rect();
        // Only the upper limit is checked here; the exact widths are stated by the test above.
        EXPECT_LE(column.width(), 720.0 + 0.01);
        EXPECT_NEAR(column.left - area.left, area.right - column.right, 0.5);
        vesk_ui::Widget* subtitle = app.harness.find_by_label(section.subtitle());
        ASSERT_NE(subtitle, nullptr);
        EXPECT_DOUBLE_EQ(subtitle->get_rect().left, column.left);
        // The list includes the outermost column itself, which passes trivially. Inner columns
        // must match both its edges, while the cards below need only stay within them; half a
        // pixel is allowed for rounding.
        for (const vesk_ui::Widget* inner : columns) {
            EXPECT_NEAR(inner->get_rect().left, column.left, 0.5);
            EXPECT_NEAR(inner->get_rect().right, column.right, 0.5);
        }
        for (const vesk_ui::Widget* card : app.harness.find_by_type("BoxedList")) {
            EXPECT_GE(card->get_rect().left, column.left - 0.5);
            EXPECT_LE(card->get_rect().right, column.right + 0.5);
        }
    }
}

// Of the suite that states the sidebar (pane_id_test.cpp): a new section
// may make it scroll at 800 px.
TEST(SidebarAsStated, EverySectionFitsAnEightHundredPixelWindowAndAShorterOneScrolls)
{
    // At 800 and 1000 the navigation must have nothing to scroll; at 600 it must, and the wheel
    // has to reach its end.
    struct Case {
        double height;
        bool scrolls;
    };
    for (auto [height, scrolls] : {Case{800.0, false}, Case{1000.0, false}, Case{600.0, true}}) {
        auto options = testing::AppHarness::default_options();
        options.viewport = vesk_ui::Viewport{1280.0, height, 1.0f, 1.0f};
        testing::AppHarness app({}, options);
        app.harness.run_until_settled();
        auto areas = app.harness.find_by_type("Scrollable");
        ASSERT_FALSE(areas.empty());
        // The first scroll area is the navigation's: the search field, the
        // navigation and then the content stand in that order.
        auto* nav = dynamic_cast<vesk_ui::Scrollable*>(areas.front());
        ASSERT_NE(nav, nullptr);
        // Confirms that the area found is the sidebar's, by its ending within the sidebar's 264,
        // before anything is concluded from its offsets.
        ASSERT_LE(nav->get_rect().right, 264.0);
        EXPECT_EQ(nav->max_offset() > 0.0, scrolls) << height;
        // The About entry stands for the end of the navigation: its bottom edge lies within the
        // scroll area when everything fits and below it when not. It is compared before the wheel
        // is sent, while the offset is still at its start.
        vesk_ui::Widget* about = app.harness.find_by_id("About");
        ASSERT_NE(about, nullptr);
        if (!scrolls) {
            EXPECT_LE(about->get_rect().bottom, nav->get_rect().bottom) << height;
            continue;
        }
        EXPECT_GT(about->get_rect().bottom, nav->get_rect().bottom) << height;
        // The wheel event is sent at the navigation's centre so that this area receives it and not
        // the content. Its amount is more than the list can scroll, so the offset must stop
        // exactly at the maximum.
        app.harness.send(vesk_ui::Event::wheel(nav->get_rect().center(), 0.0, 20.0));
        app.harness.run_until_settled();
        EXPECT_GT(nav->offset(), 0.0) << "the wheel scrolls the navigation";
        EXPECT_DOUBLE_EQ(nav->offset(), nav->max_offset());
    }
}

} // namespace
} // namespace settings::widgets
