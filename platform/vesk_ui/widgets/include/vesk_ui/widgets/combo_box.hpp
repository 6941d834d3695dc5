#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "vesk_ui/widgets/control.hpp"
#include "vesk_ui/widgets/popup_list.hpp"

namespace vesk_ui {

class Clipboard;

// What the stock choice controls share (Dropdown, SearchableDropdown): a
// field that shows the chosen option, or a placeholder, beside an arrow,
// and the list of options drawn over the window while open, as wide as its
// longest option needs where the window has room. A click (or Enter, Space,
// Up or Down while focused) opens the list; the pointer highlights a row, a
// click picks it, the wheel scrolls the list and never the page behind it;
// the arrow and page keys move the highlight, Enter picks it; Escape, Tab
// or a click elsewhere closes the list. Typing while focused opens the list
// too; what is typed is the control's own to use.
//
// A control derives as `class Dropdown final : public ComboBox<Dropdown>`
// and names, besides what Control asks for:
//  - `static constexpr bool SizesToEveryOption`: its natural width is its
//    widest option's (else its chosen option's: a long list is not
//    measured at every layout);
//  - `static constexpr double MinListWidth`: the narrowest its open list
//    is, in logical pixels at scale 1;
//  - `std::optional<std::size_t> chosen() const`, the chosen option, and
//    `bool select(std::size_t option)`, which picks as a person would;
//  - `std::size_t row_count() const` and `std::size_t option_at(std::size_t
//    row) const`: the rows of the open list;
//  - `void on_open(std::string typed)` and `void on_close()`;
//  - `bool on_text(const std::string& text, Clock::time_point at)`: text
//    typed while focused; answers whether it took it;
//  - `bool on_list_key(const Event&, Clipboard*)`: a key while the list is
//    open, other than Enter, Escape and Tab;
//  - `bool on_closed_key(const Event&, Clipboard*)`: a key while the list is
//    closed, other than the ones that open it;
//  - `double list_header() const` and `void draw_list_header(Scene&, const
//    Affine&, TextRenderer&, const Theme&, const PopupList&)`: the room
//    above the rows (0 for none) and what is drawn there.
template <typename Derived>
class ComboBox : public Control<Derived> {
public:
    Derived with_placeholder(std::string text) &&
    {
        placeholder_ = std::move(text);
        return std::move(static_cast<Derived&>(*this));
    }

    const std::vector<std::string>& options() const { return options_; }
    const std::string& key() const { return key_; }
    bool is_open() const { return open_; }
    // The option under the highlight of the open list, if any.
    std::optional<std::size_t> highlighted() const;
    // Rows shown at once and the first of them, while open.
    std::size_t first_visible_row() const { return popup_.first(); }
    std::size_t visible_rows() const { return popup_.visible_rows(); }
    void close();
    // Where the open list is drawn.
    std::optional<Rect> list_rect() const;

    // The environment is not kept: the hover outlives an inactive window.
    void set_interaction_environment(const InteractionEnvironment&) override {}
    NodeId build_layout(LayoutTree& tree, LayoutContext& context, WidgetRegistry& registry) override;
    void draw(Scene& scene, const Affine& transform, const std::optional<Rect>& clip, TextRenderer& text,
              const Theme& theme) override;
    void draw_overlay(Scene& scene, const Affine& transform, const std::optional<Rect>& clip, TextRenderer& text,
                      const Theme& theme) override;
    void handle_event(const Event& event, EventContext& context) override;
    void set_focus(bool focused) override;
    bool accepts_text_input() const override { return this->state_.focused; }
    std::optional<Rect> ime_cursor_rect() const override { return list_rect(); }
    // A choice or an option of the open list drawn cut short offers its
    // whole text.
    std::optional<std::pair<Rect, std::string>> tooltip_at(Point point) const override;
    std::optional<AccessibilityNode> accessibility() const override;
    bool perform_action(const AccessibilityAction& action) override;
    std::optional<std::uint8_t> text_input_mode() const override { return std::uint8_t{0}; }
    bool wants_pointer_capture() const override { return open_; }
    // The open list is painted on every frame; the closed field when what
    // it is drawn from changes.
    bool needs_redraw() const override { return open_ || drawn_look_ != look(); }
    void mark_drawn() override { drawn_look_ = look(); }
    // Its size follows its options, which never change, its choice, set
    // before it is laid out, and the scale, a new one of which lays the
    // whole window out.
    bool is_layout_dirty() const override { return this->state_.rect.is_zero(); }

protected:
    ComboBox(std::vector<std::string> options, std::string key, std::string label);

    // Opens the list, with what was typed to open it.
    void open(std::string typed = {});
    // The open list, placed for the current rectangle and window.
    PopupList& popup() const;
    // The chosen option's text, or the placeholder.
    std::string shown() const;

    std::vector<std::string> options_;
    // Where each option first differs from all the others, so a shortened
    // option still reads as itself.
    std::vector<DistinctCut> distinct_at_;
    std::string key_;
    std::string label_;
    std::string placeholder_;
    bool open_ = false;
    mutable PopupList popup_;

private:
    // What the closed field is drawn from.
    using Look = std::tuple<Rect, float, std::optional<std::size_t>, bool, bool, bool, bool>;
    Look look() const;
    Derived& self() { return static_cast<Derived&>(*this); }
    const Derived& self() const { return static_cast<const Derived&>(*this); }
    // The row of the open list that shows the chosen option.
    std::optional<std::size_t> chosen_row() const;
    bool handle_key(const Event& event, EventContext& context);

    // The last drawing cut the chosen text short.
    bool field_cut_ = false;
    // The window, as last drawn: the list stays inside it.
    std::optional<Rect> window_;
    std::optional<Look> drawn_look_;
    // The width the widest option needs in the list (logical pixels), with
    // the scale it was measured at: measured once, when the list first
    // opens at that scale.
    std::optional<std::pair<float, double>> widest_;
};

} // namespace vesk_ui
