/*
 * Answers questions about a section by looking its number up in one table of rows. The table is
 * generated from the registry list, so numbers and rows keep the same order. The accessors each
 * read one column of a row, while the lookups by slug and by operation walk the numbers from 0 up
 * and stop at the first match. The search trims and lower-cases the query, then tests the row's
 * columns from the closest kind of match to the loosest, and the first that fits decides the rank.
 */
#include "pane_id.hpp"

#include <algorithm>
#include <string>

#include "base/panic.hpp"
#include "section_row.hpp"

namespace settings {

namespace registry {

namespace {

// The rows in registry order: a section's number indexes its row.
constexpr std::array<const SectionRow*, PaneId::count> rows{
#define VESK_SETTINGS_ROW_ADDRESS(name) &name##_row,
    VESK_SETTINGS_SECTIONS(VESK_SETTINGS_ROW_ADDRESS)
#undef VESK_SETTINGS_ROW_ADDRESS
};

} // namespace

const SectionRow& row_of(PaneId section)
{
    // A PaneId can be built from any byte, 255 (no_request) included, so the number is checked
    // before it indexes the table.
    if (section.value() >= PaneId::count)
        vesk::panic("section id outside the section registry");
    return *rows[section.value()];
}

} // namespace registry

namespace {

using registry::row_of;

constexpr std::array<std::string_view, group_count> groups{
    "Connectivity", "Devices", "System", "Accounts & Permissions", "Maintenance"};
// A group added to the enumeration without a name above, or the reverse, stops the build, as long
// as maintenance stays the last group.
static_assert(static_cast<std::size_t>(registry::SectionGroup::maintenance) + 1 == group_count);

// The leading non-empty entries of a fixed-size column.
template <std::size_t N>
std::span<const std::string_view> filled(const std::array<std::string_view, N>& column)
{
    // Unused places at the end of a column are empty strings, so the first empty one ends the
    // list, and an entry after a gap would be left out. A full column has none and is returned
    // whole.
    const auto end = std::ranges::find(column, std::string_view{});
    return {column.begin(), end};
}

} // namespace

// Each place holds its own number, so moving a line in the registry list also moves the section in
// the sidebar.
constexpr std::array<std::uint8_t, PaneId::count> sidebar_order = [] {
    std::array<std::uint8_t, PaneId::count> order{};
    for (std::uint8_t id = 0; id < PaneId::count; ++id)
        order[id] = id;
    return order;
}();

std::optional<PaneId> PaneId::from_slug(std::string_view slug)
{
    for (std::uint8_t id = 0; id < count; ++id)
        if (row_of(PaneId(id)).slug == slug)
            return PaneId(id);
    return std::nullopt;
}

std::string_view PaneId::slug() const { return row_of(*this).slug; }
std::string_view PaneId::title() const { return row_of(*this).title; }
std::string_view PaneId::subtitle() const { return row_of(*this).subtitle; }
std::uint8_t PaneId::icon() const { return row_of(*this).icon; }
std::uint8_t PaneId::group() const { return static_cast<std::uint8_t>(row_of(*this).group); }
std::span<const std::string_view> PaneId::keywords() const { return row_of(*this).keywords; }
std::span<const std::string_view> PaneId::labels() const { return row_of(*this).labels; }
std::string_view PaneId::catalogue_kind() const { return row_of(*this).catalogue_kind; }
std::span<const std::string_view> PaneId::operations() const { return filled(row_of(*this).operations); }
std::span<const std::string_view> PaneId::item_prefixes() const { return filled(row_of(*this).item_prefixes); }

std::optional<PaneId> section_performing(std::string_view operation_action_id)
{
    // The loop below searches whole columns, empty places included, so an empty id would match the
    // first row with an unused place.
    if (operation_action_id.empty())
        return std::nullopt;
    for (std::uint8_t id = 0; id < PaneId::count; ++id)
        if (const auto& ops = row_of(PaneId(id)).operations; std::ranges::find(ops, operation_action_id) != ops.end())
            return PaneId(id);
    return std::nullopt;
}

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view text)
{
    while (!text.empty() && is_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_space(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string ascii_lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Expects lower-cased text, as capitals are not counted. Bytes with the high bit set do count, so
// a UTF-8 letter such as "é" does not end a word.
bool is_word_character(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (c & 0x80) != 0; }

// Whether `words` stands in `text` as whole words: where it is found, no
// letter or digit runs on before or after it.
bool holds_words(std::string_view text, std::string_view words)
{
    if (words.empty())
        return false;
    // A rejected place does not end the search, as a later one may stand free: in "wallpaper
    // paper", "paper" is rejected at 4 and accepted at 10.
    for (auto at = text.find(words); at != std::string_view::npos; at = text.find(words, at + 1)) {
        const std::size_t end = at + words.size();
        // A border is needed only where `words` itself begins or ends in a word character; next to
        // punctuation of its own a letter may follow directly.
        const bool starts = at == 0 || !is_word_character(text[at - 1]) || !is_word_character(words.front());
        const bool ends = end == text.size() || !is_word_character(text[end]) || !is_word_character(words.back());
        if (starts && ends)
            return true;
    }
    return false;
}

} // namespace

bool PaneId::matches(std::string_view query) const { return rank(query) != Rank::None; }

PaneId::Rank PaneId::rank(std::string_view query) const
{
    const std::string needle = ascii_lower(trim(query));
    // A blank query takes the best rank, which is what makes matches() accept it for any section.
    if (needle.empty())
        return Rank::TitleIs;
    const std::string title_words = ascii_lower(title());
    if (title_words == needle)
        return Rank::TitleIs;
    if (title_words.find(needle) != std::string::npos)
        return Rank::TitleHolds;
    // What the page shows by name: its labels and the names of its stored
    // settings. A keyword is only a word the section is found by.
    const auto names = [&](std::string_view word) { return word.find(needle) != std::string_view::npos; };
    // Labels and keywords are compared as the row spells them, so they must be lower case there;
    // the names of stored settings are lowered here.
    if (std::ranges::any_of(labels(), names))
        return Rank::NamesSetting;
    for (const auto& key : row_of(*this).preference_keys)
        if (!key.label.empty() && names(ascii_lower(key.label)))
            return Rank::NamesSetting;
    if (ascii_lower(subtitle()).find(needle) != std::string::npos || std::ranges::any_of(keywords(), names))
        return Rank::Mentions;
    // The reverse direction, for a query longer than the word: "memory size" finds a section with
    // the keyword "memory". A label found this way ranks as a mention only.
    for (auto words : {keywords(), labels()})
        for (std::string_view word : words)
            if (holds_words(needle, word))
                return Rank::Mentions;
    return Rank::None;
}

std::string_view group_name(std::uint8_t group)
{
    if (group >= group_count)
        vesk::panic("sidebar group outside the group table");
    return groups[group];
}

} // namespace settings
