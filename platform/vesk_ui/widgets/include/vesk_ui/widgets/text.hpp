#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "vesk_ui/widgets/base.hpp"

namespace vesk_ui {

// The text treatments of the theme: primary (labels, values, titles),
// secondary (hints, captions, the quieter lines of a header) and error (a
// failure told in the theme's danger colour).
enum class TextTreatment : std::uint8_t { Primary, Secondary, Error };

// A run of text, wrapped at its width.
class Text final : public MovableWidget {
public:
    // Text::new.
    explicit Text(std::string text);

    std::string text;
    // Points, at user-interface scale 1.
    double size = 13.0;
    FontWeight weight = FontWeight::Regular;
    // An explicit colour; none takes the treatment's colour of the theme.
    std::optional<Color> color;
    TextTreatment treatment = TextTreatment::Primary;
    // The further option of value rows: the run sits at the end (right) of
    // its box instead of the start.
    bool align_end = false;
    // Each line centred in the box (empty states).
    bool centered = false;
    bool wrap = true;
    // One line whatever its length: cut at its width with an ellipsis,
    // never mid-glyph (a status line that must not grow). The whole text
    // stays its accessible label.
    bool single_line = false;
    // Other texts the box may show in turn (the wordings of one line as a
    // state changes): it is as tall as the tallest of them and this one at
    // its width, so a change of wording never moves what is under it.
    std::vector<std::string> keeps_room_for;
    // What assistive technology names the run, where the run is the value of
    // something named elsewhere (a row's title): the text is then its value.
    std::optional<std::string> accessible_name;
    // What the run stands for further, where it shows a name and the thing
    // named has an identifier too (a printer's queue name, "so.vesk.Mail"
    // behind "Mail"): its tooltip, and its description for assistive
    // technology.
    std::optional<std::string> detail;

    Text with_id(std::string id) &&;
    void set_text(std::string value);

    std::optional<std::string> widget_id() const override { return id_; }
    NodeId build_layout(LayoutTree& tree, LayoutContext& context, WidgetRegistry& registry) override;
    Size measure(Size available) const override;
    void apply_layout(const LayoutTree& tree, NodeId node, Point parent_offset) override;
    void draw(Scene& scene, const Affine& transform, const std::optional<Rect>& clip, TextRenderer& renderer,
              const Theme& theme) override;
    std::string_view type_name() const override { return "Text"; }
    Rect get_rect() const override { return rect_; }
    std::optional<AccessibilityNode> accessibility() const override;
    // A line drawn cut short offers its whole text; the detail follows it.
    std::optional<std::string> tooltip() const override;
    bool needs_redraw() const override;
    void mark_drawn() override;
    bool is_layout_dirty() const override;

private:
    TextStyle style_for(const Theme& theme) const;
    // The size the layout asks for, in the style it was laid out in.
    Size measure_laid_out(const TextRenderer* renderer, std::optional<float> width) const;
    // The text as one line drawn in the box: cut with an ellipsis when long.
    std::string fitted(const TextRenderer& renderer, const TextStyle& style) const;
    // Everything that changes the look, so that a change of a plain field
    // between frames is noticed without a setter. Compared field by field:
    // formatting it as text for every comparison was a good part of a
    // frame's cost.
    using Look = std::tuple<std::string, double, FontWeight, std::optional<Color>, TextTreatment, bool, bool, bool,
                            bool, std::vector<std::string>>;
    auto look() const
    {
        return std::tie(text, size, weight, color, treatment, align_end, centered, wrap, single_line, keeps_room_for);
    }

    std::optional<std::string> id_;
    Rect rect_;
    float scale_ = 1.0f;
    float text_scale_ = 1.0f;
    // The two redraw marks: the content changed, the box moved.
    bool content_mark_ = true;
    bool box_mark_ = true;
    // The look last drawn and last laid out; a text never drawn or laid out
    // is marked so by its marks and its empty box.
    Look drawn_look_;
    Look laid_out_look_;
    TextStyle layout_style_;
    // The last drawing cut the line short.
    bool cut_ = false;
};

} // namespace vesk_ui
