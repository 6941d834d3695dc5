#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_ui/local_state.hpp"
#include "vesk_ui/widgets/combo_box.hpp"

namespace vesk_ui {

// A choice among a few option texts (at most 256: the cell holds one byte;
// SearchableDropdown takes any number), as every ComboBox opens, shows and
// picks them. Typing finds an option by how it begins: the list opens with
// the first option that begins with what was typed highlighted (typing on
// within a second adds to it; the same letter again goes on to the next
// option that begins with it), and Enter picks it. The chosen index goes
// to its cell and the option text, when bound, to its action.
class Dropdown final : public ComboBox<Dropdown> {
public:
    static constexpr std::string_view TypeName = "Dropdown";
    static constexpr std::string_view DefaultId = "dropdown";
    static constexpr bool EmptyIdIsDefault = true;
    static constexpr bool SizesToEveryOption = true;
    static constexpr double MinListWidth = 0.0;
    // How long after a key the next one still adds to what is typed.
    static constexpr std::chrono::milliseconds TypeAheadPause{1000};

    // Dropdown::new: the options, the control's key and its label.
    Dropdown(std::vector<std::string> options, std::string key, std::string label);

    Dropdown from_state(LocalState<std::uint8_t> cell) &&;
    Dropdown with_selected(std::uint8_t index) &&;

    // The chosen index; one past the options (or more) means none.
    std::uint8_t selected() const { return selected_; }
    // Picks as a person would; false when not usable or out of range.
    bool select(std::size_t index);
    void open() { ComboBox::open(); }

    void sync(SyncContext& context, const FrameInfo& frame) override;

    // What ComboBox asks of its controls.
    std::optional<std::size_t> chosen() const;
    std::size_t row_count() const { return options_.size(); }
    std::size_t option_at(std::size_t row) const { return row; }
    void on_open(std::string typed);
    void on_close() { typed_.clear(); }
    bool on_text(const std::string& text, Clock::time_point at);
    bool on_list_key(const Event& event, Clipboard* clipboard);
    bool on_closed_key(const Event&, Clipboard*) { return false; }
    double list_header() const { return 0.0; }
    void draw_list_header(Scene&, const Affine&, TextRenderer&, const Theme&, const PopupList&) {}

private:
    // Moves the highlight to the option what was typed names.
    void seek_typed();

    // The options as typing is compared with them.
    std::vector<std::string> folded_;
    std::optional<LocalState<std::uint8_t>> cell_;
    std::uint8_t selected_ = 0;
    // What was typed to find an option, and when its last key came.
    std::string typed_;
    std::optional<Clock::time_point> typed_at_;
};

// The option `typed` (folded as `fold_for_search` does, blanks kept) names
// among the `folded` options, looking from the one after `from`: the next
// that begins with the letter when `typed` is one letter, once or again and
// again, else the first from `from` on that begins with `typed`, round the
// end of the list. None when no option begins with it.
std::optional<std::size_t> type_ahead_match(const std::vector<std::string>& folded, std::string_view typed,
                                            std::optional<std::size_t> from);

} // namespace vesk_ui
