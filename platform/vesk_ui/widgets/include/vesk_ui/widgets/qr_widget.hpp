#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vesk_ui/widgets/base.hpp"

namespace vesk_ui {

// A QR code of a text, drawn with every module on whole device pixels so
// it stays crisp at any scale. The encoder picks the segment modes and the
// smallest symbol version itself.
class QrWidget final : public MovableWidget {
public:
    // QrWidget::new: id "qr_widget", label "QR code", error correction M,
    // margin 4, then `set_payload`.
    explicit QrWidget(std::string_view payload);

    std::string id = "qr_widget";
    std::string label = "QR code";
    std::string payload;
    // One byte per module, row by row: 1 dark, 0 light.
    std::vector<std::uint8_t> modules;
    std::optional<std::string> error;
    // Modules per side; 0 when there is no code.
    std::uint64_t width = 0;
    // Light modules around the symbol, as readers need.
    std::uint64_t margin = 4;
    // 0 L, 1 M, 2 Q, 3 H.
    std::uint8_t error_correction = 1;

    // Replaces the payload and encodes it; on failure there is no code
    // and `error` holds the encoder's message.
    void set_payload(std::string_view text);
    bool is_dark(std::uint64_t x, std::uint64_t y) const;

    NodeId build_layout(LayoutTree& tree, LayoutContext& context, WidgetRegistry& registry) override;
    void apply_layout(const LayoutTree& tree, NodeId node, Point parent_offset) override;
    void draw(Scene& scene, const Affine& transform, const std::optional<Rect>& clip, TextRenderer& text,
              const Theme& theme) override;
    std::string_view type_name() const override { return "QrWidget"; }
    std::optional<std::string> widget_id() const override { return id; }
    Rect get_rect() const override { return rect_; }
    std::optional<AccessibilityNode> accessibility() const override;

private:
    Rect rect_;
    float scale_ = 1.0f;
};

} // namespace vesk_ui
