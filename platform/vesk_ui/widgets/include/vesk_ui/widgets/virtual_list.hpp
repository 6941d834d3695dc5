#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "vesk_ui/local_state.hpp"
#include "vesk_ui/reveal.hpp"
#include "vesk_ui/widgets/base.hpp"

namespace vesk_ui {

// A list of many rows of one height, of which only the rows in view and a
// few either side exist as widgets: the list builds, lays out and draws
// that window of rows, while its scroll extent covers every row. Beyond
// `max_height` the rows scroll inside the list's own box, so whatever
// stands below the list stays a short way down the page.
//
// A row may be taller than the others (a row opened to show details): its
// height is measured once it is built, and the rows after it move down.
// The row that holds the keyboard focus lives on while it is scrolled out
// of view, so Tab goes on from it and Enter still presses it.
class VirtualList final : public MovableWidget {
public:
    using RowBuilder = std::function<WidgetBox(std::size_t index)>;

    // `count` rows, each about `row_height` logical pixels high, made by
    // `build` when they come near the view.
    VirtualList(std::string id, std::size_t count, float row_height, RowBuilder build);

    // The most the list shows at once, in logical pixels.
    VirtualList with_max_height(float height) &&;
    // A hairline of the theme's border colour between neighbouring rows.
    VirtualList with_separators() &&;
    VirtualList with_accessible_name(std::string name) &&;
    VirtualList with_accessible_description(std::string description) &&;
    // The scroll position, in logical pixels, is kept in `place`: a list
    // built again in its place opens where the last one stood.
    VirtualList from_state(LocalState<double> place) &&;

    std::size_t count() const { return count_; }
    // The rows that exist as widgets, from `first_built` on; the focused
    // row kept outside that window (and its neighbours) are not among them.
    std::size_t first_built() const { return first_; }
    std::size_t built_count() const { return rows_.size(); }
    // The widget of row `index`, when it is built.
    Widget* row(std::size_t index) const;

    double offset() const { return offset_; }
    double max_offset() const;
    // Scrolls to `offset` (layout units), clamped to the rows' extent.
    void scroll_to(double offset);
    // Scrolls the least that shows row `index` whole.
    void scroll_to_row(std::size_t index);

    void set_interaction_environment(const InteractionEnvironment& environment) override;
    void sync(SyncContext& context, const FrameInfo& frame) override;
    bool update() override;
    NodeId build_layout(LayoutTree& tree, LayoutContext& context, WidgetRegistry& registry) override;
    void apply_layout(const LayoutTree& tree, NodeId node, Point parent_offset) override;
    void draw(Scene& scene, const Affine& transform, const std::optional<Rect>& clip, TextRenderer& text,
              const Theme& theme) override;
    void handle_event(const Event& event, EventContext& context) override;
    std::vector<const Widget*> children() const override;
    std::vector<Widget*> children_mut() override;
    bool for_each_child_mut(MutVisitor visitor) override;
    std::string_view type_name() const override { return "VirtualList"; }
    std::optional<std::string> widget_id() const override { return id_; }
    Widget* as_any() override { return this; }
    bool reveal_descendant(const Widget& target) override;
    Rect get_rect() const override { return rect_; }
    std::optional<Rect> child_clip_rect() const override { return rect_; }
    std::optional<AccessibilityNode> accessibility() const override;
    bool wants_pointer_capture() const override;
    bool take_structure_dirty() override;
    bool needs_redraw() const override;
    void mark_drawn() override;
    bool is_layout_dirty() const override;
    bool layout_needs_measure() const override;

private:
    // Whether rows' requests to be seen are taken, or left for later.
    enum class Requests { Taken, Left };
    // Brings the focused row into view, and a row that asks to be seen.
    bool follow(Requests requests);
    // Top of row `index` in the rows' extent, in layout units.
    double position(std::size_t index) const;
    // The row under `y` of the rows' extent.
    std::size_t index_at(double y) const;
    double total_height() const { return position(count_); }
    // The height of the box the rows show in (layout units).
    double view_height() const;
    // Builds the rows near the view and drops the others; answers whether
    // the set of rows changed.
    bool fit_window();
    // The index of the built row that holds `target` (or the focus).
    std::optional<std::size_t> row_holding(const Widget& target) const;
    std::optional<std::size_t> focused_row() const;
    // Places the laid-out rows again at the current offset, without a new
    // layout, when the rows are the ones of the last layout.
    void reposition();
    void place_rows(const LayoutTree& tree);
    void set_offset(double offset);
    void rescale(float scale);

    std::string id_;
    std::size_t count_ = 0;
    float row_height_ = 48.0f;
    RowBuilder build_;
    float max_height_ = 480.0f;
    bool separators_ = false;
    std::string accessible_name_;
    std::string accessible_description_;
    std::optional<LocalState<double>> place_;

    float scale_ = 1.0f;
    // Layout units at `scale_`.
    double offset_ = 0.0;
    double pitch_ = 48.0;
    // Rows measured at another height than the pitch: the difference.
    std::map<std::size_t, double> extra_;

    std::size_t first_ = 0;
    std::vector<WidgetBox> rows_;
    // The focused row out of the window, with its neighbours that are not
    // in the window either: Tab and Shift+Tab go on from it to them.
    std::size_t held_first_ = 0;
    std::vector<WidgetBox> held_;

    Rect rect_;
    // Where the rows were last laid out: valid while `placed_`.
    const LayoutTree* laid_in_ = nullptr;
    std::vector<NodeId> row_nodes_;
    std::vector<NodeId> held_nodes_;
    bool placed_ = false;
    // Every row was built at the last layout: the box is as tall as the
    // rows, up to the most.
    bool whole_ = true;

    std::optional<InteractionEnvironment> environment_;
    // The count of focus moves at the last look (see focus_moves).
    std::uint64_t focus_moves_seen_ = focus_moves();
    bool structure_dirty_ = true;
    bool layout_dirty_ = true;
    bool redraw_ = true;
};

} // namespace vesk_ui
