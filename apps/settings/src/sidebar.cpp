/*
 * Builds a navigation column of selectable rows and handles the pointer, keys, focus and
 * accessibility actions on them. build_nav lays out either grouped sections or search results, and
 * gives each row its active and tab-stop flags once, at construction. A row never changes which
 * section is active: it publishes its section into the shared selection cell, and the active look
 * comes from the flag it was built with. Within a row, layout comes first, since drawing, hit
 * testing and the reveal request all read the rectangle that apply_layout stores. Arrow keys are
 * handled outside the rows, by handle_nav_key, which searches the widget tree for them.
 */
#include "sidebar.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include <glib.h>

#include "catalogue/catalogue.hpp"
#include "vesk_ui/widgets/container.hpp"
#include "vesk_ui/widgets/icon.hpp"
#include "vesk_ui/widgets/row_column.hpp"
#include "vesk_ui/widgets/scrollable.hpp"
#include "vesk_ui/widgets/text.hpp"
#include "widgets/builders.hpp"

namespace settings::sidebar {

namespace {

// Row metrics at scale 1: short enough that all sections and their group
// headers fit an 800 px high window without scrolling.
constexpr double row_height = 28.0;
// The insets shrink only the painted background, not the row's clickable rectangle: at scale 1 a
// 28-high row gets a 24-high fill, and neighbouring fills stand 4 apart.
constexpr double row_inset_x = 8.0;
constexpr double row_inset_y = 2.0;
// Measured from the row's left edge, not from the inset fill. At scale 1 the icon covers 18 to 34,
// which leaves 10 before the title at 44.
constexpr double icon_left = 18.0;
constexpr double icon_side = 16.0;
constexpr double title_left = 44.0;
constexpr double title_size = 13.0;
// Space above each group header but the first.
constexpr float group_gap = 8.0f;

// The result is a view into the caller's text, so it must not outlive that text. For " ab " first
// is 1 and last is 2, giving substr(1, 2), "ab".
std::string_view trim(std::string_view text)
{
    constexpr std::string_view blanks = " \t\n\r\f\v";
    auto first = text.find_first_not_of(blanks);
    // Text that is empty or all blanks ends here; past this point a non-blank character exists, so
    // last cannot be npos.
    if (first == std::string_view::npos)
        return {};
    auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// Upper-cases by Unicode rules rather than byte by byte, so the result can differ in length from
// the input.
std::string upper_cased(std::string_view text)
{
    // The length is passed because a string_view need not end in a null. GLib allocates the
    // result, hence the copy and the g_free.
    gchar* upper = g_utf8_strup(text.data(), static_cast<gssize>(text.size()));
    std::string out(upper);
    g_free(upper);
    return out;
}

} // namespace

float clamp_scale(float scale) { return std::clamp(scale, 0.5f, 4.0f); }

// Only a row built active starts with a reveal wanted. The scale is used as given, so the caller
// clamps it first, as build_nav does.
SidebarRow::SidebarRow(float scale, SelectionCell selection, PaneId section, bool active, bool tab_stop)
    : scale_(scale), selection_(std::move(selection)), section_(section), active_(active), tab_stop_(tab_stop),
      reveal_(active)
{
}

// The rectangle is tested first so that a row not yet laid out keeps its request instead of using
// it up with nowhere to scroll to.
bool SidebarRow::take_reveal_request()
{
    return !rect_.is_zero() && reveal_.take();
}

void SidebarRow::request_selection() const { selection_.publish(section_.value()); }

vesk_ui::NodeId SidebarRow::build_layout(vesk_ui::LayoutTree& tree, vesk_ui::LayoutContext&,
                                         vesk_ui::WidgetRegistry& registry)
{
    vesk_ui::LayoutStyle style;
    style.width = vesk_ui::Dimension::percent(1.0f);
    style.height = vesk_ui::Dimension::points(static_cast<float>(row_height * scale_));
    // Without this the column could squeeze the rows to fit a short window instead of overflowing
    // into the scrollable around it.
    style.shrink = 0.0f;
    vesk_ui::NodeId node = tree.new_leaf(style);
    registry.register_widget(node, *this);
    return node;
}

void SidebarRow::apply_layout(const vesk_ui::LayoutTree& tree, vesk_ui::NodeId node, vesk_ui::Point parent_offset)
{
    auto box = tree.layout_or_zero(node);
    vesk_ui::Rect rect = vesk_ui::Rect::from_origin_size(parent_offset.x + box.x, parent_offset.y + box.y, box.width,
                                                         box.height);
    // Compared before rect_ is overwritten, so a layout pass that moves nothing asks for no
    // redraw.
    if (rect != rect_)
        redraw_ = true;
    rect_ = rect;
    if (!rect_.is_zero())
        reveal_.laid_out();

    const double c = scale_;
    const double side = icon_side * c;
    // Centres the icon vertically: at scale 1, a row from 100 to 128 has its middle at 114, so the
    // icon starts at 106.
    const double top = (rect_.top + rect_.bottom) / 2.0 - side / 2.0;
    icon_square_ = vesk_ui::Rect::from_origin_size(rect_.left + icon_left * c, top, side, side);
}

void SidebarRow::draw(vesk_ui::Scene& scene, const vesk_ui::Affine& transform, const std::optional<vesk_ui::Rect>&,
                      vesk_ui::TextRenderer& text, const vesk_ui::Theme& theme)
{
    const double c = scale_;
    const vesk_ui::Rect background{rect_.left + row_inset_x * c, rect_.top + row_inset_y * c,
                                   rect_.right - row_inset_x * c, rect_.bottom - row_inset_y * c};
    const double radius = c * theme.corner_radius;
    std::optional<vesk_ui::Color> fill;
    // The states can hold together, so the order is the priority: active hides pressed, and
    // pressed hides hovered. A row in none of them gets no fill.
    if (active_)
        fill = theme.colors.active_row;
    else if (pressed_)
        fill = theme.colors.pressed_row;
    else if (hovered_)
        fill = theme.colors.hovered_row;
    if (fill)
        scene.fill_rounded_rect(transform, background, radius, *fill);
    const vesk_ui::Color ink = active_ ? theme.colors.on_accent(4.5) : theme.colors.text;
    // The selected row is filled with the accent, the focus colour of most
    // themes: there the ring runs inside the fill in the text's colour, so
    // focus on it never looks like selection alone.
    if (focused_ && active_)
        scene.stroke_rounded_rect(transform, background.inset(3.0 * c, 3.0 * c), std::max(radius - 3.0 * c, 0.0),
                                  2.0 * c, ink);
    else if (focused_)
        scene.stroke_rounded_rect(transform, background, radius, 2.0, theme.colors.focus);

    vesk_ui::Icon::draw(scene, transform, section_.icon(), icon_square_, ink);

    vesk_ui::TextStyle style;
    style.size = title_size * c;
    style.color = ink;
    style.line_height = 1.25;
    // The titles come back in place on every keystroke and selection.
    style.kept = true;
    // Centres one line of text by its line height: at scale 1 that is 13 * 1.25 = 16.25, so the
    // title starts (28 - 16.25) / 2 = 5.875 below the row's top.
    const vesk_ui::Point origin{rect_.left + title_left * c,
                                rect_.top + (rect_.height() - title_size * style.line_height * c) / 2.0};
    text.draw_text(scene, transform, section_.title(), style, origin);
}

void SidebarRow::handle_event(const vesk_ui::Event& event, vesk_ui::EventContext& context)
{
    if (event.is_key()) {
        // Repeats are ignored, so holding the key down publishes the section once.
        if (focused_ && !event.repeat && event.key_state == vesk_ui::KeyPressed &&
            vesk_ui::is_activation_key(event.key)) {
            request_selection();
            context.set_handled();
        }
        return;
    }
    // Only crossing the row's edge changes anything; moves that stay inside or outside are left
    // unhandled and cause no redraw.
    if (event.kind == vesk_ui::event_kind::PointerMove) {
        const bool inside = rect_.contains(context.logical(event.position));
        if (inside != hovered_) {
            hovered_ = inside;
            redraw_ = true;
            context.set_handled();
        }
        return;
    }
    if (event.kind == vesk_ui::event_kind::PointerButton && event.button == vesk_ui::PrimaryButton) {
        // The press's own position decides, not the last pointer move: a
        // touch or a window opened under a resting pointer sends none.
        const bool inside = rect_.contains(context.logical(event.position));
        if (event.pressed) {
            if (inside && !pressed_) {
                pressed_ = true;
                hovered_ = true;
                redraw_ = true;
                context.set_handled();
                context.fill_request_slot(context.request_value());
            }
        } else if (pressed_) {
            pressed_ = false;
            redraw_ = true;
            context.set_handled();
            if (inside)
                request_selection();
        }
    }
}

std::uint8_t SidebarRow::cursor_at(vesk_ui::Point point) const
{
    return rect_.contains(point) ? vesk_ui::cursor::PointingHand : vesk_ui::cursor::None;
}

// Losing focus also withdraws the permission given by accept_focus, so a row reached by arrow key
// stops being focusable unless it is the tab stop.
void SidebarRow::set_focus(bool focused)
{
    if (focused != focused_)
        redraw_ = true;
    focused_ = focused;
    if (!focused)
        accept_focus_ = false;
}

std::optional<vesk_ui::AccessibilityNode> SidebarRow::accessibility() const
{
    auto node = vesk_ui::AccessibilityNode{}.with_label(section_.title()).with_action(actions::section_open_address(section_).encode());
    node.role = vesk_ui::role::ListItem;
    node.states.focused = focused_;
    node.states.selected = active_;
    return node;
}

// Takes the same path as a click or key, and answers false for any action other than activation.
bool SidebarRow::perform_action(const vesk_ui::AccessibilityAction& action)
{
    if (action.kind != vesk_ui::AccessibilityAction::Kind::Activate)
        return false;
    request_selection();
    return true;
}

vesk_ui::WidgetBox group_header(std::string_view text)
{
    vesk_ui::Text header{upper_cased(text)};
    header.size = 12.0;
    header.treatment = vesk_ui::TextTreatment::Secondary;
    return vesk_ui::boxed(std::move(header));
}

namespace {

// Walks depth first, so rows come out in child order, which handle_nav_key uses as the up and down
// order. Headers and spacers add nothing, and a row's own children are not visited.
void collect_rows(vesk_ui::Widget& widget, std::vector<SidebarRow*>& rows)
{
    if (auto* row = dynamic_cast<SidebarRow*>(&widget)) {
        rows.push_back(row);
        return;
    }
    for (vesk_ui::Widget* child : widget.children_mut())
        collect_rows(*child, rows);
}

} // namespace

// A lower rank is a closer match. Blank text gives the current section, so the unfiltered sidebar
// keeps its Tab stop there.
std::optional<PaneId> search_target(PaneId current, std::string_view query)
{
    const std::string_view trimmed = trim(query);
    if (trimmed.empty())
        return current;
    // A section the words name comes before one that merely mentions them:
    // "Devices & Sync" typed on a page whose controls mention devices opens
    // Devices & Sync. Among equals, the page shown stays.
    std::optional<PaneId> best;
    auto best_rank = PaneId::Rank::None;
    // The current section is tried first and later ones must be strictly lower, which is how it
    // wins ties. Starting from Rank::None means a section of that rank is never chosen.
    if (const auto r = current.rank(trimmed); r < best_rank) {
        best = current;
        best_rank = r;
    }
    for (std::uint8_t id : sidebar_order)
        if (PaneId section(id); section.rank(trimmed) < best_rank) {
            best = section;
            best_rank = section.rank(trimmed);
        }
    return best;
}

bool handle_nav_key(vesk_ui::Widget& nav, const vesk_ui::Event& event, vesk_ui::EventContext& context, bool select)
{
    using vesk_ui::Key;
    if (!event.is_key() || event.key_state != vesk_ui::KeyPressed)
        return false;
    if (event.key != Key::ArrowUp && event.key != Key::ArrowDown && event.key != Key::Home && event.key != Key::End)
        return false;
    std::vector<SidebarRow*> rows;
    collect_rows(nav, rows);
    // With no row focused the key is left unhandled, for whoever else may want it. Beyond this
    // point rows holds at least one entry, so size() - 1 cannot wrap.
    auto focused = std::find_if(rows.begin(), rows.end(), [](const SidebarRow* r) { return r->is_focused(); });
    if (focused == rows.end())
        return false;
    const auto at = static_cast<std::size_t>(focused - rows.begin());
    std::size_t next = at;
    switch (event.key) {
    case Key::ArrowUp:
        next = at > 0 ? at - 1 : 0;
        break;
    case Key::ArrowDown:
        next = std::min(at + 1, rows.size() - 1);
        break;
    case Key::Home:
        next = 0;
        break;
    default:
        next = rows.size() - 1;
        break;
    }
    // Marked handled even when the focus cannot move, so Up on the first row or Down on the last
    // is still taken.
    context.set_handled();
    if (next == at)
        return true;
    SidebarRow& target = *rows[next];
    // Must precede request_focus: a row that is not the tab stop reports itself unfocusable until
    // it has been told to accept focus.
    target.accept_focus();
    context.request_focus(target);
    context.request_redraw();
    if (select)
        target.request_selection();
    return true;
}

std::string no_match_caption(std::string_view trimmed_query)
{
    return "No settings match \u201c" + std::string(trimmed_query) + "\u201d";
}

vesk_ui::WidgetBox build_nav(PaneId current, std::string_view query, const SelectionCell& selection, float scale)
{
    const float c = clamp_scale(scale);
    // Gaps are c times their size in the window; the toolkit multiplies what
    // it is given by the unclamped scale.
    const float unit = c / (scale > 0.0f ? scale : 1.0f);
    vesk_ui::Column column;
    column.stretch_children = true;

    const std::string_view trimmed = trim(query);
    const std::optional<PaneId> tab_stop = search_target(current, trimmed);
    // When search_target finds nothing, tab_stop is empty and equals no section, so no row becomes
    // the tab stop.
    auto row = [&](PaneId section) {
        return std::make_unique<SidebarRow>(c, selection, section, section == current, section == tab_stop);
    };

    if (!trimmed.empty()) {
        column.push(group_header("Results"));
        // The closest first; among equals, in sidebar order.
        std::vector<PaneId> found;
        for (std::uint8_t id : sidebar_order)
            if (PaneId section(id); section.matches(trimmed))
                found.push_back(section);
        // A tie does not lift the current section here, although search_target prefers it: the Tab
        // stop can therefore be a row below the first result.
        std::ranges::stable_sort(found, {}, [&](PaneId section) { return section.rank(trimmed); });
        for (PaneId section : found)
            column.push(row(section));
        if (found.empty())
            column.push(widgets::caption(no_match_caption(trimmed)));
    } else {
        for (std::uint8_t group = 0; group < group_count; ++group) {
            if (group > 0)
                column.push(widgets::vertical_spacer(group_gap * unit));
            column.push(group_header(group_name(group)));
            // Rescanning the whole order for each group keeps sidebar order inside it, even if a
            // group's sections are not adjacent there.
            for (std::uint8_t id : sidebar_order) {
                PaneId section(id);
                if (section.group() == group)
                    column.push(row(section));
            }
        }
    }

    auto scroll = vesk_ui::Scrollable::with_child(vesk_ui::boxed(std::move(column)));
    return vesk_ui::boxed(vesk_ui::Container::with_child(vesk_ui::boxed(std::move(scroll))));
}

} // namespace settings::sidebar
