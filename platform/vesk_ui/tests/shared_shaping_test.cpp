#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "pixels.hpp"
#include "vesk_ui/raster.hpp"
#include "vesk_ui/text.hpp"

// A painter made with a text renderer paints the layouts the renderer made
// while measuring. These tests hold its pictures and the measured sizes to
// those of a painter and a renderer that shape everything themselves.
using namespace vesk_ui;

// Named: the tests of this executable are compiled in batches.
namespace shared_shaping {

constexpr Color white{1, 1, 1, 1};

struct TextRun {
    std::string text;
    TextStyle style;
    Point origin;
};

TextStyle style(double size, FontWeight weight = FontWeight::Regular)
{
    TextStyle s;
    s.size = size;
    s.weight = weight;
    s.color = Color{0.1f, 0.1f, 0.12f, 1};
    return s;
}

// Text of the kinds a window shows: titles, labels, wrapped paragraphs in
// each alignment, monospace, tall lines, text beyond Latin-1.
std::vector<TextRun> window_runs()
{
    const std::string paragraph = "Devices in range appear here once they are visible to others nearby.";
    std::vector<TextRun> runs;
    runs.push_back({"Settings", style(24, FontWeight::Bold), {10, 6}});
    runs.push_back({"Wi-Fi networks in range", style(13), {10, 40}});
    runs.push_back({"Connected", style(13, FontWeight::Semibold), {180, 40}});
    TextStyle wrapped = style(13);
    wrapped.max_width = 140;
    for (TextAlign align : {TextAlign::Start, TextAlign::Center, TextAlign::End}) {
        wrapped.align = align;
        runs.push_back({paragraph, wrapped, {10 + 150.0 * static_cast<int>(align), 64}});
    }
    TextStyle mono = style(12);
    mono.monospace = true;
    runs.push_back({"ssh-ed25519 AAAAC3Nza vesk@desk", mono, {10, 150}});
    TextStyle tall = style(15, FontWeight::Medium);
    tall.line_height = 1.6;
    runs.push_back({"Two\nlines", tall, {300, 150}});
    // A first line taller than the font's (a glyph no font here has) and
    // another of the font's own height after it.
    runs.push_back({"\xE4\xB8\xAD\xE6\x96\x87 first\nsecond", tall, {380, 150}});
    runs.push_back({"Three\nmore\nlines", tall, {380, 100}});
    TextStyle red = style(14);
    red.color = Color{0.8f, 0.1f, 0.1f, 1};
    runs.push_back({"caf\xC3\xA9 na\xC3\xAFve \xE2\x80\x94 \xC3\xBC", red, {10, 180}});
    runs.push_back({"Wi-Fi networks in range", red, {200, 180}});
    return runs;
}

void measure_all(const TextRenderer& text, const std::vector<TextRun>& runs)
{
    for (const TextRun& run : runs)
        (void)text.measure(run.text, run.style);
}

// The runs under a device transform; `inner`, when set, is the transform of
// a group around every other run (a scaled or rotated part of the window).
Scene scene_of(const std::vector<TextRun>& runs, const Affine& device, const Affine* inner = nullptr)
{
    Scene s;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const bool grouped = inner != nullptr && i % 2 == 1;
        if (grouped)
            s.push_transform(*inner);
        s.text(device, runs[i].origin, runs[i].text, runs[i].style);
        if (grouped)
            s.pop_transform();
    }
    return s;
}

using test::same_pixels;

// What a painter of its own paints.
PixelBuffer unshared(const Scene& scene, int width, int height)
{
    PixelBuffer pixels(width, height);
    paint_scene(scene, pixels, white);
    return pixels;
}

constexpr int window_width = 480;
constexpr int window_height = 220;

struct Display {
    const char* name;
    double scale;
    // A group inside the window drawn under another linear transform.
    std::optional<Affine> inner;
};

const Display displays[] = {
    {"display scale 1", 1.0, std::nullopt},
    {"display scale 2", 2.0, std::nullopt},
    {"display scale 1.5", 1.5, std::nullopt},
    {"a scaled group at scale 1", 1.0, Affine::scale(1.25)},
    {"a rotated group at scale 1", 1.0, Affine{0.96, 0.28, -0.28, 0.96, 20, -10}},
    {"a scaled group at scale 2", 2.0, Affine::scale(0.8)},
};

TEST(SharedShaping, PaintsWhatAPainterShapingItsOwnRunsPaints)
{
    for (const Display& display : displays) {
        SCOPED_TRACE(display.name);
        const int w = static_cast<int>(window_width * display.scale);
        const int h = static_cast<int>(window_height * display.scale);
        const Affine device = Affine::scale(display.scale);
        const Affine* inner = display.inner ? &*display.inner : nullptr;
        std::vector<TextRun> runs = window_runs();
        TextRenderer text;
        measure_all(text, runs);
        ScenePainter painter(text);
        PixelBuffer pixels(w, h);

        Scene first = scene_of(runs, device, inner);
        painter.paint(first, nullptr, pixels, white);
        EXPECT_TRUE(same_pixels(pixels, unshared(first, w, h))) << "first frame";

        // A text measured by layout and one nobody measured come in; the
        // frame is repainted only where it changed.
        runs[1].text = "Wi-Fi networks nearby";
        measure_all(text, runs);
        runs[2].text = "Disconnected";
        Scene second = scene_of(runs, device, inner);
        long long repainted = 0;
        for (const PixelRect& area : painter.paint(second, &first, pixels, white))
            repainted += static_cast<long long>(area.width) * area.height;
        EXPECT_GT(repainted, 0);
        EXPECT_LT(repainted, static_cast<long long>(w) * h) << "a partial repaint";
        EXPECT_TRUE(same_pixels(pixels, unshared(second, w, h))) << "partial repaint";
    }
}

TEST(SharedShaping, OnePainterStaysExactAcrossDisplayScales)
{
    // The painter's own context takes each new scale, and lends from the
    // measured runs again when the window comes back to scale 1.
    std::vector<TextRun> runs = window_runs();
    TextRenderer text;
    measure_all(text, runs);
    ScenePainter painter(text);
    for (double scale : {1.0, 2.0, 1.0, 1.5, 2.0, 1.0}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        const int w = static_cast<int>(window_width * scale);
        const int h = static_cast<int>(window_height * scale);
        Scene scene = scene_of(runs, Affine::scale(scale));
        PixelBuffer pixels(w, h);
        painter.paint(scene, nullptr, pixels, white);
        EXPECT_TRUE(same_pixels(pixels, unshared(scene, w, h)));
    }
}

TEST(SharedShaping, MeasuredSizesDoNotChangeWithPainting)
{
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        std::vector<TextRun> measured = window_runs();
        TextRenderer text;
        ScenePainter painter(text);
        std::vector<Size> before;
        for (const TextRun& run : measured)
            before.push_back(text.measure(run.text, run.style));

        // Runs nobody measured yet are painted first, then measured.
        std::vector<TextRun> painted_first = measured;
        for (TextRun& run : painted_first)
            run.text += " (new)";
        std::vector<TextRun> all = measured;
        all.insert(all.end(), painted_first.begin(), painted_first.end());
        Scene scene = scene_of(all, Affine::scale(scale));
        PixelBuffer pixels(static_cast<int>(window_width * scale), static_cast<int>(window_height * scale));
        painter.paint(scene, nullptr, pixels, white);

        for (std::size_t i = 0; i < measured.size(); ++i)
            EXPECT_EQ(text.measure(measured[i].text, measured[i].style), before[i]) << measured[i].text;
        TextRenderer fresh;
        for (const TextRun& run : painted_first)
            EXPECT_EQ(text.measure(run.text, run.style), fresh.measure(run.text, run.style)) << run.text;
    }
}

TEST(SharedShaping, RunsMeasuredPastTheKeptLayoutsPaintAndMeasureAlike)
{
    // A long list measures more texts than layouts are kept: the kept
    // layouts are laid out again for other texts of other styles (wrapped
    // or not, other alignments and line heights).
    const std::vector<TextRun> kinds = window_runs();
    std::vector<TextRun> rows;
    for (int i = 0; i < 700; ++i) {
        TextRun row = kinds[static_cast<std::size_t>(i) % kinds.size()];
        row.text += " " + std::to_string(i);
        row.origin = Point{10.0 + 150.0 * (i % 3), 6.0 + 28.0 * ((i / 3) % 7)};
        rows.push_back(row);
    }
    TextRenderer text;
    ScenePainter painter(text);
    measure_all(text, rows);
    for (std::size_t i = 0; i < rows.size(); i += 23)
        EXPECT_EQ(text.measure(rows[i].text, rows[i].style), TextRenderer{}.measure(rows[i].text, rows[i].style))
            << rows[i].text;

    // The latest rows are still kept from measuring; the first are not.
    for (std::size_t from : {rows.size() - 21, std::size_t{0}}) {
        SCOPED_TRACE("rows from " + std::to_string(from));
        std::vector<TextRun> shown(rows.begin() + static_cast<std::ptrdiff_t>(from),
                               rows.begin() + static_cast<std::ptrdiff_t>(from + 21));
        Scene scene = scene_of(shown, Affine::identity());
        PixelBuffer pixels(window_width, window_height);
        painter.paint(scene, nullptr, pixels, white);
        EXPECT_TRUE(same_pixels(pixels, unshared(scene, window_width, window_height)));
    }
}

TEST(SharedShaping, RunsDifferingInAnyLayoutFieldKeepTheirOwnLayouts)
{
    struct Case {
        const char* field;
        void (*change)(TextStyle&);
    };
    const Case cases[] = {
        {"align", [](TextStyle& s) { s.align = TextAlign::End; }},
        {"max_width", [](TextStyle& s) { s.max_width = 90; }},
        {"line_height", [](TextStyle& s) { s.line_height = 2.0; }},
        {"weight", [](TextStyle& s) { s.weight = FontWeight::Bold; }},
        {"size", [](TextStyle& s) { s.size = 15; }},
        {"monospace", [](TextStyle& s) { s.monospace = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        TextStyle base = style(13);
        base.max_width = 200;
        TextStyle changed = base;
        c.change(changed);
        const std::string words = "Devices in range appear here";
        TextRenderer text;
        (void)text.measure(words, base);
        (void)text.measure(words, changed);
        ScenePainter painter(text);
        // The first run lies below the window: shaped, painted nowhere.
        Scene both;
        both.text(Affine::identity(), Point{10, 500}, words, base);
        both.text(Affine::identity(), Point{10, 10}, words, changed);
        PixelBuffer pixels(window_width, window_height);
        painter.paint(both, nullptr, pixels, white);
        Scene alone;
        alone.text(Affine::identity(), Point{10, 10}, words, changed);
        EXPECT_TRUE(same_pixels(pixels, unshared(alone, window_width, window_height)));
        EXPECT_EQ(text.measure(words, changed), TextRenderer{}.measure(words, changed));
    }
}

} // namespace shared_shaping
