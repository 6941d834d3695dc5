/*
 * Composes the panes' recurring pieces, such as labelled rows, hints, cards, badges, gaps and the
 * page header, out of toolkit widgets. The builders are stateless and layer on one another: the
 * row variants end in `labeled_row`, the two cards in `list_card`, and the plain texts in the
 * local `text` helper. Widgets passed in are moved into the result, so a caller gives up its box
 * and gets back one that owns the whole piece. Sizes and gaps are set here, so a change to one
 * reaches the callers of that builder.
 */
#include "widgets/builders.hpp"

#include <optional>
#include <string>
#include <utility>

#include "vesk_ui/widgets/badge.hpp"
#include "vesk_ui/widgets/container.hpp"
#include "vesk_ui/widgets/row_column.hpp"
#include "vesk_ui/widgets/section.hpp"
#include "vesk_ui/widgets/spacer.hpp"
#include "vesk_ui/widgets/text.hpp"

namespace settings::widgets {

namespace {

vesk_ui::WidgetBox text(std::string_view content, double size, vesk_ui::TextTreatment treatment)
{
    // The content is copied into a string of the widget's own, so the caller's view need not
    // outlive the call.
    vesk_ui::Text widget{std::string(content)};
    widget.size = size;
    widget.treatment = treatment;
    return vesk_ui::boxed(std::move(widget));
}

// The column of the page header and of a row with a hint: children take the
// full width and the column fills its parent.
vesk_ui::Column two_option_column()
{
    vesk_ui::Column column;
    column.stretch_children = true;
    column.fill_width = true;
    return column;
}

} // namespace

vesk_ui::WidgetBox labeled_row(std::string_view label, vesk_ui::WidgetBox control)
{
    vesk_ui::Row row;
    row.push(text(label, 13.0, vesk_ui::TextTreatment::Primary));
    // The flexible spacer takes up the free width between the two, which is what pushes the
    // control to the right edge.
    row.push(vesk_ui::boxed(vesk_ui::Spacer{}));
    row.push(std::move(control));
    return vesk_ui::boxed(std::move(row));
}

vesk_ui::WidgetBox labeled_row_fixed(std::string_view label, vesk_ui::WidgetBox control)
{
    // Only the control is wrapped in the fixed column. The label keeps its natural width, so
    // controls of stacked rows line up whatever their labels' lengths.
    return labeled_row(label, fixed_width_220(std::move(control)));
}

vesk_ui::WidgetBox fixed_width(vesk_ui::WidgetBox child, float width)
{
    // The width is put on a container around the child, so this works for widgets that have no
    // width setting of their own.
    auto box = vesk_ui::Container::with_child(std::move(child));
    box.width = width;
    return vesk_ui::boxed(std::move(box));
}

vesk_ui::WidgetBox fixed_width_220(vesk_ui::WidgetBox child) { return fixed_width(std::move(child), control_column_width); }

vesk_ui::WidgetBox labeled_row_with_hint(std::string_view label, vesk_ui::WidgetBox control, std::string_view hint)
{
    // The column fills the width and stretches its children; without that the inner row would have
    // no spare room for its spacer to push the control across.
    auto column = two_option_column();
    column.push(labeled_row(label, std::move(control)));
    column.push(text(hint, 12.0, vesk_ui::TextTreatment::Secondary));
    return vesk_ui::boxed(std::move(column));
}

vesk_ui::WidgetBox labeled_row_with_hint_fixed(std::string_view label, vesk_ui::WidgetBox control,
                                               std::string_view hint)
{
    return labeled_row_with_hint(label, fixed_width_220(std::move(control)), hint);
}

vesk_ui::WidgetBox value_row(std::string_view label, std::string_view value)
{
    vesk_ui::Text shown{std::string(value)};
    shown.size = 13.0;
    shown.treatment = vesk_ui::TextTreatment::Primary;
    // Aligned to the end, so a value's text finishes at the edge where a control would sit in the
    // neighbouring rows.
    shown.align_end = true;
    return labeled_row(label, vesk_ui::boxed(std::move(shown)));
}

vesk_ui::WidgetBox caption(std::string_view content)
{
    return text(content, 12.0, vesk_ui::TextTreatment::Secondary);
}

vesk_ui::WidgetBox section(std::vector<vesk_ui::WidgetBox> children)
{
    // The tighter of the two section gaps, 12 against the 20 of `page_section`; apart from that
    // number the two are built alike.
    return vesk_ui::boxed(vesk_ui::Section::with_gap(std::move(children), 12.0f));
}

vesk_ui::WidgetBox page_section(std::vector<vesk_ui::WidgetBox> children)
{
    return vesk_ui::boxed(vesk_ui::Section::with_gap(std::move(children), 20.0f));
}

vesk_ui::WidgetBox card(std::string_view title, vesk_ui::WidgetBox body)
{
    std::vector<vesk_ui::WidgetBox> rows;
    // The body becomes the single row of the box, so the card draws no separator. `card_content`
    // supplies the padding that a bare widget would lack.
    rows.push_back(card_content(std::move(body)));
    return list_card(title, std::move(rows));
}

vesk_ui::WidgetBox card_with_control(std::string_view title, vesk_ui::WidgetBox control, vesk_ui::WidgetBox body)
{
    std::vector<vesk_ui::WidgetBox> rows;
    // The title goes into the box as a row, and `list_card` is therefore called without a heading;
    // passing the title there too would show it twice.
    rows.push_back(vesk_ui::boxed(list_row(title).with_trailing(std::move(control))));
    rows.push_back(card_content(std::move(body)));
    return list_card(std::move(rows));
}

vesk_ui::WidgetBox tone_badge(std::string_view content, std::uint8_t tone)
{
    return vesk_ui::boxed(vesk_ui::Badge::with_tone(content, tone));
}

vesk_ui::WidgetBox color_badge(std::string_view content, vesk_ui::Color color)
{
    return vesk_ui::boxed(vesk_ui::Badge::with_color(content, color));
}

// Fixed gaps are the toolkit's fixed spacers: an empty Container is a leaf
// that never reports itself settled, so a page built of them would be laid
// out and repainted on every frame.
vesk_ui::WidgetBox horizontal_spacer(float width) { return vesk_ui::boxed(vesk_ui::Spacer::fixed(width, 1.0f)); }

vesk_ui::WidgetBox vertical_spacer(float height)
{
    // No width is given, so the gap leaves the width of its column to the other children.
    return vesk_ui::boxed(vesk_ui::Spacer::fixed(std::nullopt, height));
}

vesk_ui::WidgetBox page_header(std::string_view title, std::string_view subtitle)
{
    auto column = two_option_column();
    column.push(text("SETTINGS", 12.0, vesk_ui::TextTreatment::Secondary));
    // The gaps are children of the column like the texts, so the order of the pushes is the order
    // down the page: 12 pt line, gap of 5, 24 pt title, gap of 5, 13 pt subtitle.
    column.push(vertical_spacer(5.0f));
    column.push(text(title, 24.0, vesk_ui::TextTreatment::Primary));
    column.push(vertical_spacer(5.0f));
    column.push(text(subtitle, 13.0, vesk_ui::TextTreatment::Secondary));
    return vesk_ui::boxed(std::move(column));
}

} // namespace settings::widgets
