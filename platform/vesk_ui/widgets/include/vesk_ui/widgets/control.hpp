#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk_ui/widgets/base.hpp"

namespace vesk_ui {

// What every control answers the same way, answered once around its
// ControlState and its id. A control derives as `class Toggle final :
// public Control<Toggle>` and names, besides what makes it different:
//  - `static constexpr std::string_view TypeName`, its type name;
//  - `static constexpr std::string_view DefaultId`, the id it reports when
//    it was given none;
//  - optionally `static constexpr bool EmptyIdIsDefault = true` when an
//    empty id also falls back to DefaultId (otherwise it is reported as is).
// A control whose answer differs overrides that operation; one that hides a
// builder (with_enabled, on_action) does so to mark what it must repaint.
template <typename Derived>
class Control : public MovableWidget {
public:
    Derived with_id(std::string id) &&
    {
        id_ = std::move(id);
        return std::move(self());
    }
    Derived on_action(vesk_actions::ActionBinding binding) &&
    {
        state_.bind(std::move(binding));
        return std::move(self());
    }
    Derived with_enabled(bool enabled) &&
    {
        state_.enabled = enabled;
        return std::move(self());
    }
    void set_enabled(bool enabled) { state_.enabled = enabled; }

    void set_interaction_environment(const InteractionEnvironment& environment) override
    {
        state_.set_environment(environment);
    }
    void apply_layout(const LayoutTree& tree, NodeId node, Point parent_offset) override
    {
        state_.rect = tree.rect_at(node, parent_offset);
    }
    std::string_view type_name() const override { return Derived::TypeName; }
    std::optional<std::string> widget_id() const override
    {
        if (id_ && !(empty_id_is_default() && id_->empty()))
            return *id_;
        return std::string(Derived::DefaultId);
    }
    Rect get_rect() const override { return state_.rect; }
    bool is_focusable() const override { return true; }
    void set_focus(bool focused) override { state_.focused = focused; }
    bool is_focused() const override { return state_.focused; }
    bool is_enabled() const override { return state_.usable(); }
    std::optional<ControlInvocation> take_control_invocation() override { return state_.take(); }
    std::vector<ControlActionBinding> control_action_bindings() const override
    {
        return widget::semantic_action_bindings(accessibility());
    }
    void refresh_control_action_availability(const ActionAvailability& source) override
    {
        state_.refresh(source);
    }

protected:
    Control() = default;
    explicit Control(std::string id) : id_(std::move(id)) {}

    std::optional<std::string> id_;
    ControlState state_;

private:
    static constexpr bool empty_id_is_default()
    {
        if constexpr (requires { Derived::EmptyIdIsDefault; })
            return Derived::EmptyIdIsDefault;
        else
            return false;
    }
    Derived& self() { return static_cast<Derived&>(*this); }
};

} // namespace vesk_ui
