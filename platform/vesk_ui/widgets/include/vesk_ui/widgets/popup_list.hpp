#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "vesk_ui/widget.hpp"

// The open list of a dropdown, shared by the stock dropdowns: where it
// stands in the window, which rows it shows, which row is highlighted, and
// how it answers the wheel and the navigation keys.
namespace vesk_ui {

// What a cut option keeps so that it still reads as itself among the
// others of its list (offsets in bytes).
struct DistinctCut {
    // The first character that tells the option from every other one.
    std::size_t telling = 0;
    // The latest start of an ending that no other option shares: a tail
    // kept after an ellipsis starts here at the latest, or two options that
    // differ before their cut and end alike ("… — French (Switzerland,
    // Macintosh)", "… — German (Switzerland, Macintosh)") read the same.
    std::size_t tail = 0;
};

class PopupList {
public:
    // Row metrics in logical pixels at scale 1.
    static constexpr double RowHeight = 28.0;
    static constexpr double Padding = 4.0;
    static constexpr double Gap = 4.0;
    // Kept free between the list and the window's edge.
    static constexpr double Margin = 4.0;

    // Places the list for `count` rows (and a header of `header` logical
    // pixels at scale 1 above them) beside `anchor`: below it when the rows
    // fit there, else on the side with more room, never taller than the
    // window and never past its edges. `window` unknown: below, unclamped.
    // `min_width` at scale 1 widens the list beyond the anchor.
    void place(const Rect& anchor, const std::optional<Rect>& window, std::size_t count, double header, float scale,
               double min_width = 0.0);
    // The width (logical pixels at scale 1) a list needs to show a label
    // `label_width` wide whole, beside the thumb of a list that scrolls.
    static double width_for_label(double label_width);

    const Rect& rect() const { return rect_; }
    // Where the rows are drawn (below the header).
    Rect rows_rect() const;
    std::size_t count() const { return count_; }
    // Rows shown at once, and the first of them.
    std::size_t visible_rows() const { return visible_; }
    std::size_t first() const { return first_; }
    bool above() const { return above_; }

    std::optional<std::size_t> highlighted() const { return highlighted_; }
    void set_highlighted(std::optional<std::size_t> row);
    // The highlighted row moved into view.
    void reveal_highlighted();
    void scroll_to_top() { first_ = 0; }

    // The row under a point, if any.
    std::optional<std::size_t> row_at(Point point) const;
    // Wheel lines, positive showing what is below; answers whether the rows
    // moved.
    bool scroll_by(double lines);
    // Up, Down, Page Up, Page Down, Home and End move the highlight and keep
    // it in view; answers whether the key was one of them.
    bool navigate(Key key);

    // Draws the frame, the visible rows (each label ellipsised to the row,
    // keeping what `distinct_at` gives for it, so that two rows never read
    // the same), the highlight, the mark of `selected` and, when not every
    // row fits, a thumb showing where the rows stand.
    void draw(Scene& scene, const Affine& transform, TextRenderer& text, const Theme& theme,
              const std::function<std::string(std::size_t)>& label_of, std::optional<std::size_t> selected,
              const std::function<DistinctCut(std::size_t)>& distinct_at = {}) const;
    // Where a row is while it is shown.
    std::optional<Rect> row_rect(std::size_t row) const;
    // Whether the last drawing cut the row's label short.
    bool row_cut(std::size_t row) const;

private:
    void clamp_first();

    Rect rect_;
    double header_ = 0.0;
    float scale_ = 1.0f;
    std::size_t count_ = 0;
    std::size_t visible_ = 0;
    std::size_t first_ = 0;
    std::optional<std::size_t> highlighted_;
    bool above_ = false;
    // The rows the last drawing cut short: their whole label is their
    // tooltip.
    mutable std::vector<std::size_t> cut_rows_;
};

} // namespace vesk_ui
