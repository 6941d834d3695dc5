/*
 * Shows a long list while building widgets for just the rows near the view. fit_window() picks a
 * range of rows from the scroll offset and moves, builds or drops widgets to match; a focused row
 * outside that range is kept apart in held_. build_layout() hands the built rows to the layout
 * tree, and apply_layout() reads their heights back into pitch_ and extra_, from which position()
 * and index_at() convert between row numbers and pixels. Those values and offset_ are in scaled
 * pixels, so rescale() runs before a frame uses them.
 */
#include "vesk_ui/widgets/virtual_list.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "support.hpp"
#include "vesk_ui/widgets/scrollable.hpp"
#include "vesk_ui/widgets/row_column.hpp"

namespace vesk_ui {

namespace {

// Rows built beyond each edge of the view: Tab and the arrow of a short
// scroll find the next row already there.
constexpr std::size_t ListMargin = 4;
// Heights closer than this are one height.
constexpr double ListSameHeight = 0.5;

// Compares addresses, not ids, so a target from a row that has since been rebuilt is not found.
bool row_holds(const Widget& widget, const Widget& target)
{
    if (&widget == &target)
        return true;
    for (const Widget* child : widget.children())
        if (row_holds(*child, target))
            return true;
    return false;
}

// Depth first, with the widget tested before its children; null when nothing inside has the focus.
const Widget* focus_within(const Widget& widget)
{
    if (widget.is_focused())
        return &widget;
    for (const Widget* child : widget.children())
        if (const Widget* inner = focus_within(*child))
            return inner;
    return nullptr;
}

// The first descendant that asks to be seen, its request taken.
Widget* reveal_request_within(Widget& widget)
{
    if (widget.take_reveal_request())
        return &widget;
    for (Widget* child : widget.children_mut())
        if (Widget* inner = reveal_request_within(*child))
            return inner;
    return nullptr;
}

} // namespace

// The floor of one pixel keeps pitch_ above zero, which index_at() divides by. The given height is
// a first guess that apply_layout() replaces with the measured one.
VirtualList::VirtualList(std::string id, std::size_t count, float row_height, RowBuilder build)
    : id_(std::move(id)), count_(count), row_height_(std::max(1.0f, row_height)), build_(std::move(build)),
      pitch_(row_height_)
{
}

// The limit is unscaled and never less than one row; it is multiplied by scale_ where it is used.
VirtualList VirtualList::with_max_height(float height) &&
{
    max_height_ = std::max(row_height_, height);
    return std::move(*this);
}

VirtualList VirtualList::with_separators() &&
{
    separators_ = true;
    return std::move(*this);
}

VirtualList VirtualList::with_accessible_name(std::string name) &&
{
    accessible_name_ = std::move(name);
    return std::move(*this);
}

VirtualList VirtualList::with_accessible_description(std::string description) &&
{
    accessible_description_ = std::move(description);
    return std::move(*this);
}

VirtualList VirtualList::from_state(LocalState<double> place) &&
{
    // A stored place below zero starts at the top. One past the end is left alone here, because
    // the heights are not measured yet; set_offset() clamps it at the end of apply_layout().
    offset_ = std::max(0.0, place.get()) * scale_;
    place_ = std::move(place);
    return std::move(*this);
}

// Finds a built row, in the window or among the held ones, and gives null for the rest. Testing
// index against the start first keeps the unsigned subtraction from wrapping. The pointer lasts
// until fit_window() drops the row.
Widget* VirtualList::row(std::size_t index) const
{
    if (index >= first_ && index - first_ < rows_.size())
        return rows_[index - first_].get();
    if (index >= held_first_ && index - held_first_ < held_.size())
        return held_[index - held_first_].get();
    return nullptr;
}

// Top of a row, measured from the top of row 0. With a pitch of 20 and an extra of 10 on row 2,
// row 2 starts at 40 and row 3 at 60 + 10 = 70. An index equal to count_ gives the bottom of the
// last row.
double VirtualList::position(std::size_t index) const
{
    double top = static_cast<double>(index) * pitch_;
    // extra_ is ordered by row, so the sum can stop at the first entry that is not above the
    // wanted row.
    for (const auto& [row, extra] : extra_) {
        if (row >= index)
            break;
        top += extra;
    }
    return top;
}

// The inverse of position(): steps from one row of unusual height to the next and divides by the
// pitch in between. With a pitch of 20 and an extra of 10 on row 2, y = 65 lies in row 2 (40 to
// 70), and y = 75 gives 3 + floor(5 / 20) = 3. A y above the list gives row 0, one below it the
// last row.
std::size_t VirtualList::index_at(double y) const
{
    if (count_ == 0)
        return 0;
    double base = 0.0;
    std::size_t from = 0;
    auto uniform = [&](double at) {
        return from + static_cast<std::size_t>(std::max(0.0, std::floor((at - base) / pitch_)));
    };
    for (const auto& [row, extra] : extra_) {
        if (row >= count_)
            break;
        const double uniform_end = base + static_cast<double>(row - from) * pitch_;
        if (y < uniform_end)
            return std::min(uniform(y), count_ - 1);
        const double row_end = uniform_end + pitch_ + extra;
        if (y < row_end)
            return row;
        base = row_end;
        from = row + 1;
    }
    return std::min(uniform(y), count_ - 1);
}

// Before a layout has given the box a height, this is the height the list would ask for, so that
// fit_window() can choose rows for the first layout.
double VirtualList::view_height() const
{
    if (placed_ || rect_.height() > 0.0)
        return rect_.height();
    return std::min(total_height(), static_cast<double>(max_height_) * scale_);
}

double VirtualList::max_offset() const { return std::max(0.0, total_height() - view_height()); }

// Every change of offset_ by scrolling ends here, which keeps it between 0 and max_offset(). An
// unchanged offset neither redraws nor publishes. The rows are not moved: the caller has to place
// them again or mark the layout dirty.
void VirtualList::set_offset(double offset)
{
    offset = std::clamp(offset, 0.0, max_offset());
    if (offset == offset_)
        return;
    offset_ = offset;
    redraw_ = true;
    // Published without the scale, so the stored place holds across displays: 300 pixels at scale
    // 1.5 are kept as 200.
    if (place_)
        (void)place_->publish(offset_ / scale_);
}

void VirtualList::scroll_to(double offset)
{
    const double before = offset_;
    set_offset(offset);
    if (offset_ != before)
        layout_dirty_ = true;
}

// Scrolls by the least that shows the row, and not at all if it is in view already. Callers here
// compare offset_ before and after, and call reposition() when it moved.
void VirtualList::scroll_to_row(std::size_t index)
{
    if (index >= count_)
        return;
    const double top = position(index);
    double bottom = position(index + 1);
    // The laid out height is preferred to the estimate, since apply_layout() does not enter the
    // heights of held rows in extra_.
    if (const Widget* built = row(index); built != nullptr && placed_ && built->get_rect().height() > 0.0)
        bottom = top + built->get_rect().height();
    const double view = view_height();
    if (top < offset_)
        set_offset(top);
    else if (bottom > offset_ + view)
        set_offset(std::min(top, bottom - view));
}

// Converts the pixel values to the new scale so that the same row stays at the top: going from 1
// to 2 turns an offset of 100 into 200 and a pitch of 20 into 40. Nothing is published, as the
// unscaled place is the same. The old rectangles no longer count as placed.
void VirtualList::rescale(float scale)
{
    if (scale <= 0.0f || scale == scale_)
        return;
    const double ratio = static_cast<double>(scale) / scale_;
    offset_ *= ratio;
    pitch_ *= ratio;
    for (auto& [row, extra] : extra_)
        extra *= ratio;
    scale_ = scale;
    placed_ = false;
    layout_dirty_ = true;
}

std::optional<std::size_t> VirtualList::row_holding(const Widget& target) const
{
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (row_holds(*rows_[i], target))
            return first_ + i;
    for (std::size_t i = 0; i < held_.size(); ++i)
        if (row_holds(*held_[i], target))
            return held_first_ + i;
    return std::nullopt;
}

// Searches built rows alone. That is enough because fit_window() keeps the focused row built,
// however far the list scrolls.
std::optional<std::size_t> VirtualList::focused_row() const
{
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (focus_within(*rows_[i]) != nullptr)
            return first_ + i;
    for (std::size_t i = 0; i < held_.size(); ++i)
        if (focus_within(*held_[i]) != nullptr)
            return held_first_ + i;
    return std::nullopt;
}

// Brings the built rows in line with the offset and the focus, and returns whether the set
// changed. With a pitch of 20, a view of 100 and an offset of 200, rows 10 to 14 are seen and rows
// 6 to 18 are built, if the list has that many. An empty list wants no rows.
bool VirtualList::fit_window()
{
    std::size_t want_first = 0;
    std::size_t want_end = 0;
    if (count_ > 0) {
        const double view = std::max(1.0, view_height());
        const std::size_t seen_first = index_at(offset_);
        // Half a pixel is taken off so that a row starting exactly at the bottom edge does not
        // count as seen: at 299.5 the last row is 14, at 300 it would be 15.
        const std::size_t seen_last = index_at(offset_ + view - ListSameHeight);
        want_first = seen_first > ListMargin ? seen_first - ListMargin : 0;
        want_end = std::max(want_first, std::min(count_, seen_last + 1 + ListMargin));
    }
    // The focused row out of the window stays, with the neighbours Tab and
    // Shift+Tab lead to.
    std::size_t held_first = 0;
    std::size_t held_end = 0;
    // For a window of 6 to 18, focus on row 3 holds rows 2 to 4. Focus on row 5 would hold 4 to 6,
    // but 6 belongs to the window, so the range is cut to 4 and 5. The two ranges must not
    // overlap, or one row would be wanted twice.
    if (const auto focus = focused_row(); focus && (*focus < want_first || *focus >= want_end)) {
        held_first = *focus > 0 ? *focus - 1 : 0;
        held_end = std::min(count_, *focus + 2);
        if (*focus < want_first)
            held_end = std::min(held_end, want_first);
        else
            held_first = std::max(held_first, want_end);
    }
    // Ends most calls in a settled list. Going on regardless would mark the layout dirty on each
    // frame.
    if (want_first == first_ && want_end == first_ + rows_.size() && held_first == held_first_ &&
        held_end == held_first_ + held_.size())
        return false;

    std::vector<Widget*> made;
    // Moves an existing row over from either old range, so that its focus and other state survive,
    // and calls the builder just for rows that were not there.
    auto take = [&](std::size_t i) -> WidgetBox {
        if (i >= first_ && i - first_ < rows_.size() && rows_[i - first_])
            return std::move(rows_[i - first_]);
        if (i >= held_first_ && i - held_first_ < held_.size() && held_[i - held_first_])
            return std::move(held_[i - held_first_]);
        WidgetBox row = build_ ? build_(i) : nullptr;
        // A builder that is unset or returns nothing still yields an empty row, because the rest
        // of the class dereferences the boxes unchecked.
        if (!row)
            row = boxed(Column{});
        made.push_back(row.get());
        return row;
    };
    std::vector<WidgetBox> window;
    window.reserve(want_end - want_first);
    for (std::size_t i = want_first; i < want_end; ++i)
        window.push_back(take(i));
    std::vector<WidgetBox> held;
    for (std::size_t i = held_first; i < held_end; ++i)
        held.push_back(take(i));
    // The assignments destroy the old rows that take() did not carry over. The pointers in made
    // stay good, since the boxes that own those widgets were moved, not the widgets.
    rows_ = std::move(window);
    first_ = want_first;
    held_ = std::move(held);
    held_first_ = held_first;
    if (environment_)
        for (Widget* row : made)
            row->set_interaction_environment(*environment_);
    structure_dirty_ = true;
    layout_dirty_ = true;
    redraw_ = true;
    // The stored nodes belong to the former rows, so until the next apply_layout() a scroll must
    // ask for a layout and not use them.
    placed_ = false;
    return true;
}

void VirtualList::set_interaction_environment(const InteractionEnvironment& environment)
{
    // Kept because rows built later by fit_window() need the same environment.
    environment_ = environment;
    for (Widget* child : children_mut())
        child->set_interaction_environment(environment);
}

void VirtualList::sync(SyncContext& context, const FrameInfo& frame)
{
    // Comes first, as following the focus and choosing rows both work in scaled pixels.
    rescale(context.scale);
    // Not every owner passes update() down: focus that moved since the
    // last frame is brought into view here as well. A row's request to be
    // seen waits for update(): a scroll area around the list takes it there
    // first, to show the row in its view too.
    (void)follow(Requests::Left);
    fit_window();
    for (Widget* child : children_mut())
        child->sync(context, frame);
}

bool VirtualList::update() { return follow(Requests::Taken); }

// Updates the rows, scrolls to a newly focused row or to one that asked to be seen, then refits
// the window. True means that a row changed, the offset moved or the set of rows did.
bool VirtualList::follow(Requests requests)
{
    bool changed = false;
    for (Widget* child : children_mut())
        changed = child->update() || changed;
    const double before = offset_;
    // Focus that moves onto a row (Tab, a focus request) brings it into
    // view; a row that asks to be seen is shown. The rows are searched only
    // after focus moved, or while a request to be seen is out.
    if (const std::uint64_t moves = focus_moves(); moves != focus_moves_seen_) {
        // Noted even if the focus lies outside the list, so the rows are not searched again until
        // it moves once more.
        focus_moves_seen_ = moves;
        const Widget* focused = nullptr;
        for (const Widget* child : children())
            if ((focused = focus_within(*child)) != nullptr)
                break;
        // A rebuilt row that keeps the keyboard under its id is no move.
        if (focused != nullptr)
            if (auto index = row_holding(*focused))
                scroll_to_row(*index);
    }
    if (requests == Requests::Taken && RevealRequest::any_outstanding())
        for (Widget* child : children_mut())
            if (Widget* shown = reveal_request_within(*child)) {
                if (auto index = row_holding(*shown))
                    scroll_to_row(*index);
                // One request is served per call; requests of later rows stay where they are for
                // another update.
                break;
            }
    if (offset_ != before) {
        // Has to come before fit_window(), which may clear placed_ and leave reposition() with
        // nothing to do but ask for a layout.
        reposition();
        changed = true;
    }
    // A focused row kept out of view goes once the focus leaves it.
    changed = fit_window() || changed;
    return changed;
}

NodeId VirtualList::build_layout(LayoutTree& tree, LayoutContext& context, WidgetRegistry& registry)
{
    rescale(context.scale);
    fit_window();
    placed_ = false;
    // With every row built, the box can take its height from its content, up to the limit.
    // Otherwise the height is computed: 1000 rows of 20 with a limit of 400 need a box of 400,
    // while a window of 13 built rows would measure just 260.
    whole_ = first_ == 0 && rows_.size() == count_ && held_.empty();
    LayoutStyle style;
    style.direction = Direction::Column;
    style.align_items = Align::Stretch;
    style.shrink = 0.0f;
    const float most = max_height_ * scale_;
    if (whole_)
        style.max_height = Dimension::points(most);
    else
        style.height = Dimension::points(static_cast<float>(std::min(total_height(), static_cast<double>(most))));

    LayoutStyle column;
    column.direction = Direction::Column;
    column.align_items = Align::Stretch;
    // Without this the column would be squeezed into the height of the box, and the measured row
    // heights would be wrong.
    column.shrink = 0.0f;
    std::vector<NodeId> row_nodes;
    row_nodes.reserve(rows_.size());
    for (auto& row : rows_)
        row_nodes.push_back(row->build_layout(tree, context, registry));
    // The order matters: apply_layout() expects the window's column as child 0 and the held rows
    // as child 1.
    std::vector<NodeId> parts{tree.new_node(column, row_nodes)};
    if (!held_.empty()) {
        LayoutStyle aside = column;
        // Taken out of the flow so that held rows add nothing to the height of the box; the full
        // width lets them measure as they would in the window.
        aside.position = Position::Absolute;
        aside.width = Dimension::percent(1.0f);
        std::vector<NodeId> held_nodes;
        for (auto& row : held_)
            held_nodes.push_back(row->build_layout(tree, context, registry));
        parts.push_back(tree.new_node(aside, held_nodes));
    }
    NodeId node = tree.new_node(style, parts);
    registry.register_widget(node, *this);
    layout_dirty_ = false;
    return node;
}

// Takes over the laid out nodes, learns the row heights from them and places the rows. The tree's
// address is kept for reposition(), so the rows can be moved later without a new layout.
void VirtualList::apply_layout(const LayoutTree& tree, NodeId node, Point parent_offset)
{
    rect_ = tree.rect_at(node, parent_offset);
    laid_in_ = &tree;
    row_nodes_.clear();
    held_nodes_.clear();
    if (auto column = tree.child(node, 0)) {
        auto nodes = tree.children(*column);
        row_nodes_.assign(nodes.begin(), nodes.end());
    }
    if (!held_.empty())
        if (auto aside = tree.child(node, 1)) {
            auto nodes = tree.children(*aside);
            held_nodes_.assign(nodes.begin(), nodes.end());
        }
    // The nodes come from a different set of rows and cannot be paired with the present ones;
    // another layout is asked for.
    if (row_nodes_.size() != rows_.size() || held_nodes_.size() != held_.size()) {
        layout_dirty_ = true;
        return;
    }

    // The rows' heights as laid out: the most common one is the pitch, the
    // others are kept as differences from it.
    const double most = static_cast<double>(max_height_) * scale_;
    const double box_before = std::min(total_height(), most);
    std::map<long, std::size_t> heights;
    for (NodeId row : row_nodes_)
        ++heights[std::lround(tree.layout_or_zero(row).height * 2.0f)];
    if (!heights.empty()) {
        const auto common = std::ranges::max_element(heights, {}, [](const auto& entry) { return entry.second; });
        const double pitch = static_cast<double>(common->first) / 2.0;
        if (pitch >= 1.0 && std::abs(pitch - pitch_) > ListSameHeight) {
            pitch_ = pitch;
            // The differences were taken from the old pitch and mean nothing against the new one.
            extra_.clear();
        }
    }
    // Heights of 20, 20, 30 and 20 give a pitch of 20 and one entry of 10. Entries of rows outside
    // the window stay, so a row once measured keeps its height in position().
    for (std::size_t i = 0; i < row_nodes_.size(); ++i) {
        const double difference = tree.layout_or_zero(row_nodes_[i]).height - pitch_;
        if (std::abs(difference) > ListSameHeight)
            extra_[first_ + i] = difference;
        else
            extra_.erase(first_ + i);
    }
    // The box was sized from the former estimate. If the total grows from 20000 to 30000 under a
    // limit of 400, the box stays at 400 and no second layout is needed.
    if (!whole_ && std::abs(std::min(total_height(), most) - box_before) > ListSameHeight)
        layout_dirty_ = true;
    placed_ = true;
    // Clamps the offset again, since the total height may have shrunk; this must precede
    // place_rows(), which reads it.
    set_offset(offset_);
    place_rows(tree);
}

void VirtualList::place_rows(const LayoutTree& tree)
{
    // The rows' places in their column are small numbers; the window's
    // place among all the rows, which may be very large, is added here in
    // double precision.
    const Point window{rect_.left, rect_.top + position(first_) - offset_};
    for (std::size_t i = 0; i < rows_.size() && i < row_nodes_.size(); ++i)
        rows_[i]->apply_layout(tree, row_nodes_[i], window);
    const Point aside{rect_.left, rect_.top + position(held_first_) - offset_};
    for (std::size_t i = 0; i < held_.size() && i < held_nodes_.size(); ++i)
        held_[i]->apply_layout(tree, held_nodes_[i], aside);
}

void VirtualList::reposition()
{
    if (!placed_ || laid_in_ == nullptr) {
        layout_dirty_ = true;
        return;
    }
    place_rows(*laid_in_);
}

void VirtualList::draw(Scene& scene, const Affine& transform, const std::optional<Rect>& clip, TextRenderer& text,
                       const Theme& theme)
{
    const Rect visible = clip ? rect_.intersect(*clip) : rect_;
    scene.push_clip(transform, visible);
    // Held rows are not drawn: they lie outside the window and exist for the focus.
    for (auto& row : rows_)
        row->draw_with_presence(scene, transform, visible, text, theme, PresenceContext{visible, 1.0f});
    if (separators_) {
        const double hairline = 1.0 * scale_;
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            // A line is centred on the top edge of its row, so row 0 has none and the list shows
            // none above its first row.
            if (first_ + i == 0)
                continue;
            const double y = rows_[i]->get_rect().top;
            if (y < visible.top - hairline || y > visible.bottom + hairline)
                continue;
            scene.fill_rect(transform, Rect{rect_.left, y - hairline / 2.0, rect_.right, y + hairline / 2.0},
                            theme.colors.border);
        }
    }
    scene.pop_clip();
    if (max_offset() > 0.0 && rect_.height() > 0.0) {
        // A thin indicator of where the view stands among the rows.
        const double track = rect_.height() - 8.0;
        // In a view of 400 over 20000 pixels of rows the share would be 392 * 400 / 20000 = 7.84,
        // so the minimum of 24 applies. At the largest offset the thumb ends 4 pixels above the
        // bottom edge.
        const double thumb = std::max(24.0, track * rect_.height() / total_height());
        const double top = rect_.top + 4.0 + (track - thumb) * (offset_ / max_offset());
        scene.fill_rounded_rect(transform, Rect{rect_.right - 7.0, top, rect_.right - 3.0, top + thumb}, 2.0,
                                theme.colors.text_secondary.with_alpha(0.45f));
    }
}

void VirtualList::handle_event(const Event& event, EventContext& context)
{
    if (!support::is_pointer(event)) {
        support::forward_event(children_mut(), event, context);
        return;
    }
    const Point at = support::pointer(event, context);
    const bool inside = rect_.contains(at);
    // Rows built beyond the edges lie outside the box: a press or a wheel
    // turn there is not theirs.
    const bool targeted = event.kind == event_kind::PointerButton || event.kind == event_kind::Wheel;
    // Moves are passed on wherever they happen, and a row that has captured the pointer still gets
    // a release outside the box.
    if (!targeted || inside || wants_pointer_capture())
        support::forward_event(children_mut(), event, context);
    if (context.handled() || !inside || event.kind != event_kind::Wheel || max_offset() <= 0.0)
        return;
    const double before = offset_;
    set_offset(offset_ + event.wheel_dy * wheel_notch(rect_.height()));
    // At either end the wheel event stays unhandled, which leaves it to a scroll area around the
    // list.
    if (offset_ == before)
        return;
    // The rows move at once, so the next press lands on what is shown; the
    // next frame builds the rows that came into view.
    if (placed_ && context.layout() == laid_in_)
        place_rows(*laid_in_);
    else
        layout_dirty_ = true;
    context.set_handled();
    context.request_redraw();
}

// Lists the children in row order, held rows before or after the window, so that a walk such as
// Tab's meets them as they stand on screen.
std::vector<const Widget*> VirtualList::children() const
{
    std::vector<const Widget*> out;
    out.reserve(rows_.size() + held_.size());
    if (held_first_ < first_)
        for (const auto& row : held_)
            out.push_back(row.get());
    for (const auto& row : rows_)
        out.push_back(row.get());
    if (held_first_ >= first_)
        for (const auto& row : held_)
            out.push_back(row.get());
    return out;
}

std::vector<Widget*> VirtualList::children_mut()
{
    std::vector<Widget*> out;
    out.reserve(rows_.size() + held_.size());
    if (held_first_ < first_)
        for (auto& row : held_)
            out.push_back(row.get());
    for (auto& row : rows_)
        out.push_back(row.get());
    if (held_first_ >= first_)
        for (auto& row : held_)
            out.push_back(row.get());
    return out;
}

bool VirtualList::for_each_child_mut(MutVisitor visitor)
{
    // As children_mut: the held rows on the side of the window they lie on.
    if (held_first_ < first_ && visit_children_mut(held_, visitor))
        return true;
    if (visit_children_mut(rows_, visitor))
        return true;
    return held_first_ >= first_ && visit_children_mut(held_, visitor);
}

// Returns whether the target is this list or lies in one of its built rows. The order is that of
// follow(): move the laid out rows first, then refit the window.
bool VirtualList::reveal_descendant(const Widget& target)
{
    auto index = row_holding(target);
    if (!index)
        return &target == this;
    const double before = offset_;
    scroll_to_row(*index);
    if (offset_ != before) {
        reposition();
        fit_window();
    }
    return true;
}

std::optional<AccessibilityNode> VirtualList::accessibility() const
{
    AccessibilityNode node;
    node.id = id_;
    node.label = accessible_name_;
    node.description = accessible_description_;
    node.role = role::ScrollArea;
    return node;
}

bool VirtualList::wants_pointer_capture() const { return support::any_wants_capture(children()); }

bool VirtualList::take_structure_dirty()
{
    // Reads and clears the flag. In the loop the child is asked before the ||, so its flag is
    // cleared too even when the answer is already true.
    bool dirty = std::exchange(structure_dirty_, false);
    for (Widget* child : children_mut())
        dirty = child->take_structure_dirty() || dirty;
    return dirty;
}

bool VirtualList::needs_redraw() const
{
    if (redraw_)
        return true;
    for (const Widget* child : children())
        if (child->needs_redraw())
            return true;
    return false;
}

void VirtualList::mark_drawn()
{
    redraw_ = false;
    for (Widget* child : children_mut())
        child->mark_drawn();
}

bool VirtualList::is_layout_dirty() const
{
    if (layout_dirty_)
        return true;
    for (const Widget* child : children())
        if (child->is_layout_dirty())
            return true;
    return false;
}

bool VirtualList::layout_needs_measure() const
{
    if (layout_dirty_)
        return true;
    for (const Widget* child : children())
        if (child->layout_needs_measure())
            return true;
    return false;
}

} // namespace vesk_ui
