#pragma once

#include <optional>
#include <string>

#include "vesk_ui/widgets/base.hpp"

namespace vesk_ui {

// A raised surface around one body, with an optional title line that may
// carry a control at its right (a power toggle beside the title).
class Card final : public MovableWidget {
public:
    // Card::new: an untitled card around the body.
    explicit Card(WidgetBox body);
    Card with_title(std::string title) &&;
    Card with_header(WidgetBox control) &&;

    const std::optional<std::string>& title() const { return title_; }

    void sync(SyncContext& context, const FrameInfo& frame) override;
    bool update() override;
    NodeId build_layout(LayoutTree& tree, LayoutContext& context, WidgetRegistry& registry) override;
    Size measure(Size available) const override;
    void apply_layout(const LayoutTree& tree, NodeId node, Point parent_offset) override;
    void draw(Scene& scene, const Affine& transform, const std::optional<Rect>& clip, TextRenderer& text,
              const Theme& theme) override;
    void handle_event(const Event& event, EventContext& context) override;
    std::vector<const Widget*> children() const override;
    std::vector<Widget*> children_mut() override;
    bool for_each_child_mut(MutVisitor visitor) override;
    std::string_view type_name() const override { return "Card"; }
    Rect get_rect() const override { return rect_; }
    bool wants_pointer_capture() const override;
    bool take_structure_dirty() override;

private:
    std::optional<std::string> title_;
    WidgetBox header_;
    WidgetBox body_;
    Rect rect_;
    Rect title_rect_;
    float scale_ = 1.0f;
};

namespace widget::card {

// The card surface: a card with the title, the header control when given,
// and the body.
WidgetBox surface(std::string title, std::optional<WidgetBox> header, WidgetBox body);

} // namespace widget::card

} // namespace vesk_ui
