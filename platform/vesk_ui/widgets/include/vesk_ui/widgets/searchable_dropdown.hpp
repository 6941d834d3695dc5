#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_ui/local_state.hpp"
#include "vesk_ui/widgets/control.hpp"
#include "vesk_ui/widgets/popup_list.hpp"
#include "vesk_ui/widgets/text_buffer.hpp"

namespace vesk_ui {

// A choice among any number of option texts, found by typing. A click (or
// Enter, Space, Up or Down while focused) opens the list; typing while
// focused opens it too, and what is typed filters the list: options that
// begin with the query first, then those with a word that begins with it,
// then any that contain it (case and "_" against " " ignored). The arrow,
// page keys (and Home and End while the query is empty) move the highlight,
// Enter or a click picks, the editing keys of every text field edit the
// query, Escape or a click elsewhere closes the list.
// The chosen option text goes to its cell and, when bound, to its action.
class SearchableDropdown final : public Control<SearchableDropdown> {
public:
    static constexpr std::string_view TypeName = "SearchableDropdown";
    static constexpr std::string_view DefaultId = "searchable_dropdown";
    static constexpr bool EmptyIdIsDefault = true;

    SearchableDropdown(std::vector<std::string> options, std::string key, std::string label);

    // The cell holds the chosen option's text; a text that is no option
    // means none is chosen.
    SearchableDropdown from_state(LocalState<std::string> cell) &&;
    SearchableDropdown with_placeholder(std::string text) &&;

    const std::vector<std::string>& options() const { return options_; }
    const std::string& key() const { return key_; }
    // The index of the chosen option, if any.
    std::optional<std::size_t> selected() const;
    bool is_open() const { return open_; }
    const std::string& query() const { return query_.text(); }
    // The options the query lets through, as indices in the order shown.
    const std::vector<std::size_t>& matches() const { return matches_; }
    // The option under the highlight, if any.
    std::optional<std::size_t> highlighted() const;
    // Rows shown at once and the first of them, while open.
    std::size_t first_visible_row() const { return popup_.first(); }
    std::size_t visible_rows() const { return popup_.visible_rows(); }

    // Picks as a person would; false when not usable or out of range.
    bool select(std::size_t index);
    void open(std::string query = {});
    void close();
    // Where the open list is drawn.
    std::optional<Rect> list_rect() const;

    // The environment is not kept: the hover outlives an inactive window.
    void set_interaction_environment(const InteractionEnvironment&) override {}
    void sync(SyncContext& context, const FrameInfo& frame) override;
    NodeId build_layout(LayoutTree& tree, LayoutContext& context, WidgetRegistry& registry) override;
    void apply_layout(const LayoutTree& tree, NodeId node, Point parent_offset) override;
    void draw(Scene& scene, const Affine& transform, const std::optional<Rect>& clip, TextRenderer& text,
              const Theme& theme) override;
    void handle_event(const Event& event, EventContext& context) override;
    void set_focus(bool focused) override;
    bool accepts_text_input() const override { return state_.focused; }
    std::optional<Rect> ime_cursor_rect() const override { return list_rect(); }
    // A choice or an option of the open list drawn cut short offers its
    // whole text.
    std::optional<std::pair<Rect, std::string>> tooltip_at(Point point) const override;
    std::optional<AccessibilityNode> accessibility() const override;
    bool perform_action(const AccessibilityAction& action) override;
    std::optional<std::uint8_t> text_input_mode() const override { return std::uint8_t{0}; }
    bool wants_pointer_capture() const override { return open_; }
    bool needs_redraw() const override { return redraw_; }
    void mark_drawn() override { redraw_ = false; }
    bool is_layout_dirty() const override { return state_.rect.is_zero(); }
    void draw_overlay(Scene& scene, const Affine& transform, const std::optional<Rect>& clip, TextRenderer& text,
                      const Theme& theme) override;

private:
    std::string shown() const;
    void set_query(std::string query);
    // Ranks the options again for the query as it now stands.
    void requery();
    bool handle_open_key(const Event& event, Clipboard* clipboard);
    PopupList& popup() const;

    std::vector<std::string> options_;
    // The options as the query is compared with them.
    std::vector<std::string> folded_;
    // Where each option first differs from all the others, so a shortened
    // option still reads as itself.
    std::vector<DistinctCut> distinct_at_;
    std::string key_;
    std::string label_;
    std::string placeholder_;
    std::optional<LocalState<std::string>> cell_;
    std::string chosen_;
    TextBuffer query_;
    std::vector<std::size_t> matches_;
    bool open_ = false;
    bool redraw_ = true;
    mutable PopupList popup_;
    // The last drawing cut the chosen text short.
    bool field_cut_ = false;
    std::optional<Rect> window_;
};

// The query's form for comparison: ASCII letters lower-cased, "_" read as a
// space, blanks at both ends dropped.
std::string fold_for_search(std::string_view text);

// The indices of `folded` options that hold `folded_query`, best first:
// those that begin with it, then those with a word that begins with it,
// then the rest; list order within each group. An empty query lets every
// option through in list order.
std::vector<std::size_t> rank_matches(const std::vector<std::string>& folded, std::string_view folded_query);

} // namespace vesk_ui
