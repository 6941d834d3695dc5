#pragma once

// The small set of builders every pane, the sidebar and the pane factory
// compose their content from, so all sections share the same metrics:
// labels at 13 pt, hints and captions at 12 pt, controls in a 220 px column,
// sections with 12 and 20 px gaps, and one page header above every pane.
// The look's column, cards, rows, status and buttons are in widgets/look.hpp
// (included here).

#include <cstdint>
#include <string_view>
#include <vector>

#include "vesk_ui/geometry.hpp"
#include "vesk_ui/widget.hpp"
#include "widgets/look.hpp"

namespace settings::widgets {

inline constexpr float control_column_width = 220.0f;

// Label at the left edge, a flexible spacer, the control at the right edge.
vesk_ui::WidgetBox labeled_row(std::string_view label, vesk_ui::WidgetBox control);
// The same with the control held in the 220 px control column.
vesk_ui::WidgetBox labeled_row_fixed(std::string_view label, vesk_ui::WidgetBox control);
vesk_ui::WidgetBox fixed_width(vesk_ui::WidgetBox child, float width);
vesk_ui::WidgetBox fixed_width_220(vesk_ui::WidgetBox child);
// A labelled row with a 12 pt secondary hint under it.
vesk_ui::WidgetBox labeled_row_with_hint(std::string_view label, vesk_ui::WidgetBox control, std::string_view hint);
vesk_ui::WidgetBox labeled_row_with_hint_fixed(std::string_view label, vesk_ui::WidgetBox control,
                                               std::string_view hint);
// A read-only row: the value as 13 pt primary text in place of a control.
vesk_ui::WidgetBox value_row(std::string_view label, std::string_view value);
vesk_ui::WidgetBox caption(std::string_view text);
vesk_ui::WidgetBox section(std::vector<vesk_ui::WidgetBox> children);
vesk_ui::WidgetBox page_section(std::vector<vesk_ui::WidgetBox> children);
// A card of the look around free content: the title as the heading above
// the box, the body inside it with the rows' padding.
vesk_ui::WidgetBox card(std::string_view title, vesk_ui::WidgetBox body);
// The same with the title as the box's first row and the control at its
// trailing edge (a power switch), the body as the second row.
vesk_ui::WidgetBox card_with_control(std::string_view title, vesk_ui::WidgetBox control, vesk_ui::WidgetBox body);
vesk_ui::WidgetBox tone_badge(std::string_view text, std::uint8_t tone);
vesk_ui::WidgetBox color_badge(std::string_view text, vesk_ui::Color color);
// A fixed gap of that width, 1 px high.
vesk_ui::WidgetBox horizontal_spacer(float width);
// A fixed gap of that height, no width set.
vesk_ui::WidgetBox vertical_spacer(float height);

// "SETTINGS" (12 pt secondary), the title (24 pt primary) and the subtitle
// (13 pt secondary), 5 px apart.
vesk_ui::WidgetBox page_header(std::string_view title, std::string_view subtitle);

} // namespace settings::widgets
