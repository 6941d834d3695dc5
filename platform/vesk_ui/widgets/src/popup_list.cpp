/*
 * Places, scrolls and paints a popup list of equal-height rows next to an anchor, and keeps its
 * highlight. place works out the rectangle and how many rows fit; hit tests, scrolling, key
 * handling and draw read that geometry, so it must run first. The code holds row indices and asks
 * the caller for label text while drawing. first_ is the top row on view, and clamp_first pulls it
 * and the highlight back into range.
 */
#include "vesk_ui/widgets/popup_list.hpp"

#include <algorithm>
#include <cmath>

#include "support.hpp"

namespace vesk_ui {

namespace {

constexpr double LabelInset = 10.0;
// Rows the wheel moves per line.
constexpr double RowsPerWheelLine = 3.0;
// Kept at the trailing edge for the thumb when the rows scroll.
constexpr double ThumbRoom = 8.0;

} // namespace

void PopupList::place(const Rect& anchor, const std::optional<Rect>& window, std::size_t count, double header,
                      float scale, double min_width)
{
    const double s = scale;
    scale_ = scale;
    header_ = header;
    count_ = count;
    const double row = RowHeight * s;
    const double frame = header * s + 2.0 * Padding * s;
    // An empty list still keeps one row of room (for a "nothing" line).
    const std::size_t rows = std::max<std::size_t>(count, 1);
    const double natural = frame + static_cast<double>(rows) * row;
    double width = std::max(anchor.width(), min_width * s);
    double left = anchor.left;
    above_ = false;

    if (!window || !window->has_area()) {
        visible_ = rows;
        rect_ = Rect{left, anchor.bottom + Gap * s, left + width, anchor.bottom + Gap * s + natural};
        clamp_first();
        return;
    }

    const double margin = Margin * s;
    const double below_room = window->bottom - margin - (anchor.bottom + Gap * s);
    const double above_room = (anchor.top - Gap * s) - (window->top + margin);
    double height = natural;
    // The list flips above the anchor when it does not fit below and there is more room above.
    // With 300 needed, 120 below and 200 above it goes above at 200; with 100 above it stays below
    // at 120.
    if (natural > below_room) {
        above_ = above_room > below_room;
        height = std::min(natural, above_ ? above_room : below_room);
    }
    // Never less than one row, never more than the window holds.
    height = std::max(height, std::min(natural, frame + row));
    height = std::min(height, window->height() - 2.0 * margin);
    // Whole rows only: room for 3.6 rows shows 3, and the height is then cut to match. The 1e-6
    // keeps a quotient such as 2.9999999 from losing a row to rounding.
    visible_ = static_cast<std::size_t>(std::max(1.0, std::floor((height - frame) / row + 1e-6)));
    visible_ = std::min(visible_, rows);
    height = frame + static_cast<double>(visible_) * row;

    double top = above_ ? anchor.top - Gap * s - height : anchor.bottom + Gap * s;
    top = std::min(top, window->bottom - margin - height);
    // The upper limit comes last, so when both window edges cannot be met the top one wins. The
    // left edge wins the same way below.
    top = std::max(top, window->top + margin);

    width = std::min(width, window->width() - 2.0 * margin);
    left = std::min(left, window->right - margin - width);
    left = std::max(left, window->left + margin);
    rect_ = Rect{left, top, left + width, top + height};
    clamp_first();
}

// Returns unscaled units, as place expects for min_width, and adds back the insets and thumb room
// that draw takes off. Thumb room is counted even when nothing scrolls.
double PopupList::width_for_label(double label_width)
{
    return std::ceil(label_width) + 2.0 * (LabelInset + Padding) + ThumbRoom;
}

Rect PopupList::rows_rect() const
{
    const double s = scale_;
    const double top = rect_.top + (header_ + Padding) * s;
    return Rect{rect_.left + Padding * s, top, rect_.right - Padding * s,
                top + static_cast<double>(visible_) * RowHeight * s};
}

// With 10 rows and 4 visible first_ may reach 6, which puts row 9 at the bottom. A highlight
// beyond the end of a shortened list moves to its last row, or is dropped when the list is empty.
void PopupList::clamp_first()
{
    const std::size_t last_first = count_ > visible_ ? count_ - visible_ : 0;
    first_ = std::min(first_, last_first);
    if (highlighted_ && *highlighted_ >= count_)
        highlighted_ = count_ > 0 ? std::optional<std::size_t>(count_ - 1) : std::nullopt;
}

void PopupList::set_highlighted(std::optional<std::size_t> row)
{
    highlighted_ = row && *row < count_ ? row : std::nullopt;
}

// Scrolls by the least needed: a highlight above the view becomes its top row, one below becomes
// its bottom row. Row 9 with 4 visible gives first_ 6.
void PopupList::reveal_highlighted()
{
    if (!highlighted_ || visible_ == 0)
        return;
    if (*highlighted_ < first_)
        first_ = *highlighted_;
    else if (*highlighted_ >= first_ + visible_)
        first_ = *highlighted_ + 1 - visible_;
    clamp_first();
}

std::optional<Rect> PopupList::row_rect(std::size_t row) const
{
    if (row < first_ || row >= first_ + visible_ || row >= count_)
        return std::nullopt;
    const Rect rows = rows_rect();
    const double top = rows.top + static_cast<double>(row - first_) * RowHeight * scale_;
    return Rect{rows.left, top, rows.right, top + RowHeight * scale_};
}

// Answers from what the last draw recorded, so a row that draw did not show counts as not cut.
bool PopupList::row_cut(std::size_t row) const
{
    return std::find(cut_rows_.begin(), cut_rows_.end(), row) != cut_rows_.end();
}

std::optional<std::size_t> PopupList::row_at(Point point) const
{
    Rect rows = rows_rect();
    if (!rows.contains(point) || point.x < rect_.left || point.x >= rect_.right)
        return std::nullopt;
    auto offset = static_cast<std::size_t>((point.y - rows.top) / (RowHeight * scale_));
    // place keeps one visible row for an empty list; the second test stops that blank row from
    // being reported as row 0.
    if (offset >= visible_ || first_ + offset >= count_)
        return std::nullopt;
    return first_ + offset;
}

bool PopupList::scroll_by(double lines)
{
    if (lines == 0.0 || count_ <= visible_)
        return false;
    // One line moves 3 rows. A wheel delta of 0.1 gives 0.3, which rounds to 0 and then becomes
    // one row in the same direction.
    double rows = lines * RowsPerWheelLine;
    // A fine wheel still moves at least a row.
    auto step = static_cast<long>(std::lround(rows));
    if (step == 0)
        step = rows > 0.0 ? 1 : -1;
    const std::size_t before = first_;
    // first_ is unsigned, so compare before subtracting; a step past the top would otherwise wrap
    // to a huge index.
    if (step < 0)
        first_ = first_ > static_cast<std::size_t>(-step) ? first_ - static_cast<std::size_t>(-step) : 0;
    else
        first_ += static_cast<std::size_t>(step);
    clamp_first();
    return first_ != before;
}

// Returns true when the key belongs to the list, even if the highlight has nowhere to go; an empty
// list still claims the navigation keys.
bool PopupList::navigate(Key key)
{
    if (count_ == 0)
        return key == Key::ArrowDown || key == Key::ArrowUp || key == Key::PageDown || key == Key::PageUp ||
               key == Key::Home || key == Key::End;
    const std::size_t last = count_ - 1;
    const std::size_t page = std::max<std::size_t>(visible_ > 1 ? visible_ - 1 : 1, 1);
    const std::size_t at = highlighted_.value_or(first_);
    std::size_t next = at;
    switch (key) {
    case Key::ArrowDown:
        // With no highlight yet, the first press picks the top visible row instead of skipping
        // past it.
        next = highlighted_ ? std::min(at + 1, last) : at;
        break;
    case Key::ArrowUp:
        next = at > 0 ? at - 1 : 0;
        break;
    case Key::PageDown:
        next = std::min(at + page, last);
        break;
    case Key::PageUp:
        next = at > page ? at - page : 0;
        break;
    case Key::Home:
        next = 0;
        break;
    case Key::End:
        next = last;
        break;
    default:
        return false;
    }
    highlighted_ = next;
    reveal_highlighted();
    return true;
}

void PopupList::draw(Scene& scene, const Affine& transform, TextRenderer& text, const Theme& theme,
                     const std::function<std::string(std::size_t)>& label_of,
                     std::optional<std::size_t> selected,
                     const std::function<DistinctCut(std::size_t)>& distinct_at) const
{
    // Refilled on each draw for row_cut, which is why this const method changes it.
    cut_rows_.clear();
    const double s = scale_;
    const double radius = theme.corner_radius * s;
    // A soft shadow, then the list.
    scene.fill_rounded_rect(transform, rect_.translated(0.0, 2.0 * s), radius, Color{0, 0, 0, 0.12f});
    scene.fill_rounded_rect(transform, rect_, radius, theme.colors.surface);
    scene.stroke_rounded_rect(transform, rect_, radius, 1.0, theme.colors.border);
    const Rect rows = rows_rect();
    const bool scrolls = count_ > visible_;
    // Room at the trailing edge for the thumb when the rows scroll.
    const double thumb_room = scrolls ? ThumbRoom * s : 0.0;
    TextStyle style = support::text_style(theme, support::BodySize, scale_);
    scene.push_clip(transform, rows);
    for (std::size_t i = first_; i < count_ && i < first_ + visible_; ++i) {
        const double top = rows.top + static_cast<double>(i - first_) * RowHeight * s;
        Rect row{rows.left, top, rows.right - thumb_room, top + RowHeight * s};
        if (highlighted_ && i == *highlighted_)
            scene.fill_rounded_rect(transform, row, radius * 0.75, theme.colors.hovered_row);
        if (selected && i == *selected)
            scene.fill_rounded_rect(transform,
                                    Rect{row.left, row.top + 6.0 * s, row.left + 3.0 * s, row.bottom - 6.0 * s},
                                    1.5 * s, theme.colors.accent);
        const std::string whole = label_of(i);
        const std::string label = support::elided_distinct(text, whole, distinct_at ? distinct_at(i) : DistinctCut{},
                                                           style, row.width() - 2.0 * LabelInset * s);
        if (label != whole)
            cut_rows_.push_back(i);
        const Size size = text.measure(label, style);
        text.draw_text(scene, transform, label, style,
                       Point{row.left + LabelInset * s, row.top + (row.height() - size.height) / 2.0});
    }
    scene.pop_clip();
    if (scrolls) {
        const double track = rows.height();
        // With 5 of 20 rows visible the thumb takes a quarter of the track, but at least 16 scaled
        // units. first_ runs from 0 to 15 here, and at 15 the thumb touches the bottom. span
        // cannot be 0, since count_ exceeds visible_.
        const double thumb = std::max(16.0 * s, track * static_cast<double>(visible_) / static_cast<double>(count_));
        const double span = static_cast<double>(count_ - visible_);
        const double top = rows.top + (track - thumb) * static_cast<double>(first_) / span;
        scene.fill_rounded_rect(transform, Rect{rows.right - 5.0 * s, top, rows.right - 1.0 * s, top + thumb}, 2.0 * s,
                                theme.colors.text_secondary.with_alpha(0.45f));
    }
}

} // namespace vesk_ui
