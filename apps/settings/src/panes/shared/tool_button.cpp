#include "panes/shared/tool_button.hpp"

#include <fmt/format.h>

#include "catalogue/control_invoke.hpp"
#include "vesk_ui/widgets/button.hpp"
#include "vesk_ui/widgets/row_column.hpp"
#include "vesk_ui/widgets/spacer.hpp"
#include "widgets/builders.hpp"
#include "widgets/composite.hpp"
#include "widgets/message_strip.hpp"

namespace settings::panes {

namespace {

bool same(const std::optional<widgets::Message>& a, const std::optional<widgets::Message>& b)
{
    return a.has_value() == b.has_value() && (!a || a->same_message(*b));
}

// The button, with the anchor of its outcome beside it: the anchor takes no
// room, the page's strip shows what it holds.
class ToolButton final : public widgets::Composite {
public:
    ToolButton(vesk_ui::WidgetBox button, ToolOutcome outcome) : outcome_(std::move(outcome))
    {
        adopt(std::move(button));
        adopt(vesk_ui::boxed(widgets::MessageAnchor(*outcome_)));
    }

    void sync(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame) override
    {
        if (!same(anchored(), *outcome_)) {
            parts_[1] = vesk_ui::boxed(widgets::MessageAnchor(*outcome_));
            anchor_changed_ = true;
        }
        Composite::sync(context, frame);
    }

    vesk_ui::NodeId build_layout(vesk_ui::LayoutTree& tree, vesk_ui::LayoutContext& context,
                                 vesk_ui::WidgetRegistry& registry) override
    {
        scale_ = context.scale;
        vesk_ui::LayoutStyle style;
        style.direction = vesk_ui::Direction::Column;
        style.align_items = vesk_ui::Align::Stretch;
        style.shrink = 0.0f;
        std::vector<vesk_ui::NodeId> nodes;
        for (auto& part : parts_)
            nodes.push_back(part->build_layout(tree, context, registry));
        vesk_ui::NodeId node = tree.new_node(style, nodes);
        registry.register_widget(node, *this);
        return node;
    }

    void apply_layout(const vesk_ui::LayoutTree& tree, vesk_ui::NodeId node, vesk_ui::Point parent_offset) override
    {
        rect_ = tree.rect_at(node, parent_offset);
        const auto nodes = tree.children(node);
        for (std::size_t i = 0; i < parts_.size() && i < nodes.size(); ++i)
            parts_[i]->apply_layout(tree, nodes[i], vesk_ui::Point{rect_.left, rect_.top});
    }

    bool take_structure_dirty() override
    {
        const bool parts = Composite::take_structure_dirty();
        return std::exchange(anchor_changed_, false) || parts;
    }

    // The press runs after the frame's synchronisation: one more frame
    // hands its message to the strip without waiting for further input.
    bool needs_animation_frame() const override
    {
        return !same(anchored(), *outcome_) || Composite::needs_animation_frame();
    }

    std::string_view type_name() const override { return "ToolButton"; }

private:
    const std::optional<widgets::Message>& anchored() const
    {
        return static_cast<const widgets::MessageAnchor&>(*parts_[1]).message();
    }

    ToolOutcome outcome_;
    bool anchor_changed_ = false;
};

} // namespace

std::string tool_open_sentence(const ToolWords& words, const vesk::Status& opened)
{
    const std::string& tool = words.tool;
    if (opened)
        return words.opened;
    const std::string& why = opened.error().text;
    if (why.ends_with("is not installed") || why.ends_with("are installed"))
        return fmt::format("The {} is not installed on this device.", tool);
    return fmt::format("Could not open the {}: {}.", tool, why);
}

vesk_ui::WidgetBox tool_button(std::string id, std::string label, ToolWords words,
                               std::shared_ptr<os_actions::tool_intent::ToolOpener> tools,
                               os_actions::tool_intent::ToolIntent intent, float width, ToolOutcome outcome)
{
    if (!outcome)
        outcome = std::make_shared<std::optional<widgets::Message>>();
    vesk_ui::Button button(std::move(id), std::move(label));
    button = actions::register_control_invoke(
        std::move(button), [tools = std::move(tools), intent = std::move(intent), words = std::move(words), outcome] {
            vesk::Status opened = tools ? tools->open_tool(intent) : vesk::fail("No desktop tools are installed");
            std::string sentence = tool_open_sentence(words, opened);
            *outcome = widgets::Message::outcome(opened.has_value(), sentence);
            // The caller hears the sentence the strip shows.
            if (!opened)
                return vesk_ui::InvokeOutcome::failed(std::move(sentence));
            return vesk_ui::InvokeOutcome::completed(vesk_ui::OperationResult{{}, std::move(sentence)});
        });
    vesk_ui::WidgetBox boxed = vesk_ui::boxed(std::move(button));
    if (width > 0.0f) {
        vesk_ui::Row row;
        row.push(widgets::fixed_width(std::move(boxed), width));
        row.push(vesk_ui::boxed(vesk_ui::Spacer{}));
        boxed = vesk_ui::boxed(std::move(row));
    }
    return vesk_ui::boxed(ToolButton(std::move(boxed), std::move(outcome)));
}

} // namespace settings::panes
