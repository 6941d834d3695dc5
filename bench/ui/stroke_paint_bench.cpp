// Painting the strokes a settings window is made of at 800 x 600: a
// sidebar's worth of line icons in rows, check box and radio outlines and
// field borders, at scale 1 and 1.5. "Warm" repaints the whole frame with a
// painter that has painted it before (a section switch, a keystroke that
// redraws the sidebar); "cold" is a painter's first frame (start-up).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "vesk_ui/raster.hpp"
#include "vesk_ui/scene.hpp"
#include "vesk_ui/widgets/icon.hpp"

namespace {

constexpr int width = 800;
constexpr int height = 600;
constexpr vesk_ui::Color background{0.98f, 0.98f, 0.97f, 1};
constexpr vesk_ui::Color ink{0.15f, 0.16f, 0.2f, 1};
constexpr vesk_ui::Color border{0.8f, 0.8f, 0.82f, 1};
constexpr vesk_ui::Color accent{0.2f, 0.45f, 0.9f, 1};

const std::uint8_t glyphs[] = {
    vesk_ui::icon::AppsGrid,  vesk_ui::icon::Settings, vesk_ui::icon::Mouse,        vesk_ui::icon::Keyboard,
    vesk_ui::icon::Users,     vesk_ui::icon::Printer,  vesk_ui::icon::Globe,        vesk_ui::icon::Network,
    vesk_ui::icon::Bluetooth, vesk_ui::icon::Display,  vesk_ui::icon::Battery,      vesk_ui::icon::ShieldLock,
    vesk_ui::icon::Storage,   vesk_ui::icon::Palette,  vesk_ui::icon::Accessibility, vesk_ui::icon::Info,
    vesk_ui::icon::Devices,   vesk_ui::icon::Bell,     vesk_ui::icon::Updates,      vesk_ui::icon::Clock,
    vesk_ui::icon::Speaker,   vesk_ui::icon::WifiSignal3, vesk_ui::icon::ChevronRight, vesk_ui::icon::CheckCircle,
};

vesk_ui::Scene stroked_window(double scale)
{
    vesk_ui::Scene scene;
    const vesk_ui::Affine t = vesk_ui::Affine::scale(scale);
    // The sidebar: one icon per row.
    double y = 8;
    for (std::uint8_t code : glyphs) {
        vesk_ui::Icon::draw(scene, t, code, vesk_ui::Rect{16, y + 2, 36, y + 22}, ink);
        y += 24;
    }
    // A pane of rows: a field, a check box, a radio button and a chevron each.
    for (int row = 0; row < 10; ++row) {
        const double top = 40 + row * 56.0;
        scene.stroke_rounded_rect(t, vesk_ui::Rect{300.5, top + 0.5, 540.5, top + 34.5}, 6, 1, border);
        scene.stroke_rounded_rect(t, vesk_ui::Rect{560.5, top + 9.5, 576.5, top + 25.5}, 4, 1, border);
        scene.stroke_circle(t, vesk_ui::Point{600, top + 17}, 8, 1, row % 3 == 0 ? accent : border);
        vesk_ui::Icon::draw(scene, t, vesk_ui::icon::ChevronRight, vesk_ui::Rect{760, top + 7, 780, top + 27}, ink);
    }
    return scene;
}

void paint_frames(benchmark::State& state, bool warm)
{
    const double scale = static_cast<double>(state.range(0)) / 100.0;
    const vesk_ui::Scene scene = stroked_window(scale);
    vesk_ui::PixelBuffer pixels(static_cast<int>(width * scale), static_cast<int>(height * scale));
    vesk_ui::ScenePainter painter;
    painter.paint(scene, nullptr, pixels, background);
    for (auto _ : state) {
        if (!warm) {
            state.PauseTiming();
            painter = vesk_ui::ScenePainter();
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(painter.paint(scene, nullptr, pixels, background).data());
    }
    state.counters["commands"] = static_cast<double>(scene.commands().size());
}

void BM_PaintStrokedWindowWarm(benchmark::State& state) { paint_frames(state, true); }
BENCHMARK(BM_PaintStrokedWindowWarm)->Arg(100)->Arg(150)->Unit(benchmark::kMicrosecond);

void BM_PaintStrokedWindowCold(benchmark::State& state) { paint_frames(state, false); }
BENCHMARK(BM_PaintStrokedWindowCold)->Arg(100)->Arg(150)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
