// Layout and paint of one single-line text field holding a long text, as an
// edit form holding a very long name: the cost of a frame must grow with
// the length of the text, not with its square.
#include <benchmark/benchmark.h>

#include <string>

#include "vesk_ui/layout.hpp"
#include "vesk_ui/raster.hpp"
#include "vesk_ui/scene.hpp"
#include "vesk_ui/text.hpp"
#include "vesk_ui/theme.hpp"
#include "vesk_ui/widgets/text_input.hpp"

namespace {

constexpr double width = 480;
constexpr double height = 40;

void BM_TextFieldFrame(benchmark::State& state)
{
    vesk_ui::TextInput field = vesk_ui::TextInput::local().with_initial_value(
        std::string(static_cast<std::size_t>(state.range(0)), 'n'));
    vesk_ui::TextRenderer text;
    vesk_ui::Theme theme = vesk_ui::Theme::light();
    vesk_ui::LayoutTree tree;
    vesk_ui::WidgetRegistry registry;
    vesk_ui::Scene scene;
    vesk_ui::PixelBuffer pixels{static_cast<int>(width), static_cast<int>(height)};
    for (auto _ : state) {
        tree.clear();
        registry.clear();
        vesk_ui::LayoutContext context{1.0f, &text};
        vesk_ui::NodeId node = field.build_layout(tree, context, registry);
        tree.compute(node, static_cast<float>(width), static_cast<float>(height));
        field.apply_layout(tree, node, vesk_ui::Point{0, 0});
        scene.clear();
        field.draw(scene, vesk_ui::Affine::identity(), std::nullopt, text, theme);
        vesk_ui::paint_scene(scene, pixels, theme.colors.background);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_TextFieldFrame)->RangeMultiplier(4)->Range(640, 10'240)->Complexity()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
