#pragma once

// The place of a step that asks before it removes. Until it is armed it
// holds the arming button ("Forget…"); armed, the confirming button
// ("Confirm forget") with a Cancel beside it. The confirming button ignores
// the rest of a double-click on the arming one, and Escape presses Cancel.
// The place is as wide as the wider of its two states, so nothing beside it
// moves when it arms or backs out.

#include <optional>
#include <string>
#include <vector>

#include "vesk_ui/widgets/button.hpp"
#include "widgets/composite.hpp"

namespace settings::widgets {

struct ConfirmStep {
    struct Part {
        Part(std::string id, std::string label, std::optional<std::string> key = std::nullopt,
             std::optional<std::string> accessible_name = std::nullopt)
            : id(std::move(id)), label(std::move(label)), key(std::move(key)),
              accessible_name(std::move(accessible_name))
        {
        }
        std::string id;
        std::string label;
        // The form key the pane's handlers read.
        std::optional<std::string> key;
        // A longer name for assistive technology ("Forget Home Wi-Fi").
        std::optional<std::string> accessible_name;
    };

    ConfirmStep(Part arm, Part confirm, Part cancel)
        : arm(std::move(arm)), confirm(std::move(confirm)), cancel(std::move(cancel))
    {
    }
    // An arming button that removes nothing itself ("Decommission"), in
    // the standard style.
    ConfirmStep with_arm_style(vesk_ui::ButtonStyle style) &&
    {
        arm_style = style;
        return std::move(*this);
    }
    // Another confirming button beside the first ("Remove account and
    // files" beside "Remove, keep files"), guarded the same way.
    ConfirmStep with_confirm(Part part) &&
    {
        more_confirms.push_back(std::move(part));
        return std::move(*this);
    }

    Part arm;
    Part confirm;
    Part cancel;
    vesk_ui::ButtonStyle arm_style = vesk_ui::ButtonStyle::Destructive;
    vesk_ui::ButtonStyle confirm_style = vesk_ui::ButtonStyle::Destructive;
    std::vector<Part> more_confirms;
};

class ConfirmSlot final : public Composite {
public:
    ConfirmSlot(const ConfirmStep& step, bool armed, bool enabled);

    bool armed() const { return armed_; }

    vesk_ui::NodeId build_layout(vesk_ui::LayoutTree& tree, vesk_ui::LayoutContext& context,
                                 vesk_ui::WidgetRegistry& registry) override;
    void apply_layout(const vesk_ui::LayoutTree& tree, vesk_ui::NodeId node, vesk_ui::Point parent_offset) override;
    std::string_view type_name() const override { return "ConfirmSlot"; }

private:
    bool armed_;
    // The labels of each state, to keep the room of the one not shown.
    std::vector<std::string> idle_labels_;
    std::vector<std::string> armed_labels_;
    // Where arming and confirming are one control, the label of the other
    // state its first button keeps room for.
    std::optional<std::string> idle_also_;
    std::optional<std::string> armed_also_;
};

} // namespace settings::widgets
