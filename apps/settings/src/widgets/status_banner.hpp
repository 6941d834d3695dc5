#pragma once

// The line that tells the operation in progress and how it ended: an opaque
// tinted box with a mark for its tone and one plain sentence, wrapped onto
// as many lines as it needs, never cut, and optionally a button that closes
// it. Errors take the theme's danger colour, text included.

#include <optional>
#include <string>

#include "vesk_ui/widgets/button.hpp"
#include "widgets/composite.hpp"

namespace settings::widgets {

enum class StatusTone : std::uint8_t { Info, Progress, Success, Error };

class StatusBanner final : public Composite {
public:
    StatusBanner(std::string text, StatusTone tone);
    // With a flat "Close" button of this id at its trailing edge.
    StatusBanner(std::string text, StatusTone tone, std::string close_id);
    // Empty text: the banner's place, kept and blank, so nothing under it
    // moves when a sentence comes.
    bool blank() const { return blank_; }

    StatusTone tone() const { return tone_; }
    // One line of the message strip's height: the sentence is cut with an
    // ellipsis where it is longer, and offers its whole text as its
    // tooltip and accessible label.
    void show_on_one_line();
    bool on_one_line() const { return one_line_; }

    vesk_ui::NodeId build_layout(vesk_ui::LayoutTree& tree, vesk_ui::LayoutContext& context,
                                 vesk_ui::WidgetRegistry& registry) override;
    void apply_layout(const vesk_ui::LayoutTree& tree, vesk_ui::NodeId node, vesk_ui::Point parent_offset) override;
    void draw(vesk_ui::Scene& scene, const vesk_ui::Affine& transform, const std::optional<vesk_ui::Rect>& clip,
              vesk_ui::TextRenderer& text, const vesk_ui::Theme& theme) override;
    std::string_view type_name() const override { return "StatusBanner"; }
    const std::string& text() const { return text_; }
    // The close button; none when the banner has none.
    vesk_ui::Button* close_button() { return close_; }

private:
    StatusTone tone_;
    vesk_ui::Button* close_ = nullptr;
    bool blank_ = false;
    bool one_line_ = false;
    std::string text_;
    vesk_ui::Rect mark_;
};

// A message where a list would be: a large quiet icon over a centred
// sentence saying what would appear and how to get it, and optionally the
// control that gets it.
class EmptyState final : public Composite {
public:
    EmptyState(std::uint8_t icon, std::string text, vesk_ui::WidgetBox action);

    vesk_ui::NodeId build_layout(vesk_ui::LayoutTree& tree, vesk_ui::LayoutContext& context,
                                 vesk_ui::WidgetRegistry& registry) override;
    void apply_layout(const vesk_ui::LayoutTree& tree, vesk_ui::NodeId node, vesk_ui::Point parent_offset) override;
    void draw(vesk_ui::Scene& scene, const vesk_ui::Affine& transform, const std::optional<vesk_ui::Rect>& clip,
              vesk_ui::TextRenderer& text, const vesk_ui::Theme& theme) override;
    std::string_view type_name() const override { return "EmptyState"; }

private:
    std::uint8_t icon_;
    vesk_ui::Rect icon_rect_;
};

} // namespace settings::widgets
