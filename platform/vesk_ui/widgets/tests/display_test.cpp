/*
 * Checks when stock widgets ask for a redraw, an animation frame or a layout, and what the QR
 * widget holds and paints. Some tests lay a widget out directly and read its flags before and
 * after mark_drawn(), which stands for a finished painting. Others run it in a testing::Harness,
 * where frames and settling show the same rules at work in a window.
 */
#include <cstdint>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "vesk_ui/testing/harness.hpp"

namespace vesk_ui {
namespace {

using widget_test::lay_out;

// Accepts a theme that spells the member either way. It has to be a template: if constexpr drops
// the branch that would not compile only when the condition depends on a template parameter.
template <typename T>
void ask_for_reduced_motion(T& theme)
{
    if constexpr (requires { theme.reduced_motion; })
        theme.reduced_motion = true;
    else
        theme.reduce_motion = true;
}

TEST(StockRedraw, IndeterminateProgressAnimatesUntilItsMotionStops)
{
    ProgressBar bar = ProgressBar::indeterminate();
    lay_out(bar, 200, 20);
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_TRUE(bar.needs_animation_frame());
        // While the bar is in motion, being drawn does not clear its wish to be redrawn; after
        // stop_motion() the same call does.
        bar.mark_drawn();
        EXPECT_TRUE(bar.needs_redraw());
    }
    bar.stop_motion();
    EXPECT_FALSE(bar.needs_animation_frame());
    bar.mark_drawn();
    EXPECT_FALSE(bar.needs_redraw());
}

TEST(StockRedraw, DeterminateProgressRedrawsOnlyWhenMarked)
{
    ProgressBar bar(0.25f);
    lay_out(bar, 200, 20);
    EXPECT_FALSE(bar.needs_animation_frame());
    EXPECT_TRUE(bar.needs_redraw());
    bar.mark_drawn();
    EXPECT_FALSE(bar.needs_redraw());
    bar.set_fraction(0.5f);
    EXPECT_TRUE(bar.needs_redraw());
    // A fraction above the range is cut to 1 rather than refused.
    bar.set_fraction(2.0f);
    EXPECT_EQ(bar.fraction(), 1.0f);
}

TEST(StockRedraw, ProgressOfAReducedMotionThemeHoldsStill)
{
    testing::HarnessOptions options;
    ask_for_reduced_motion(options.theme);
    testing::Harness h([] { return boxed(ProgressBar::indeterminate()); }, options);
    // The theme reaches the bar through the frames, not through its constructor, so the bar is
    // asked about its motion after they have run.
    h.frame();
    h.frame();
    auto* bar = dynamic_cast<ProgressBar*>(h.find_by_type("ProgressBar").front());
    EXPECT_TRUE(bar->motion_stopped());
    EXPECT_TRUE(h.run_until_settled());
}

TEST(StockRedraw, ProgressLabelIsReplaced)
{
    // The second label has no percentage in it, so the accessible value of 10% must come from the
    // fraction 0.1.
    ProgressBar bar = ProgressBar(0.1f).with_label("Downloading 10%").with_label_str("Staging accelerator support");
    EXPECT_EQ(bar.label(), "Staging accelerator support");
    EXPECT_EQ(bar.accessibility()->value, "10%");
}

TEST(StockRedraw, BadgeIsDrawnOnceAfterItIsBuilt)
{
    Badge badge = Badge::with_tone("Connected", badge_tone::Success);
    EXPECT_EQ(badge.style_tag(), 2);
    EXPECT_TRUE(badge.is_layout_dirty());
    EXPECT_TRUE(badge.needs_redraw());
    lay_out(badge, 300, 40);
    EXPECT_FALSE(badge.is_layout_dirty());
    // The pill keeps its own size inside a wider box.
    EXPECT_LE(badge.content_box().width(), badge.get_rect().width());
    badge.mark_drawn();
    EXPECT_FALSE(badge.needs_redraw());
    // A second layout at the same size must not bring back the redraw that mark_drawn() has
    // cleared.
    lay_out(badge, 300, 40);
    EXPECT_FALSE(badge.needs_redraw());
    EXPECT_EQ(Badge::with_color("Nord", Color{0.5f, 0.6f, 0.7f, 1.0f}).style_tag(), 1);
}

// A control is laid out and painted again only when what it shows changes:
// left alone, the window around it settles; a new value from its cell (as a
// pane's reading brings it) is painted in the next frame, with no new
// layout, and the window settles again.
TEST(StockRedraw, ControlsSettleUntilWhatTheyShowChanges)
{
    // The control and the change function use the same cell, so publishing here has to reach the
    // control already built. The cells are declared before the table because its lambdas hold
    // references to them.
    LocalState<bool> on(false);
    LocalState<double> level(0.2);
    LocalState<std::uint8_t> choice(0);
    LocalState<std::string> shortcut(std::string("Ctrl+A"));
    LocalState<std::string> text(std::string("Ada"));
    struct Case {
        const char* name;
        std::function<WidgetBox()> make;
        std::function<void()> change;
        // Whether its measure follows what it shows, so that a change lays
        // it out again.
        bool measured;
    };
    const Case cases[] = {
        {"Toggle", [&] { return boxed(Toggle("wifi", "Wi-Fi").from_state(on)); }, [&] { on.publish(true); }, false},
        {"Slider", [&] { return boxed(Slider("volume", "Volume").from_state(level)); }, [&] { level.publish(0.7); },
         false},
        {"Dropdown",
         [&] { return boxed(Dropdown({"Light", "Dark"}, "theme", "Theme").from_state(choice)); },
         [&] { choice.publish(1); }, false},
        {"ShortcutRecorder",
         [&] { return boxed(ShortcutRecorder("copy", "Copy", "Ctrl+A").from_state(shortcut)); },
         [&] { shortcut.publish("Ctrl+Shift+Alt+C"); }, true},
        {"TextInput", [&] { return boxed(TextInput().from_state(text)); }, [&] { text.publish("Ada Lovelace"); },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::Harness h(c.make);
        h.frame();
        // Settling first makes sure that the drawing reported below comes from the change and not
        // from the first frames.
        EXPECT_TRUE(h.run_until_settled(2));
        c.change();
        const FrameReport report = h.frame();
        EXPECT_TRUE(report.drawn);
        // Compared for equality, so a control that is laid out without need fails just like one
        // that misses a needed layout.
        EXPECT_EQ(report.laid_out, c.measured);
        EXPECT_TRUE(h.run_until_settled(2));
    }
}

// A widget with nothing to paint can still need a layout: the spacer starts out dirty in that
// respect and is clean once laid out.
TEST(StockRedraw, SpacerNeverRedrawsAndEmptyContainersAlwaysDo)
{
    Spacer spacer;
    EXPECT_FALSE(spacer.needs_redraw());
    EXPECT_TRUE(spacer.is_layout_dirty());
    lay_out(spacer, 100, 10, Point{5, 5});
    EXPECT_FALSE(spacer.is_layout_dirty());
    EXPECT_FALSE(spacer.needs_redraw());

    std::vector<WidgetBox> empty;
    empty.push_back(boxed(Row()));
    empty.push_back(boxed(Column()));
    empty.push_back(boxed(Container()));
    empty.push_back(boxed(Section::with_gap({}, 20)));
    for (auto& widget : empty) {
        EXPECT_TRUE(widget->needs_redraw()) << widget->type_name();
        EXPECT_TRUE(widget->is_layout_dirty()) << widget->type_name();
    }
    // A container with a clean child is clean.
    Row row;
    row.push(boxed(Spacer()));
    lay_out(row, 100, 10, Point{1, 1});
    EXPECT_FALSE(row.needs_redraw());
    EXPECT_FALSE(row.is_layout_dirty());
}

TEST(StockQr, TooLongForLevelMLeavesNoCodeAndTheEncodersMessage)
{
    // The largest QR symbol holds 2331 bytes at level M, so 4000 bytes cannot fit.
    QrWidget qr(std::string(4000, 'x'));
    EXPECT_EQ(qr.width, 0u);
    EXPECT_TRUE(qr.modules.empty());
    EXPECT_EQ(qr.error, "input data is too large");
    EXPECT_EQ(qr.id, "qr_widget");
    EXPECT_EQ(qr.label, "QR code");
    EXPECT_EQ(qr.margin, 4u);
    EXPECT_EQ(qr.error_correction, 1);

    // A payload that fits must clear the error left by the one before. The smallest QR symbol has
    // 21 modules a side, hence the lower bound.
    qr.set_payload("WIFI:T:WPA;S:vesk;P:correct horse;;");
    EXPECT_EQ(qr.error, std::nullopt);
    EXPECT_GE(qr.width, 21u);
    EXPECT_EQ(qr.modules.size(), qr.width * qr.width);
    // The finder pattern's corner module is dark in every QR code.
    EXPECT_TRUE(qr.is_dark(0, 0));
    // The finder pattern covers modules 0 to 6 both ways; module 7 is in the light separator
    // around it.
    EXPECT_FALSE(qr.is_dark(7, 7));
}

TEST(StockQr, ModulesArePaintedCrispAtFractionalScale)
{
    // At a scale of 1.5 module edges can fall between two pixels, which is where smoothing would
    // show as grey.
    for (float display : {1.0f, 1.5f}) {
        testing::HarnessOptions options;
        options.viewport = Viewport{300, 300, 1.0f, display};
        testing::Harness h([] { return boxed(QrWidget("https://vesk.example/join?code=4417")); }, options);
        h.frame();
        const PixelBuffer& pixels = h.render();
        auto* qr = dynamic_cast<QrWidget*>(h.find_by_id("qr_widget"));
        ASSERT_NE(qr, nullptr);
        Rect r = qr->get_rect();
        // Beside the symbol the window's background may show.
        auto background = pixels.pixel(pixels.width() - 1, pixels.height() - 1);
        int grey = 0;
        int dark = 0;
        // The rectangle is in layout units and the buffer in pixels: an edge at 100 is read at
        // pixel 150 when the scale is 1.5.
        for (int y = static_cast<int>(r.top * display); y < static_cast<int>(r.bottom * display); ++y)
            for (int x = static_cast<int>(r.left * display); x < static_cast<int>(r.right * display); ++x) {
                auto p = pixels.pixel(x, y);
                // Black counts as a dark module, white and the background are let through, and any
                // other colour is taken for a blurred edge.
                if (p.r == 0 && p.g == 0 && p.b == 0)
                    ++dark;
                else if (!(p.r == 255 && p.g == 255 && p.b == 255) && !(p == background))
                    ++grey;
            }
        // Without this check a symbol that was not painted at all would pass as crisp.
        EXPECT_GT(dark, 0) << display;
        EXPECT_EQ(grey, 0) << "blurred module edges at scale " << display;
    }
}

} // namespace
} // namespace vesk_ui
