#pragma once

// What every pane's frame shares: one content tree built from the pane's
// state (afresh after the pane asks, reused otherwise so a field keeps its
// focus and caret while it is typed into), the pane's form document, and the
// tracking of the changes the user makes in it, so the application can
// announce them as preference changes.

#include <optional>
#include <utility>
#include <string_view>
#include <vector>

#include "collab_doc/document.hpp"
#include "vesk_actions/context.hpp"
#include "vesk_ui/widgets/base.hpp"

namespace settings::panes {

class PaneFrame : public vesk_ui::MovableWidget {
public:
    vesk_ui::NodeId build_layout(vesk_ui::LayoutTree& tree, vesk_ui::LayoutContext& context,
                                 vesk_ui::WidgetRegistry& registry) override;
    void apply_layout(const vesk_ui::LayoutTree& tree, vesk_ui::NodeId node, vesk_ui::Point parent_offset) override;
    void draw(vesk_ui::Scene& scene, const vesk_ui::Affine& transform, const std::optional<vesk_ui::Rect>& clip,
              vesk_ui::TextRenderer& text, const vesk_ui::Theme& theme) override;
    // An event the content handled is a change the user made.
    void handle_event(const vesk_ui::Event& event, vesk_ui::EventContext& context) override;
    std::vector<const vesk_ui::Widget*> children() const override;
    std::vector<vesk_ui::Widget*> children_mut() override;
    bool for_each_child_mut(MutVisitor visitor) override;
    vesk_ui::Rect get_rect() const override { return rect_; }
    // The content holds the pointer (an open list, a list watching where
    // the pointer goes): the page's scroll area hands it moves from outside.
    bool wants_pointer_capture() const override { return child_ && child_->wants_pointer_capture(); }
    // True, with the view marked stale, when the pane asks for a rebuild
    // (`take_rebuild`); otherwise whether the content's structure changed.
    bool take_structure_dirty() override;

    const collab_doc::Document& form() const { return form_; }

protected:
    PaneFrame() = default;
    PaneFrame(PaneFrame&&) noexcept = default;
    PaneFrame& operator=(PaneFrame&&) noexcept = default;

    // The pane's whole content, built from its current state.
    virtual vesk_ui::WidgetBox build_view() = 0;
    // A freshly built view, now the content: the frame binds its controls.
    virtual void view_built(vesk_ui::Widget& view);
    // Whether the pane's state changed so that its view must be built afresh;
    // taken once a frame. By default the `rebuild_` flag.
    virtual bool take_rebuild() { return std::exchange(rebuild_, false); }

    // The next layout builds the content afresh. Until then a layout reuses
    // the tree.
    void mark_view_stale() { view_stale_ = true; }
    bool view_stale() const { return view_stale_; }
    bool has_view() const { return child_ != nullptr; }
    // The content synchronises, when there is one.
    void sync_view(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame);

    // The context a change is announced under: pending after an event the
    // content handled since the last call, or while a child holds an edit not
    // yet committed.
    std::optional<vesk_actions::ActionContext> change_context(std::string_view pane_id, std::string_view title,
                                                              std::string_view label);

    collab_doc::Document form_;
    // Set when the pane's state changed: the view is built afresh at the
    // next frame.
    bool rebuild_ = false;

private:
    vesk_ui::WidgetBox child_;
    vesk_ui::Rect rect_;
    bool view_stale_ = true;
    bool interaction_pending_ = false;
};

} // namespace settings::panes
