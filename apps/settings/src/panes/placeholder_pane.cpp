/*
 * Shows a titled card with an optional status line and a fixed notice, built once in the
 * constructor. The pane owns that card as its single child and passes layout, drawing, events and
 * updates straight to it, keeping only its own rectangle.
 */
#include "panes/placeholder_pane.hpp"

#include <utility>

#include "vesk_ui/widgets/row_column.hpp"
#include "vesk_ui/widgets/text.hpp"
#include "widgets/builders.hpp"

namespace settings::panes {

namespace {

vesk_ui::WidgetBox placeholder_body(PaneId section, const std::optional<std::string>& status_line)
{
    vesk_ui::Column lines;
    lines.stretch_children = true;
    lines.fill_width = true;
    lines.gap = 8.0f;
    // Without a status line the card holds just the notice, with no empty row in its place.
    if (status_line) {
        vesk_ui::Text line{*status_line};
        line.size = 13.0;
        lines.push(vesk_ui::boxed(std::move(line)));
    }
    lines.push(widgets::caption("The controls of this section are not available yet."));
    return widgets::card(section.title(), vesk_ui::boxed(std::move(lines)));
}

} // namespace

// The body is built from the members, not the parameters, because status_line has been moved from
// by then. This needs body_ to stay declared after section_ and status_line_, as members are
// initialised in declaration order.
PlaceholderPane::PlaceholderPane(PaneId section, std::optional<std::string> status_line)
    : section_(section), status_line_(std::move(status_line)), body_(placeholder_body(section_, status_line_))
{
}

void PlaceholderPane::sync(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame)
{
    body_->sync(context, frame);
}

bool PlaceholderPane::update() { return body_->update(); }

vesk_ui::NodeId PlaceholderPane::build_layout(vesk_ui::LayoutTree& tree, vesk_ui::LayoutContext& context,
                                              vesk_ui::WidgetRegistry& registry)
{
    // The pane adds no box of its own: its body's node stands for it.
    return body_->build_layout(tree, context, registry);
}

void PlaceholderPane::apply_layout(const vesk_ui::LayoutTree& tree, vesk_ui::NodeId node,
                                   vesk_ui::Point parent_offset)
{
    // The node is the one build_layout returned for the body, so pane and body resolve the same
    // node with the same offset.
    rect_ = tree.rect_at(node, parent_offset);
    body_->apply_layout(tree, node, parent_offset);
}

void PlaceholderPane::draw(vesk_ui::Scene& scene, const vesk_ui::Affine& transform,
                           const std::optional<vesk_ui::Rect>& clip, vesk_ui::TextRenderer& text,
                           const vesk_ui::Theme& theme)
{
    body_->draw(scene, transform, clip, text, theme);
}

void PlaceholderPane::handle_event(const vesk_ui::Event& event, vesk_ui::EventContext& context)
{
    body_->handle_event(event, context);
}

std::vector<const vesk_ui::Widget*> PlaceholderPane::children() const { return {body_.get()}; }

// The pointers are borrowed; the pane keeps ownership of the body.
std::vector<vesk_ui::Widget*> PlaceholderPane::children_mut() { return {body_.get()}; }

bool PlaceholderPane::take_structure_dirty() { return body_->take_structure_dirty(); }

} // namespace settings::panes
