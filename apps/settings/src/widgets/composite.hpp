#pragma once

// What the look's container widgets share: owned children that are synced,
// drawn, handed events and asked for structure changes in order. Each
// widget builds its own layout nodes and places its children itself.

#include <vector>

#include "vesk_ui/widgets/base.hpp"

namespace settings::widgets {

class Composite : public vesk_ui::MovableWidget {
public:
    void sync(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame) override;
    bool update() override;
    void draw(vesk_ui::Scene& scene, const vesk_ui::Affine& transform, const std::optional<vesk_ui::Rect>& clip,
              vesk_ui::TextRenderer& text, const vesk_ui::Theme& theme) override;
    void handle_event(const vesk_ui::Event& event, vesk_ui::EventContext& context) override;
    std::vector<const vesk_ui::Widget*> children() const override;
    std::vector<vesk_ui::Widget*> children_mut() override;
    bool for_each_child_mut(MutVisitor visitor) override;
    vesk_ui::Rect get_rect() const override { return rect_; }
    bool wants_pointer_capture() const override;
    bool take_structure_dirty() override;

protected:
    Composite() = default;
    Composite(Composite&&) noexcept = default;
    Composite& operator=(Composite&&) noexcept = default;

    // Adds a child (none is skipped) and answers its place.
    std::size_t adopt(vesk_ui::WidgetBox child);
    // Draws the children over whatever the widget painted first.
    void draw_children(vesk_ui::Scene& scene, const vesk_ui::Affine& transform,
                       const std::optional<vesk_ui::Rect>& clip, vesk_ui::TextRenderer& text,
                       const vesk_ui::Theme& theme);

    std::vector<vesk_ui::WidgetBox> parts_;
    vesk_ui::Rect rect_;
    float scale_ = 1.0f;
};

} // namespace settings::widgets
