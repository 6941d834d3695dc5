#pragma once

// Rows of a boxed list of which only those in and near the visible area
// exist as widgets: a list of hundreds of rows costs a frame what a screenful
// costs. The rows above and below the built ones are stood in for by their
// height (as measured when they were last built, or the built rows' mean),
// so the scroll area's extent and position stay those of the whole list.
//
// When the visible area reaches rows that are not built, the widget says
// its structure changed and builds the rows around the visible area at the
// next layout, before the frame is drawn. The rows' buttons are bound by the
// widget's own controls, which the pane's controls collect from.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "panes/shared/form_controls.hpp"
#include "widgets/composite.hpp"

namespace settings::panes {

class WindowedRows final : public widgets::Composite, public ControlsOwner {
public:
    using BuildRow = std::function<vesk_ui::WidgetBox(std::size_t index)>;

    // Where the list stood when it was last laid out and drawn, kept by the
    // pane across rebuilds of its view: a list built afresh while scrolled
    // far down builds the rows in view at once.
    struct Placement {
        std::optional<vesk_ui::Rect> visible;
        double top = 0.0;
        float scale = 0.0f;
        // Heights as last measured, by row; 0 where never built. Kept, so
        // a rebuilt list stands in for its rows above the visible area by
        // their real heights and the rows in view stay where they were.
        std::vector<float> heights;
    };

    WindowedRows(std::size_t count, BuildRow build, std::shared_ptr<Placement> placement = nullptr);
    WindowedRows(WindowedRows&&) noexcept = default;
    WindowedRows& operator=(WindowedRows&&) noexcept = default;

    std::size_t count() const { return count_; }
    // The rows that exist as widgets: [first_built, first_built + built).
    std::size_t first_built() const { return first_; }
    std::size_t built() const { return parts_.size(); }

    FormControls& own_controls() override { return controls_; }

    vesk_ui::NodeId build_layout(vesk_ui::LayoutTree& tree, vesk_ui::LayoutContext& context,
                                 vesk_ui::WidgetRegistry& registry) override;
    void apply_layout(const vesk_ui::LayoutTree& tree, vesk_ui::NodeId node, vesk_ui::Point parent_offset) override;
    void draw(vesk_ui::Scene& scene, const vesk_ui::Affine& transform, const std::optional<vesk_ui::Rect>& clip,
              vesk_ui::TextRenderer& text, const vesk_ui::Theme& theme) override;
    bool take_structure_dirty() override;
    bool is_layout_dirty() const override;
    bool layout_needs_measure() const override;
    bool needs_redraw() const override;
    vesk_ui::Deadline next_wake_deadline() const override;
    std::string_view type_name() const override { return "WindowedRows"; }

private:
    struct Span {
        std::size_t first = 0;
        std::size_t last = 0; // one past
    };

    float height_of(std::size_t index) const;
    // The most common measured height: what a row never built is taken to
    // be. A few rows of another height (the signed-in account's, one with
    // a question open) do not move it.
    void estimate_heights();
    // The rows that overlap [top, bottom] when the list's top is at `origin`.
    Span rows_between(double origin, double top, double bottom) const;
    // The rows in view now, none before the visible area is known.
    std::optional<Span> rows_in_view() const;
    void build_rows(Span span);
    // Asks for a new window when the rows in view are not all built.
    void check_window();

    std::size_t count_ = 0;
    BuildRow build_;
    std::shared_ptr<Placement> placement_;
    std::size_t first_ = 0;
    // The height of a row never built.
    float estimate_ = 0.0f;
    // The visible area the list was last drawn in.
    std::optional<vesk_ui::Rect> visible_;
    // A new window is wanted; `announced` once the structure change was
    // reported, so the rows are replaced only where the toolkit expects it.
    bool rewindow_ = false;
    bool announced_ = false;
    FormControls controls_;
};

} // namespace settings::panes
