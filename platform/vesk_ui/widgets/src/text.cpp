/*
 * Shows a text either on one line, cut with an ellipsis, or wrapped to its box. build_layout
 * stores the scales and the style that the leaf's measure callback then reads, apply_layout stores
 * the box, and draw fits the text into it with the theme it is given. draw also records whether
 * the text was cut, which tooltip reads afterwards. The redraw and layout checks compare the
 * current look with those kept by mark_drawn and build_layout.
 */
#include "vesk_ui/widgets/text.hpp"

#include <algorithm>

#include "support.hpp"

namespace vesk_ui {

Text::Text(std::string value) : text(std::move(value)) {}

Text Text::with_id(std::string id) &&
{
    id_ = std::move(id);
    return std::move(*this);
}

void Text::set_text(std::string value)
{
    // Setting an equal text leaves the mark alone and so asks for no redraw; a real change stays
    // marked until mark_drawn.
    if (value == text)
        return;
    text = std::move(value);
    content_mark_ = true;
}

namespace {

// Line breaks read as spaces on one line.
std::string one_line_of(std::string text)
{
    std::ranges::replace(text, '\n', ' ');
    return text;
}

} // namespace

TextStyle Text::style_for(const Theme& theme) const
{
    TextStyle style = support::text_style(theme, size, scale_, treatment == TextTreatment::Secondary);
    style.weight = weight;
    if (treatment == TextTreatment::Error)
        style.color = theme.colors.danger;
    if (color)
        style.color = *color;
    return style;
}

NodeId Text::build_layout(LayoutTree& tree, LayoutContext& context, WidgetRegistry& registry)
{
    scale_ = context.scale;
    text_scale_ = context.text_scale;
    // Assigned in place, so the kept text reuses its room.
    laid_out_look_ = look();
    layout_style_ = style_for(support::layout_theme(text_scale_));
    // The tree measures its leaves only while it is computed, right after
    // it is built, while the text is as it was laid out: the measure reads
    // the text here instead of keeping a copy, and two pointers are kept
    // without allocating.
    NodeId node = tree.new_leaf_with_measure(
        LayoutStyle{}, [this, renderer = context.text](std::optional<float> width, std::optional<float>) {
            return measure_laid_out(renderer, width);
        });
    registry.register_widget(node, *this);
    return node;
}

Size Text::measure_laid_out(const TextRenderer* renderer, std::optional<float> width) const
{
    if (single_line) {
        Size size = text.find('\n') == std::string::npos
                        ? support::measure_text(renderer, text, layout_style_)
                        : support::measure_text(renderer, one_line_of(text), layout_style_);
        // Only the width is capped: the height stays as measured, and draw cuts what does not fit.
        if (width)
            size.width = std::min(size.width, static_cast<double>(*width));
        return size;
    }
    if (!wrap || !width)
        return support::measure_text(renderer, text, layout_style_);
    // Wrapped text reports the width it was offered at most, so a long line
    // wraps instead of widening its parent.
    TextStyle wrapped = layout_style_;
    // draw allows the same half unit over the box width, so a line that just fits meets the same
    // limit in both.
    wrapped.max_width = *width + 0.5;
    Size size = support::measure_text(renderer, text, wrapped);
    // The height is the tallest of the text and these others at the same width, so swapping one in
    // needs no more room.
    for (const auto& other : keeps_room_for)
        size.height = std::max(size.height, support::measure_text(renderer, other, wrapped).height);
    size.width = std::min(size.width, static_cast<double>(*width));
    return size;
}

// No renderer is passed, so this is the estimate from the character count: ten characters at a
// final size of 10 come out 60 wide.
Size Text::measure(Size available) const
{
    TextStyle style = style_for(support::layout_theme(text_scale_));
    if (wrap && available.width > 0.0)
        style.max_width = available.width;
    return support::measure_text(nullptr, text, style);
}

void Text::apply_layout(const LayoutTree& tree, NodeId node, Point parent_offset)
{
    Rect next = tree.rect_at(node, parent_offset);
    if (next != rect_)
        box_mark_ = true;
    rect_ = next;
}

void Text::draw(Scene& scene, const Affine& transform, const std::optional<Rect>&, TextRenderer& renderer,
                const Theme& theme)
{
    cut_ = false;
    if (text.empty())
        return;
    TextStyle style = style_for(theme);
    if (single_line) {
        std::string shown = fitted(renderer, style);
        // A text that fits but itself ends in an ellipsis does not count as cut. The comparison
        // takes the one-line form because that is what fitted returns.
        cut_ = shown.ends_with("\u2026") && shown != one_line_of(text);
        renderer.draw_text(scene, transform, shown, style, Point{rect_.left, rect_.top});
        return;
    }
    if (wrap && rect_.width() > 0.0)
        style.max_width = rect_.width() + 0.5;
    // Centring needs a width to centre in, so it applies only to wrapped text whose box has one.
    if (centered && style.max_width)
        style.align = TextAlign::Center;
    double x = rect_.left;
    if (align_end) {
        Size s = renderer.measure(text, style);
        x = rect_.right - s.width;
    }
    renderer.draw_text(scene, transform, text, style, Point{x, rect_.top});
}

std::string Text::fitted(const TextRenderer& renderer, const TextStyle& style) const
{
    const std::string text = one_line_of(this->text);
    const double room = rect_.width() + 0.5;
    if (rect_.width() <= 0.0 || renderer.measure(text, style).width <= room)
        return text;
    // The longest run of whole characters that fits with the ellipsis.
    std::vector<std::size_t> ends;
    // Collects the byte offset just past each character: an "a" followed by a two-byte letter
    // gives 1 and 3, so no cut splits a character.
    for (std::size_t i = 1; i <= text.size(); ++i)
        if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            ends.push_back(i);
    std::size_t low = 0;
    std::size_t high = ends.size();
    // The count that fits lies between low and high. mid rounds up so that setting low to it makes
    // progress: with 0 and 1 left, it tries 1.
    while (low < high) {
        const std::size_t mid = (low + high + 1) / 2;
        if (renderer.measure(text.substr(0, ends[mid - 1]) + "\u2026", style).width <= room)
            low = mid;
        else
            high = mid - 1;
    }
    // When no character fits, the ellipsis is returned alone, even if it is wider than the room.
    return (low == 0 ? std::string() : text.substr(0, ends[low - 1])) + "\u2026";
}

std::optional<AccessibilityNode> Text::accessibility() const
{
    AccessibilityNode node = accessible_name ? AccessibilityNode{}.with_label(*accessible_name).with_value(text)
                                             : AccessibilityNode{}.with_label(text);
    if (id_)
        node = std::move(node).with_id(*id_);
    if (detail)
        node = std::move(node).with_description(*detail);
    node.role = size >= 20.0 ? role::Heading : role::Label;
    return node;
}

std::optional<std::string> Text::tooltip() const
{
    if (!cut_)
        return detail;
    return detail ? text + "\n" + *detail : text;
}

bool Text::needs_redraw() const { return content_mark_ || box_mark_ || look() != drawn_look_; }

void Text::mark_drawn()
{
    content_mark_ = false;
    box_mark_ = false;
    drawn_look_ = look();
}

// A zero rectangle counts as not yet laid out.
bool Text::is_layout_dirty() const { return rect_.is_zero() || look() != laid_out_look_; }

} // namespace vesk_ui
