// Layout and paint of a tree of 2,000 widgets at 1280 x 800: the cost of a
// frame in which everything changed (a resize, a theme switch).
#include <benchmark/benchmark.h>

#include "demo_widgets.hpp"
#include "vesk_ui/layout.hpp"
#include "vesk_ui/raster.hpp"
#include "vesk_ui/scene.hpp"
#include "vesk_ui/text.hpp"
#include "vesk_ui/theme.hpp"

namespace {

constexpr std::size_t widget_count = 2000;
constexpr double width = 1280;
constexpr double height = 800;

struct Frame {
    std::unique_ptr<vesk_ui::Widget> root = vesk_ui::demo::make_box_grid(widget_count);
    vesk_ui::TextRenderer text;
    vesk_ui::Theme theme = vesk_ui::Theme::light();
    vesk_ui::LayoutTree tree;
    vesk_ui::WidgetRegistry registry;
    vesk_ui::Scene scene;
    vesk_ui::PixelBuffer pixels{static_cast<int>(width), static_cast<int>(height)};

    void lay_out()
    {
        tree.clear();
        registry.clear();
        vesk_ui::LayoutContext context{1.0f, &text};
        vesk_ui::NodeId node = root->build_layout(tree, context, registry);
        tree.compute(node, static_cast<float>(width), static_cast<float>(height));
        root->apply_layout(tree, node, vesk_ui::Point{0, 0});
    }

    void paint()
    {
        scene.clear();
        root->draw(scene, vesk_ui::Affine::identity(), std::nullopt, text, theme);
        vesk_ui::paint_scene(scene, pixels, theme.colors.background);
        root->mark_drawn();
    }
};

void BM_LayoutAndPaint2000Widgets(benchmark::State& state)
{
    Frame frame;
    for (auto _ : state) {
        frame.lay_out();
        frame.paint();
        benchmark::DoNotOptimize(frame.pixels.data());
    }
    state.counters["widgets"] = static_cast<double>(frame.registry.size());
}
BENCHMARK(BM_LayoutAndPaint2000Widgets)->Unit(benchmark::kMillisecond);

void BM_Layout2000Widgets(benchmark::State& state)
{
    Frame frame;
    for (auto _ : state) {
        frame.lay_out();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Layout2000Widgets)->Unit(benchmark::kMillisecond);

void BM_Paint2000Widgets(benchmark::State& state)
{
    Frame frame;
    frame.lay_out();
    for (auto _ : state) {
        frame.paint();
        benchmark::DoNotOptimize(frame.pixels.data());
    }
}
BENCHMARK(BM_Paint2000Widgets)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
