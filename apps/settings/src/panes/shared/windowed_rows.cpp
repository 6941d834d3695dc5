#include "panes/shared/windowed_rows.hpp"

#include <algorithm>
#include <cmath>
#include <span>

namespace settings::panes {

namespace {

// Rows built before the list was ever drawn: more than a tall window shows.
constexpr std::size_t first_window = 24;
// The height of a row before any was measured, at scale 1.
constexpr float unmeasured_row = 64.0f;

} // namespace

namespace {

std::shared_ptr<WindowedRows::Placement> placement_or_new(std::shared_ptr<WindowedRows::Placement> placement)
{
    return placement ? std::move(placement) : std::make_shared<WindowedRows::Placement>();
}

} // namespace

WindowedRows::WindowedRows(std::size_t count, BuildRow build, std::shared_ptr<Placement> placement)
    : count_(count), build_(std::move(build)), placement_(placement_or_new(std::move(placement)))
{
    placement_->heights.resize(count_, 0.0f);
    if (placement_->visible && placement_->scale > 0.0f) {
        scale_ = placement_->scale;
        estimate_heights();
        visible_ = placement_->visible;
        rect_.top = placement_->top;
        const double margin = visible_->height();
        build_rows(rows_between(rect_.top, visible_->top - margin, visible_->bottom + margin));
        return;
    }
    build_rows(Span{0, std::min(count_, first_window)});
}

void WindowedRows::estimate_heights()
{
    std::vector<float> measured;
    for (float height : placement_->heights)
        if (height > 0.0f)
            measured.push_back(height);
    if (measured.empty()) {
        estimate_ = 0.0f;
        return;
    }
    auto middle = measured.begin() + static_cast<std::ptrdiff_t>(measured.size() / 2);
    std::nth_element(measured.begin(), middle, measured.end());
    estimate_ = *middle;
}

float WindowedRows::height_of(std::size_t index) const
{
    const float measured = placement_->heights[index];
    if (measured > 0.0f)
        return measured;
    return estimate_ > 0.0f ? estimate_ : unmeasured_row * scale_;
}

WindowedRows::Span WindowedRows::rows_between(double origin, double top, double bottom) const
{
    Span span{count_, count_};
    double y = origin;
    for (std::size_t i = 0; i < count_; ++i) {
        const double below = y + height_of(i);
        if (span.first == count_ && below > top)
            span.first = i;
        if (y >= bottom) {
            span.last = i;
            break;
        }
        y = below;
    }
    span.last = std::max(span.first, span.last);
    return span;
}

std::optional<WindowedRows::Span> WindowedRows::rows_in_view() const
{
    if (!visible_)
        return std::nullopt;
    return rows_between(rect_.top, visible_->top, visible_->bottom);
}

void WindowedRows::build_rows(Span span)
{
    // The bindings point into the rows about to go.
    controls_.detach();
    // Rows built already stay as they are (their text already measured,
    // a pressed or focused control kept); only the rows new to the window
    // are built.
    std::vector<vesk_ui::WidgetBox> rows;
    rows.reserve(span.last - span.first);
    for (std::size_t i = span.first; i < span.last; ++i) {
        const bool built = i >= first_ && i - first_ < parts_.size() && parts_[i - first_];
        rows.push_back(built ? std::move(parts_[i - first_]) : build_(i));
    }
    parts_ = std::move(rows);
    first_ = span.first;
    controls_.attach(*this);
}

void WindowedRows::check_window()
{
    auto view = rows_in_view();
    if (!view || view->first == view->last)
        return;
    if (view->first < first_ || view->last > first_ + parts_.size())
        rewindow_ = true;
}

bool WindowedRows::take_structure_dirty()
{
    bool dirty = Composite::take_structure_dirty();
    if (rewindow_) {
        announced_ = true;
        dirty = true;
    }
    return dirty;
}

vesk_ui::NodeId WindowedRows::build_layout(vesk_ui::LayoutTree& tree, vesk_ui::LayoutContext& context,
                                           vesk_ui::WidgetRegistry& registry)
{
    if (context.scale != scale_) {
        // Heights measured at another scale say nothing about this one.
        std::ranges::fill(placement_->heights, 0.0f);
        estimate_ = 0.0f;
        scale_ = context.scale;
    } else {
        // Rows measured since the last layout count from this one on.
        estimate_heights();
    }
    if (announced_) {
        // A screenful above and below the visible area, so a wheel turn
        // mostly moves rows already built.
        if (visible_) {
            const double margin = visible_->height();
            build_rows(rows_between(rect_.top, visible_->top - margin, visible_->bottom + margin));
        }
        rewindow_ = false;
        announced_ = false;
    }

    auto spacer = [&](std::size_t from, std::size_t to) {
        float height = 0.0f;
        for (std::size_t i = from; i < to; ++i)
            height += height_of(i);
        vesk_ui::LayoutStyle style;
        style.height = vesk_ui::Dimension::points(height);
        style.shrink = 0.0f;
        return tree.new_leaf(style);
    };
    std::vector<vesk_ui::NodeId> nodes;
    nodes.reserve(parts_.size() + 2);
    nodes.push_back(spacer(0, first_));
    for (auto& row : parts_)
        nodes.push_back(row->build_layout(tree, context, registry));
    nodes.push_back(spacer(first_ + parts_.size(), count_));

    vesk_ui::LayoutStyle style;
    style.direction = vesk_ui::Direction::Column;
    style.align_items = vesk_ui::Align::Stretch;
    style.shrink = 0.0f;
    vesk_ui::NodeId node = tree.new_node(style, nodes);
    registry.register_widget(node, *this);
    return node;
}

void WindowedRows::apply_layout(const vesk_ui::LayoutTree& tree, vesk_ui::NodeId node, vesk_ui::Point parent_offset)
{
    rect_ = tree.rect_at(node, parent_offset);
    const vesk_ui::Point origin{rect_.left, rect_.top};
    const auto nodes = tree.children(node);
    for (std::size_t i = 0; i < parts_.size() && i + 1 < nodes.size(); ++i) {
        parts_[i]->apply_layout(tree, nodes[i + 1], origin);
        placement_->heights[first_ + i] = static_cast<float>(parts_[i]->get_rect().height());
    }
    if (estimate_ <= 0.0f && !parts_.empty() && parts_.size() < count_) {
        // The rows not built were stood in for by a guess: laid out again
        // with the height of those measured.
        estimate_heights();
        if (std::abs(estimate_ - unmeasured_row * scale_) > 0.5f)
            rewindow_ = true;
    }
    placement_->top = rect_.top;
    placement_->scale = scale_;
    check_window();
}

void WindowedRows::draw(vesk_ui::Scene& scene, const vesk_ui::Affine& transform,
                        const std::optional<vesk_ui::Rect>& clip, vesk_ui::TextRenderer& text,
                        const vesk_ui::Theme& theme)
{
    if (clip && clip->has_area()) {
        visible_ = *clip;
        placement_->visible = visible_;
    }
    // The hairline between neighbours, as the list's own rows have.
    const double hairline = 1.0 * scale_;
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        if (first_ + i == 0)
            continue;
        const double y = parts_[i]->get_rect().top;
        scene.fill_rect(transform, vesk_ui::Rect{rect_.left, y - hairline / 2.0, rect_.right, y + hairline / 2.0},
                        theme.colors.border);
    }
    draw_children(scene, transform, clip, text, theme);
    // Drawn in an area taller than the first guess: the rows it shows are
    // built in the next frame.
    check_window();
}

bool WindowedRows::is_layout_dirty() const
{
    return rewindow_ || std::ranges::any_of(parts_, [](const auto& row) { return row->is_layout_dirty(); });
}

bool WindowedRows::layout_needs_measure() const
{
    return rewindow_ || std::ranges::any_of(parts_, [](const auto& row) { return row->layout_needs_measure(); });
}

bool WindowedRows::needs_redraw() const
{
    return rewindow_ || std::ranges::any_of(parts_, [](const auto& row) { return row->needs_redraw(); });
}

vesk_ui::Deadline WindowedRows::next_wake_deadline() const
{
    if (rewindow_)
        return vesk_ui::Clock::now();
    return Composite::next_wake_deadline();
}

} // namespace settings::panes
