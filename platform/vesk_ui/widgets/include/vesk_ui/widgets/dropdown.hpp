#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "vesk_ui/local_state.hpp"
#include "vesk_ui/widgets/control.hpp"
#include "vesk_ui/widgets/popup_list.hpp"

namespace vesk_ui {

// A choice among a few option texts (at most 256: the cell holds one byte;
// SearchableDropdown takes any number). A click (or Enter, Space, Down
// while focused) opens the option list, drawn over the other widgets where
// the window has room for it and scrolled with the wheel when it does not;
// a click on an option, or the arrow, page, Home and End keys and Enter,
// picks one; Escape or a click elsewhere closes the list. The chosen index goes to its cell and the
// option text, when bound, to its action.
class Dropdown final : public Control<Dropdown> {
public:
    static constexpr std::string_view TypeName = "Dropdown";
    static constexpr std::string_view DefaultId = "dropdown";
    static constexpr bool EmptyIdIsDefault = true;

    // Dropdown::new: the options, the control's key and its label.
    Dropdown(std::vector<std::string> options, std::string key, std::string label);

    Dropdown from_state(LocalState<std::uint8_t> cell) &&;
    Dropdown with_placeholder(std::string text) &&;
    Dropdown with_selected(std::uint8_t index) &&;

    // The chosen index; one past the options (or more) means none.
    std::uint8_t selected() const { return selected_; }
    const std::vector<std::string>& options() const { return options_; }
    const std::string& key() const { return key_; }
    bool is_open() const { return open_; }
    // Picks as a person would; false when not usable or out of range.
    bool select(std::size_t index);
    void open();
    void close();
    // Where the open list is drawn.
    std::optional<Rect> list_rect() const;

    // The environment is not kept: the hover outlives an inactive window.
    void set_interaction_environment(const InteractionEnvironment&) override {}
    void sync(SyncContext& context, const FrameInfo& frame) override;
    NodeId build_layout(LayoutTree& tree, LayoutContext& context, WidgetRegistry& registry) override;
    void draw(Scene& scene, const Affine& transform, const std::optional<Rect>& clip, TextRenderer& text,
              const Theme& theme) override;
    void handle_event(const Event& event, EventContext& context) override;
    void set_focus(bool focused) override;
    std::optional<Rect> ime_cursor_rect() const override { return list_rect(); }
    // A choice or an option of the open list drawn cut short offers its
    // whole text.
    std::optional<std::pair<Rect, std::string>> tooltip_at(Point point) const override;
    std::optional<AccessibilityNode> accessibility() const override;
    bool perform_action(const AccessibilityAction& action) override;
    std::optional<std::uint8_t> text_input_mode() const override { return std::uint8_t{0}; }
    bool wants_pointer_capture() const override { return open_; }
    void draw_overlay(Scene& scene, const Affine& transform, const std::optional<Rect>& clip, TextRenderer& text,
                      const Theme& theme) override;
    bool needs_redraw() const override;
    void mark_drawn() override;
    // Its size follows its options, which never change, and the scale, a
    // new one of which lays the whole window out.
    bool is_layout_dirty() const override { return state_.rect.is_zero(); }

private:
    // What its closed picture is drawn from: painted again only when that
    // changes. The open list is painted on every frame.
    using Look = std::tuple<Rect, float, std::uint8_t, bool, bool, bool, bool>;
    Look look() const;

    std::string shown() const;
    // The open list, placed for the current rectangle and window.
    PopupList& popup() const;

    std::vector<std::string> options_;
    // Where each option first differs from all the others.
    std::vector<DistinctCut> distinct_at_;
    std::string key_;
    std::string label_;
    std::string placeholder_;
    std::optional<LocalState<std::uint8_t>> cell_;
    std::uint8_t selected_ = 0;
    bool open_ = false;
    mutable PopupList popup_;
    // The last drawing cut the chosen text short.
    bool field_cut_ = false;
    // The window, as last drawn: the list stays inside it.
    std::optional<Rect> window_;
    std::optional<Look> drawn_look_;
};

} // namespace vesk_ui
