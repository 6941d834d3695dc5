#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_ui/local_state.hpp"
#include "vesk_ui/widgets/combo_box.hpp"
#include "vesk_ui/widgets/text_buffer.hpp"

namespace vesk_ui {

// A choice among any number of option texts, found by typing, as every
// ComboBox opens, shows and picks them. What is typed while focused (or
// pasted) filters the open list: options that begin with the query first,
// then those with a word that begins with it, then any that contain it
// (case and "_" against " " ignored). Home and End move the highlight
// while the query is empty; the editing keys of every text field edit the
// query; Space picks while the query is empty and is part of it otherwise.
// The chosen option text goes to its cell and, when bound, to its action.
class SearchableDropdown final : public ComboBox<SearchableDropdown> {
public:
    static constexpr std::string_view TypeName = "SearchableDropdown";
    static constexpr std::string_view DefaultId = "searchable_dropdown";
    static constexpr bool EmptyIdIsDefault = true;
    // With hundreds of options, measuring the widest at every layout would
    // cost a measurement of each.
    static constexpr bool SizesToEveryOption = false;
    // Long options keep most of their text beside a narrow control.
    static constexpr double MinListWidth = 300.0;

    SearchableDropdown(std::vector<std::string> options, std::string key, std::string label);

    // The cell holds the chosen option's text; a text that is no option
    // means none is chosen.
    SearchableDropdown from_state(LocalState<std::string> cell) &&;

    // The index of the chosen option, if any.
    std::optional<std::size_t> selected() const { return chosen(); }
    const std::string& query() const { return query_.text(); }
    // The options the query lets through, as indices in the order shown.
    const std::vector<std::size_t>& matches() const { return matches_; }

    // Picks as a person would; false when not usable or out of range.
    bool select(std::size_t index);
    void open(std::string query = {}) { ComboBox::open(std::move(query)); }

    void sync(SyncContext& context, const FrameInfo& frame) override;

    // What ComboBox asks of its controls.
    std::optional<std::size_t> chosen() const;
    std::size_t row_count() const { return matches_.size(); }
    std::size_t option_at(std::size_t row) const { return matches_[row]; }
    void on_open(std::string query);
    void on_close();
    bool on_text(const std::string& text, Clock::time_point at);
    bool on_list_key(const Event& event, Clipboard* clipboard);
    bool on_closed_key(const Event& event, Clipboard* clipboard);
    double list_header() const;
    // The query line: what was typed, or how to search, and the caret; "No
    // match" under it when nothing matches.
    void draw_list_header(Scene& scene, const Affine& transform, TextRenderer& text, const Theme& theme,
                          const PopupList& list);

private:
    void set_query(std::string query);
    // Ranks the options again for the query as it now stands.
    void requery();

    // The options as the query is compared with them.
    std::vector<std::string> folded_;
    std::optional<LocalState<std::string>> cell_;
    std::string chosen_;
    TextBuffer query_;
    std::vector<std::size_t> matches_;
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
