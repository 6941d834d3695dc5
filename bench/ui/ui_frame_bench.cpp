// Layout and paint of a tree of 2,000 widgets at 1280 x 800: the cost of a
// frame in which everything changed (a resize, a theme switch), and of one
// in which a single widget changed.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "demo_widgets.hpp"
#include "vesk_ui/layout.hpp"
#include "vesk_ui/raster.hpp"
#include "vesk_ui/runtime.hpp"
#include "vesk_ui/scene.hpp"
#include "vesk_ui/text.hpp"
#include "vesk_ui/theme.hpp"

namespace {

// Times layout and paint together, then each alone, on one grid of boxes, and last a repaint after
// a single box changed colour. The first three drive the widget tree by hand through Frame, whose
// layout must run before its paint. The last gives a Runtime a grid that holds one Blinking box
// and flips that box before each frame.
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

    // Both containers outlive the iteration, so they are emptied first; otherwise each pass would
    // add its nodes to those of the pass before. The node that build_layout returns is the root
    // for both compute and apply_layout.
    void lay_out()
    {
        tree.clear();
        registry.clear();
        vesk_ui::LayoutContext context{1.0f, &text};
        vesk_ui::NodeId node = root->build_layout(tree, context, registry);
        tree.compute(node, static_cast<float>(width), static_cast<float>(height));
        root->apply_layout(tree, node, vesk_ui::Point{0, 0});
    }

    // Draws with the rectangles the last lay_out() handed to the widgets, so that must have run at
    // least once.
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
    // lay_out() clears the registry each time, so this is the count of one frame, not a sum over
    // iterations.
    state.counters["widgets"] = static_cast<double>(frame.registry.size());
}
BENCHMARK(BM_LayoutAndPaint2000Widgets)->Unit(benchmark::kMillisecond);

void BM_Layout2000Widgets(benchmark::State& state)
{
    Frame frame;
    for (auto _ : state) {
        frame.lay_out();
        // Layout leaves no single result to hand to DoNotOptimize; this makes the compiler treat
        // its writes to memory as observed.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Layout2000Widgets)->Unit(benchmark::kMillisecond);

void BM_Paint2000Widgets(benchmark::State& state)
{
    Frame frame;
    // Laid out once outside the timed loop, so that only painting is measured.
    frame.lay_out();
    for (auto _ : state) {
        frame.paint();
        benchmark::DoNotOptimize(frame.pixels.data());
    }
}
BENCHMARK(BM_Paint2000Widgets)->Unit(benchmark::kMillisecond);

// A box that changes colour when told, as a hovered control does.
class Blinking final : public vesk_ui::Widget {
public:
    // Leaves laid_out_ alone: a colour change asks for a redraw but never makes the layout dirty.
    void blink()
    {
        on_ = !on_;
        redraw_ = true;
    }

    vesk_ui::NodeId build_layout(vesk_ui::LayoutTree& tree, vesk_ui::LayoutContext&,
                                 vesk_ui::WidgetRegistry& registry) override
    {
        vesk_ui::LayoutStyle style;
        style.grow = 1.0f;
        // A zero basis with equal grow lets the boxes of a row share its width evenly, whatever
        // they hold.
        style.basis = vesk_ui::Dimension::points(0);
        vesk_ui::NodeId node = tree.new_leaf(style);
        registry.register_widget(node, *this);
        laid_out_ = true;
        return node;
    }
    void apply_layout(const vesk_ui::LayoutTree& tree, vesk_ui::NodeId node, vesk_ui::Point offset) override
    {
        rect_ = tree.rect_at(node, offset);
    }
    void draw(vesk_ui::Scene& scene, const vesk_ui::Affine& transform, const std::optional<vesk_ui::Rect>&,
              vesk_ui::TextRenderer&, const vesk_ui::Theme&) override
    {
        const vesk_ui::Color colour = on_ ? vesk_ui::Color{1, 0.6f, 0, 1} : vesk_ui::Color{0, 0.3f, 1, 1};
        scene.fill_rounded_rect(transform, rect_, 6.0, colour);
    }
    std::string_view type_name() const override { return "Blinking"; }
    vesk_ui::Rect get_rect() const override { return rect_; }
    bool needs_redraw() const override { return redraw_; }
    void mark_drawn() override { redraw_ = false; }
    bool is_layout_dirty() const override { return !laid_out_; }

private:
    vesk_ui::Rect rect_;
    bool on_ = false;
    // Starts true, so the box asks to be drawn before its first blink.
    bool redraw_ = true;
    bool laid_out_ = false;
};

// The grid of the frames above, with one blinking box in the middle.
std::unique_ptr<vesk_ui::Widget> grid_with_blinking(Blinking*& blinking)
{
    // 2,000 boxes at 40 to a row make 50 rows; the std::min below would cut the last row short if
    // the count did not divide evenly.
    constexpr std::size_t per_row = 40;
    vesk_ui::LayoutStyle flexible;
    flexible.grow = 1.0f;
    flexible.basis = vesk_ui::Dimension::points(0);
    std::vector<vesk_ui::WidgetBox> rows;
    for (std::size_t start = 0; start < widget_count; start += per_row) {
        std::vector<vesk_ui::WidgetBox> boxes;
        for (std::size_t i = start; i < std::min(widget_count, start + per_row); ++i) {
            // 1000 + 20 = 1020, which is place 20 of row 25 (1020 / 40), counted from zero.
            if (i == widget_count / 2 + per_row / 2) {
                auto box = std::make_unique<Blinking>();
                // Taken before the move empties box. The tree owns the widget, so the caller's
                // pointer is good only as long as the tree keeps it.
                blinking = box.get();
                boxes.push_back(std::move(box));
                continue;
            }
            boxes.push_back(std::make_unique<vesk_ui::demo::ColourBox>(
                fmt::format("box-{}", i), "Box", vesk_ui::Color{0.2f, 0.6f, 0.3f, 1}, flexible));
        }
        vesk_ui::LayoutStyle row = flexible;
        row.direction = vesk_ui::Direction::Row;
        row.gap = 2;
        rows.push_back(std::make_unique<vesk_ui::demo::Stack>(fmt::format("row-{}", start / per_row), row,
                                                              std::move(boxes)));
    }
    vesk_ui::LayoutStyle outer;
    outer.direction = vesk_ui::Direction::Column;
    outer.width = vesk_ui::Dimension::percent(1.0f);
    outer.height = vesk_ui::Dimension::percent(1.0f);
    outer.padding = vesk_ui::Edges::all(4);
    outer.gap = 2;
    return std::make_unique<vesk_ui::demo::Stack>("grid", outer, std::move(rows));
}

// One widget changed: the frame draws the tree and paints only what changed.
void BM_RepaintOneChangedWidgetOf2000(benchmark::State& state)
{
    Blinking* blinking = nullptr;
    vesk_ui::Runtime runtime(grid_with_blinking(blinking), vesk_ui::Viewport{width, height, 1.0f, 1.0f});
    auto now = vesk_ui::Clock::now();
    // The first frame has the whole grid to show, so it is drawn and painted before timing starts.
    runtime.frame(now);
    runtime.paint();
    long long painted = 0;
    for (auto _ : state) {
        blinking->blink();
        runtime.frame(now);
        benchmark::DoNotOptimize(runtime.paint().data());
        // Reset in each iteration, so the counter reports the last frame's area alone. A repaint
        // of the full window would be 1280 * 800 = 1,024,000.
        painted = 0;
        for (const vesk_ui::PixelRect& r : runtime.painted_areas())
            painted += static_cast<long long>(r.width) * r.height;
    }
    state.counters["painted_px"] = static_cast<double>(painted);
}
BENCHMARK(BM_RepaintOneChangedWidgetOf2000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
