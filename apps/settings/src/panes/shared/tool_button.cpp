/*
 * Builds a button that starts another desktop tool on a worker and reports how that went. A press
 * leaves a one-shot receiver in the shared `ToolPress`; `collect`, run on every sync and every
 * poll, takes the answer and turns it into one sentence. That sentence goes two ways: into the
 * message the anchor carries to the page's strip, and into the outcome of each action host
 * operation waiting on the opening. Because the state is shared, a button built later with the
 * same `ToolPress` picks up an opening already under way.
 */
#include "panes/shared/tool_button.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "catalogue/control_invoke.hpp"
#include "vesk_ui/widgets/button.hpp"
#include "vesk_ui/widgets/row_column.hpp"
#include "vesk_ui/widgets/spacer.hpp"
#include "widgets/builders.hpp"
#include "widgets/composite.hpp"
#include "widgets/message_strip.hpp"

namespace settings::panes {

namespace {

constexpr std::string_view tool_not_opened = "tool_not_opened";

// Two empty messages count as the same and an empty one differs from a set one. The first test
// must come first: it makes `*b` valid once `a` is known to be set.
bool same(const std::optional<widgets::Message>& a, const std::optional<widgets::Message>& b)
{
    return a.has_value() == b.has_value() && (!a || a->same_message(*b));
}

// The button, with the anchor of its outcome beside it: the anchor takes no
// room, the page's strip shows what it holds.
class ToolButton final : public widgets::Composite {
public:
    // `press` must not be null. The order of adoption matters: the button becomes part 0 and the
    // anchor part 1, the index `sync` and `anchored` use. The payload is the id as JSON text, so
    // an id of backup is compared with its quotes, as "backup".
    ToolButton(vesk_ui::WidgetBox button, std::string id, ToolWords words, ToolOutcome press)
        : press_(std::move(press)), payload_(nlohmann::json(id).dump()), words_(std::move(words))
    {
        adopt(std::move(button));
        adopt(vesk_ui::boxed(widgets::MessageAnchor(press_->message)));
    }

    void sync(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame) override
    {
        if (context.wake != nullptr)
            press_->wake->set(*context.wake);
        collect();
        // Compared by content, so the anchor is replaced only when the message differs. This
        // follows `collect`, so an answer that has just arrived is shown in the same sync.
        if (!same(anchored(), press_->message)) {
            parts_[1] = vesk_ui::boxed(widgets::MessageAnchor(press_->message));
            anchor_changed_ = true;
        }
        Composite::sync(context, frame);
    }

    // A press (a click, or the action host's) starts the opening beside
    // the interface thread; the operation goes on until it ends.
    vesk_ui::StartOutcome start_resource_operation(std::uint8_t kind, std::string_view action_id,
                                                   std::string_view payload, vesk_ui::OperationHandle handle,
                                                   const vesk_ui::OperationCall& call) override
    {
        // The base class goes first because the button's handler is what sets `opening`. A
        // completed invoke then means only that the opening is under way, so it is changed to
        // started and the handle waits; a failure, as with no tool opener, passes through
        // unchanged.
        auto outcome = Composite::start_resource_operation(kind, action_id, payload, handle, call);
        if (action_id != actions::control_invoke_action_id || payload != payload_ || !press_->opening ||
            !std::holds_alternative<vesk_ui::StartOutcome::Completed>(outcome.value))
            return outcome;
        press_->waiting.push_back(handle);
        return vesk_ui::StartOutcome::started();
    }

    vesk_ui::PollOutcome poll_resource_operation(vesk_ui::OperationHandle handle, bool cancel) override
    {
        // Collecting here too lets a poll get its answer without waiting for the next sync.
        collect();
        if (auto ended = press_->ended.find(handle); ended != press_->ended.end()) {
            auto outcome = std::move(ended->second);
            // An outcome is handed out once, then forgotten.
            press_->ended.erase(ended);
            return outcome;
        }
        return Composite::poll_resource_operation(handle, cancel);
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
        // Asked before the `||`, which would otherwise skip the base class whenever the anchor had
        // changed and leave its own flag unread.
        const bool parts = Composite::take_structure_dirty();
        return std::exchange(anchor_changed_, false) || parts;
    }

    // The press runs after the frame's synchronisation: one more frame
    // hands its message to the strip without waiting for further input.
    bool needs_animation_frame() const override
    {
        return !same(anchored(), press_->message) || Composite::needs_animation_frame();
    }

    std::string_view type_name() const override { return "ToolButton"; }

private:
    const std::optional<widgets::Message>& anchored() const
    {
        return static_cast<const widgets::MessageAnchor&>(*parts_[1]).message();
    }

    // An opening that ended says so in the strip and to every operation
    // that waits for it.
    void collect()
    {
        if (!press_->opening)
            return;
        auto received = press_->opening->try_receive();
        if (received.poll == OneShotReceiver<vesk::Status>::Poll::Nothing)
            return;
        // Cleared so that the next press starts a new opening instead of joining the finished one.
        press_->opening.reset();
        vesk::Status opened = received.message ? std::move(*received.message)
                                               : vesk::fail("the tool opener ended without an answer");
        std::string sentence = tool_open_sentence(words_, opened);
        press_->message = widgets::Message::outcome(opened.has_value(), sentence);
        // Emptying the list while walking it ties each waiting handle to this opening alone.
        for (auto handle : std::exchange(press_->waiting, {}))
            press_->ended.insert_or_assign(
                handle, opened ? vesk_ui::PollOutcome::completed(handle, sentence)
                               : vesk_ui::PollOutcome::failed(handle, std::string(tool_not_opened), sentence));
    }

    ToolOutcome press_;
    std::string payload_;
    ToolWords words_;
    bool anchor_changed_ = false;
};

} // namespace

// For the tool "backup tool", a reason ending in "is not installed" gives "The backup tool is not
// installed on this device."; the reason "the lock is held" gives "Could not open the backup tool:
// the lock is held." The reason should carry no full stop, as one is added.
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
        outcome = std::make_shared<ToolPress>();
    // `id` is copied here, and `words` and `outcome` into the handler below, because the last line
    // still moves all three into the `ToolButton`.
    vesk_ui::Button button(id, std::move(label));
    button = actions::register_control_invoke(
        std::move(button), [tools = std::move(tools), intent = std::move(intent), words, press = outcome] {
            if (!tools) {
                std::string sentence = tool_open_sentence(words, vesk::fail("No desktop tools are installed"));
                press->message = widgets::Message::outcome(false, sentence);
                return vesk_ui::InvokeOutcome::failed(std::move(sentence));
            }
            // A second press while the tool opens waits for the same opening.
            if (!press->opening)
                press->opening.emplace(start_one_shot<vesk::Status>(
                    [tools, intent] { return tools->open_tool(intent); }, press->wake));
            return vesk_ui::InvokeOutcome::completed();
        });
    vesk_ui::WidgetBox boxed = vesk_ui::boxed(std::move(button));
    // The spacer takes the rest of the row, since the column in `build_layout` stretches its
    // children to the full width.
    if (width > 0.0f) {
        vesk_ui::Row row;
        row.push(widgets::fixed_width(std::move(boxed), width));
        row.push(vesk_ui::boxed(vesk_ui::Spacer{}));
        boxed = vesk_ui::boxed(std::move(row));
    }
    return vesk_ui::boxed(ToolButton(std::move(boxed), std::move(id), std::move(words), std::move(outcome)));
}

} // namespace settings::panes
