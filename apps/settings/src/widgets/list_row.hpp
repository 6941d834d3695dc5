#pragma once

// A row of a boxed list: a leading icon where the item is a thing, the
// title over an optional quieter subtitle, one trailing control, an
// optional chevron, and details under it indented to the title. Tall enough
// for a finger or a careless pointer whatever it holds.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "widgets/composite.hpp"

namespace settings::widgets {

class ListRow final : public Composite {
public:
    explicit ListRow(std::string title);

    // `keeps_room_for`: the other wordings the subtitle takes as the row's
    // state changes; the row is as tall as the tallest, so a change of
    // state moves no row below it.
    ListRow with_subtitle(std::string subtitle, std::vector<std::string> keeps_room_for = {}) &&;
    // The identifier behind the name the title shows: the title's tooltip
    // and accessible description.
    ListRow with_title_detail(std::string detail) &&;
    // A line icon code of the toolkit (vesk_ui::icon::Headset, ...).
    ListRow with_icon(std::uint8_t code) &&;
    ListRow with_trailing(vesk_ui::WidgetBox control) &&;
    // vesk_ui::icon::ChevronRight for a row that opens a page,
    // ChevronDown / ChevronUp for one that opens details in place.
    ListRow with_chevron(std::uint8_t code) &&;
    ListRow with_details(std::vector<vesk_ui::WidgetBox> details) &&;
    ListRow with_id(std::string id) &&;

    const std::optional<std::uint8_t>& icon() const { return icon_; }
    // Where the parts were placed at the last layout.
    vesk_ui::Rect head_rect() const { return head_; }
    vesk_ui::Rect icon_rect() const { return icon_rect_; }
    vesk_ui::Rect title_rect() const;
    vesk_ui::Rect details_rect() const;

    vesk_ui::NodeId build_layout(vesk_ui::LayoutTree& tree, vesk_ui::LayoutContext& context,
                                 vesk_ui::WidgetRegistry& registry) override;
    void apply_layout(const vesk_ui::LayoutTree& tree, vesk_ui::NodeId node, vesk_ui::Point parent_offset) override;
    void draw(vesk_ui::Scene& scene, const vesk_ui::Affine& transform, const std::optional<vesk_ui::Rect>& clip,
              vesk_ui::TextRenderer& text, const vesk_ui::Theme& theme) override;
    // In reading order, whichever order the parts were given in: keyboard
    // focus walks the trailing control before the details.
    std::vector<const vesk_ui::Widget*> children() const override;
    std::vector<vesk_ui::Widget*> children_mut() override;
    bool for_each_child_mut(MutVisitor visitor) override;
    std::string_view type_name() const override { return "ListRow"; }
    std::optional<std::string> widget_id() const override { return id_; }

private:
    // The parts in reading order, an absent one empty.
    std::array<std::optional<std::size_t>, 4> reading_order() const;

    std::optional<std::string> id_;
    std::optional<std::uint8_t> icon_;
    std::optional<std::uint8_t> chevron_;
    std::size_t title_ = 0;
    std::optional<std::size_t> subtitle_;
    std::optional<std::size_t> trailing_;
    std::optional<std::size_t> details_;
    vesk_ui::Rect head_;
    vesk_ui::Rect icon_rect_;
    vesk_ui::Rect chevron_rect_;
};

} // namespace settings::widgets
