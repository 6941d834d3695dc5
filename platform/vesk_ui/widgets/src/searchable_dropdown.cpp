/*
 * Adds a query line to the combo box popup and filters and ranks the options as the user types.
 * Option texts are folded once at construction, and each change of the query is folded the same
 * way and compared with them, giving matches_, a list of option indices with the best first. Typed
 * text, edit keys and set_query() all end in requery(), which rebuilds that list and resets the
 * highlight. Typing or pasting on the closed control opens it with that text, and closing drops
 * both query and matches. A pick goes through select(), which publishes to the bound cell and
 * queues the change.
 */
#include "vesk_ui/widgets/searchable_dropdown.hpp"

#include <algorithm>
#include <cctype>

#include "support.hpp"
#include "vesk_ui/widgets/text_editing.hpp"

namespace vesk_ui {

namespace {

constexpr double SearchPaddingX = 10.0;
// The query line above the rows.
constexpr double SearchQueryHeight = 32.0;

// Looks only at the byte before the position, so at must not exceed the text's size. In "dark
// blue" position 5 follows a space and starts a word, while position 6 follows "b" and does not.
bool is_word_start(std::string_view text, std::size_t at)
{
    if (at == 0)
        return true;
    // The cast matters twice: std::isalnum is undefined for negative values other than EOF, and a
    // signed char would never compare as 0x80 or more.
    const auto before = static_cast<unsigned char>(text[at - 1]);
    // Letters and digits continue a word; UTF-8 continuation and lead bytes
    // are parts of letters too.
    return !(std::isalnum(before) || before >= 0x80);
}

// True for empty text as well, so empty input does not open the closed control either.
bool blank(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n'; });
}

} // namespace

// Lower-cases ASCII letters, turns underscores into spaces and trims the ends, so " Dark_Mode"
// becomes "dark mode". Other bytes pass unchanged, which keeps UTF-8 intact but leaves letters
// outside ASCII case-sensitive. Options and query must both go through here, or they would not
// match.
std::string fold_for_search(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '_')
            c = ' ';
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        out.push_back(c);
    }
    // Trimming comes after the replacement, so outer underscores go too, and a query of just "_"
    // folds to nothing and matches every option.
    const auto first = out.find_first_not_of(" \t\n");
    if (first == std::string::npos)
        return {};
    const auto last = out.find_last_not_of(" \t\n");
    return out.substr(first, last - first + 1);
}

// Sorts matches into three groups: at the start of the option, at the start of a word, and inside
// a word. Each group keeps the order of the options. For the query "re", the options "score",
// "dark red" and "red" come back as indices 2, 1, 0.
std::vector<std::size_t> rank_matches(const std::vector<std::string>& folded, std::string_view folded_query)
{
    std::vector<std::size_t> groups[3];
    for (std::size_t i = 0; i < folded.size(); ++i) {
        const std::string& option = folded[i];
        if (folded_query.empty()) {
            groups[0].push_back(i);
            continue;
        }
        std::optional<int> best;
        // The first hit is not always the best: in "score red" the query "re" hits inside a word
        // at 3 and at a word start at 6. Moving on by one byte also finds overlapping hits.
        for (auto at = option.find(folded_query); at != std::string::npos; at = option.find(folded_query, at + 1)) {
            const int rank = at == 0 ? 0 : is_word_start(option, at) ? 1 : 2;
            if (!best || rank < *best)
                best = rank;
            // Rank 0 is possible only at position 0, the first place looked at, so no later hit
            // can beat a rank of 1.
            if (rank < 2)
                break;
        }
        if (best)
            groups[*best].push_back(i);
    }
    std::vector<std::size_t> out = std::move(groups[0]);
    out.insert(out.end(), groups[1].begin(), groups[1].end());
    out.insert(out.end(), groups[2].begin(), groups[2].end());
    return out;
}

SearchableDropdown::SearchableDropdown(std::vector<std::string> options, std::string key, std::string label)
    : ComboBox(std::move(options), std::move(key), std::move(label))
{
    // The parameter has already been moved into the base, so the options are read from options_.
    // folded_ must keep the same order and length, since a match is a position in folded_ that
    // stands for the option at that index.
    folded_.reserve(options_.size());
    for (const auto& option : options_)
        folded_.push_back(fold_for_search(option));
}

SearchableDropdown SearchableDropdown::from_state(LocalState<std::string> cell) &&
{
    // Read before the cell is moved from on the next line.
    chosen_ = cell.get();
    cell_ = std::move(cell);
    return std::move(*this);
}

// Compares by text, so of two equal options the first is reported. The result is empty when the
// chosen text, which may come from the cell, is not among the options.
std::optional<std::size_t> SearchableDropdown::chosen() const
{
    auto found = std::find(options_.begin(), options_.end(), chosen_);
    if (found == options_.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - options_.begin());
}

// Takes an index into options_, not a row of the filtered list. Picking the option already chosen
// succeeds too, but publishes and queues nothing.
bool SearchableDropdown::select(std::size_t index)
{
    if (!state_.usable() || index >= options_.size())
        return false;
    if (options_[index] != chosen_) {
        chosen_ = options_[index];
        if (cell_)
            cell_->publish(chosen_);
        state_.queue(chosen_);
    }
    return true;
}

void SearchableDropdown::set_query(std::string query)
{
    query_.set_text(std::move(query));
    requery();
}

// Must follow every change of query_ while the list is open, or the rows would still answer the
// old query.
void SearchableDropdown::requery()
{
    matches_ = rank_matches(folded_, fold_for_search(query_.text()));
    popup_.scroll_to_top();
    popup();
    // The best match stands first and is what Enter picks.
    popup_.set_highlighted(matches_.empty() ? std::nullopt : std::optional<std::size_t>(0));
}

void SearchableDropdown::on_open(std::string query)
{
    // Has to come first: requery() puts the highlight on the first row, which the chosen option
    // then replaces.
    set_query(std::move(query));
    if (query_.text().empty())
        if (auto option = chosen()) {
            // Without a query the rows are the options in order: the chosen
            // one is highlighted and shown.
            popup_.set_highlighted(*option);
            popup_.reveal_highlighted();
        }
}

// Clears the query directly, because set_query() would fill matches_ with every option again and
// work on the popup.
void SearchableDropdown::on_close()
{
    query_.set_text({});
    matches_.clear();
}

double SearchableDropdown::list_header() const { return SearchQueryHeight; }

void SearchableDropdown::sync(SyncContext&, const FrameInfo&)
{
    if (cell_)
        chosen_ = cell_->get();
}

void SearchableDropdown::draw_list_header(Scene& scene, const Affine& transform, TextRenderer& text,
                                          const Theme& theme, const PopupList& list)
{
    const double s = state_.scale;
    const Rect& frame = list.rect();
    Rect line{frame.left + PopupList::Padding * s, frame.top + PopupList::Padding * s,
              frame.right - PopupList::Padding * s, frame.top + (PopupList::Padding + SearchQueryHeight) * s};
    scene.stroke_rounded_rect(transform, line.inset(1.0 * s, 2.0 * s), theme.corner_radius * s * 0.75, 1.0,
                              theme.colors.border);
    const std::string& query = query_.text();
    const bool empty = query.empty();
    TextStyle style = support::text_style(theme, support::BodySize, s, empty);
    const Rect text_box = line.inset(SearchPaddingX * s, 0.0);
    const std::string shown_query = empty ? std::string("Type to search") : query;
    const Size size = text.measure(shown_query, style);
    const double top = line.top + (line.height() - size.height) / 2.0;
    // Measures the text before a byte offset, so the offset must lie within the query.
    auto x_of = [&](std::size_t offset) { return text.measure(query.substr(0, offset), style).width; };
    // The caret stays in sight: a long query scrolls left as it grows and
    // back when the caret goes home.
    const double caret_x = empty ? 0.0 : x_of(query_.caret());
    // At scale 1, a box 200 wide with the caret at 250 shifts by 250 - 196 = 54, which leaves the
    // caret 196 from the left edge. Up to 196 nothing shifts.
    const double shift = std::max(0.0, caret_x - (text_box.width() - 4.0 * s));
    // Shifted text starts left of the box and would otherwise be drawn over the border.
    scene.push_clip(transform, text_box);
    if (state_.focused && query_.has_selection()) {
        const double from = x_of(query_.selection_start()) - shift;
        const double to = x_of(query_.selection_end()) - shift;
        scene.fill_rect(transform, Rect{text_box.left + from, top, text_box.left + to, top + size.height},
                        theme.colors.accent.with_alpha(0.3f));
    }
    text.draw_text(scene, transform, shown_query, style, Point{text_box.left - shift, top});
    scene.pop_clip();
    const double caret = text_box.left + caret_x - shift + 1.0 * s;
    scene.line(transform, Point{caret, line.top + 8.0 * s}, Point{caret, line.bottom - 8.0 * s}, 1.0,
               theme.colors.text, LineCap::Butt);
    // Also the case when there are no options at all.
    if (matches_.empty()) {
        TextStyle none = support::text_style(theme, support::BodySize, s, true);
        const Rect rows = list.rows_rect();
        const std::string message = support::elided(text, "No match", none, rows.width() - 2.0 * SearchPaddingX * s);
        const Size m = text.measure(message, none);
        text.draw_text(scene, transform, message, none,
                       Point{rows.left + SearchPaddingX * s, rows.top + (rows.height() - m.height) / 2.0});
    }
}

bool SearchableDropdown::on_text(const std::string& text, Clock::time_point)
{
    if (open_) {
        query_.insert(text);
        requery();
        return true;
    }
    // Typing on the closed control searches at once.
    if (blank(text))
        return false;
    open(text);
    return true;
}

// List navigation gets most keys first, and what it declines goes on to the query as an edit. The
// result tells whether the key was used.
bool SearchableDropdown::on_list_key(const Event& event, Clipboard* clipboard)
{
    switch (event.key) {
    case Key::Space:
        // With a query, a space is part of it (it arrives as text);
        // without one, Space picks like Enter.
        if (query_.text().empty()) {
            // The highlighted option is taken before close(), since on_close() empties matches_.
            // With nothing highlighted, the popup still closes.
            if (auto option = highlighted())
                select(*option);
            close();
        }
        return true;
    case Key::Home:
    case Key::End:
        // Home and End belong to the query once there is one, else to the
        // rows.
        if (query_.text().empty())
            return popup().navigate(event.key);
        break;
    default:
        if (popup().navigate(event.key))
            return true;
        break;
    }
    // Only a key that changed the query's text needs a new search; a key that was merely kept
    // leaves rows and highlight as they are.
    switch (apply_edit_key(query_, event, clipboard)) {
    case EditKeyOutcome::NotOurs:
        return false;
    case EditKeyOutcome::Edited:
        requery();
        return true;
    case EditKeyOutcome::Kept:
        return true;
    }
    return false;
}

bool SearchableDropdown::on_closed_key(const Event& event, Clipboard* clipboard)
{
    // Pasting on the closed control searches for what was pasted.
    TextBuffer pasted;
    // The key is tried on an empty scratch buffer, so it counts only if it puts text there.
    // Whitespace alone does not open the list.
    if (apply_edit_key(pasted, event, clipboard) != EditKeyOutcome::Edited || blank(pasted.text()))
        return false;
    open(pasted.text());
    return true;
}

} // namespace vesk_ui
