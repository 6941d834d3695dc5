#pragma once

// A list wrapped so that it tells a cell whether the pointer is on it: the
// pane that owns the cell keeps the list's rows where they are meanwhile
// (see panes/shared/held_order.hpp). The cell outlives the widget, which a
// rebuild replaces while the pointer stays where it is.

#include "vesk_ui/local_state.hpp"
#include "widgets/composite.hpp"

namespace settings::widgets {

class PointerWatch final : public Composite {
public:
    PointerWatch(vesk_ui::WidgetBox child, vesk_ui::LocalState<bool> pointer_on);

    vesk_ui::NodeId build_layout(vesk_ui::LayoutTree& tree, vesk_ui::LayoutContext& context,
                                 vesk_ui::WidgetRegistry& registry) override;
    void apply_layout(const vesk_ui::LayoutTree& tree, vesk_ui::NodeId node, vesk_ui::Point parent_offset) override;
    void handle_event(const vesk_ui::Event& event, vesk_ui::EventContext& context) override;
    // While the pointer is on the list, so that the move that leaves it is
    // seen whatever lies between.
    bool wants_pointer_capture() const override;
    std::string_view type_name() const override { return "PointerWatch"; }

private:
    vesk_ui::LocalState<bool> pointer_on_;
};

vesk_ui::WidgetBox pointer_watch(vesk_ui::WidgetBox child, vesk_ui::LocalState<bool> pointer_on);

} // namespace settings::widgets
