#pragma once

// The hotspot's join code. The code holds the hotspot password, so the
// widget keeps neither the text nor the modules: it asks for the text when
// it is laid out and when it is drawn, encodes it, and wipes both the text
// and the modules as soon as they are used.

#include <cstdint>
#include <functional>

#include "base/result.hpp"
#include "base/secret_string.hpp"
#include "vesk_ui/widgets/base.hpp"

namespace settings::panes {

class HotspotQrCode final : public vesk_ui::MovableWidget {
public:
    using PayloadSource = std::function<vesk::Result<vesk::SecretString>()>;

    explicit HotspotQrCode(PayloadSource source);

    vesk_ui::NodeId build_layout(vesk_ui::LayoutTree& tree, vesk_ui::LayoutContext& context,
                                 vesk_ui::WidgetRegistry& registry) override;
    void apply_layout(const vesk_ui::LayoutTree& tree, vesk_ui::NodeId node, vesk_ui::Point parent_offset) override;
    void draw(vesk_ui::Scene& scene, const vesk_ui::Affine& transform, const std::optional<vesk_ui::Rect>& clip,
              vesk_ui::TextRenderer& text, const vesk_ui::Theme& theme) override;
    std::string_view type_name() const override { return "HotspotQrCode"; }
    std::optional<std::string> widget_id() const override { return std::string("network.hotspot.qr_code"); }
    vesk_ui::Rect get_rect() const override { return rect_; }
    std::optional<vesk_ui::AccessibilityNode> accessibility() const override;

private:
    PayloadSource source_;
    vesk_ui::Rect rect_;
    float scale_ = 1.0f;
    // Modules per side of the last encoding, for the layout; 0 when none.
    std::uint64_t width_ = 0;
};

} // namespace settings::panes
