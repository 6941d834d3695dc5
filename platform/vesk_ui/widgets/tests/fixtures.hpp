#pragma once

#include <set>
#include <string>

#include "vesk_ui/widgets/widgets.hpp"

namespace vesk_ui::widget_test {

// Lays one widget out alone, at `offset`, in a space of the given size.
inline void lay_out(Widget& widget, float width, float height, Point offset = {})
{
    LayoutTree tree;
    LayoutContext context{1.0f, nullptr};
    WidgetRegistry registry;
    NodeId node = widget.build_layout(tree, context, registry);
    tree.compute(node, width, height);
    widget.apply_layout(tree, node, offset);
}

// A resource with one action, and the binding of a control to it.
inline vesk_actions::ActionBinding binding_to(const std::string& resource_id, const std::string& verb)
{
    vesk_actions::ActionSpec spec;
    spec.verb = verb;
    spec.label = verb;
    auto resource = vesk_actions::Resource(resource_id, "test", resource_id).with_action(spec);
    return *vesk_actions::ActionBinding::unit_for(resource, verb);
}

// Availability from a fixed set of encoded addresses.
class Available final : public ActionAvailability {
public:
    explicit Available(std::set<std::string> addresses) : addresses_(std::move(addresses)) {}
    bool is_available(const vesk_actions::ActionAddress& address) const override
    {
        return addresses_.contains(address.encode());
    }

private:
    std::set<std::string> addresses_;
};

} // namespace vesk_ui::widget_test
