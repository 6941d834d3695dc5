/*
 * Holds the fixed table of shortcuts and answers questions about it by id or by action number. A
 * new chord is checked by parsing its text and trying it on a copy of the configuration; the
 * titles from the table then name the action that already holds it.
 */
#include "areas/keyboard_shortcuts/shortcut_catalogue.hpp"

#include <algorithm>

namespace settings::areas::keyboard_shortcuts {

namespace {

using settings_store::hardware::KeyChord;

// The third member is the store's action number, not the row: the numbers run from 0 to 12 and go
// on at 17, so rows must be looked up by id or action and not by index. The array's size has to
// follow the rows, since a size left too large would add empty records without a compile error.
constexpr std::array<ShortcutRecord, 17> catalogue = {{
    {"shortcuts.search", "Open search", 0, "Search apps, documents, settings and actions"},
    {"shortcuts.overview", "Workspace overview", 1, "Show the infinite workspace map"},
    {"shortcuts.lock", "Lock the screen", 2, "Always handled before applications"},
    {"shortcuts.quick_settings", "Quick Settings", 3, "Open the shell control surface"},
    {"shortcuts.help", "Desktop help", 4,
     "F1 opens the desktop guide anywhere; Super+Shift+/ (Super+?) is the configurable shortcut for the same guide"},
    {"shortcuts.focus_previous_window", "Focus previous window", 5, "Move the viewport left along the current strip"},
    {"shortcuts.focus_next_window", "Focus next window", 6, "Move the viewport right along the current strip"},
    {"shortcuts.previous_tab", "Previous tab", 7, "Cycle tabs in the focused window group"},
    {"shortcuts.next_tab", "Next tab", 8, "Cycle tabs in the focused window group"},
    {"shortcuts.previous_strip", "Previous strip", 9, "Move the view to the strip above"},
    {"shortcuts.next_strip", "Next strip", 10, "Move the view to the strip below"},
    {"shortcuts.previous_workspace", "Previous workspace", 11, "Move the view to the workspace above"},
    {"shortcuts.next_workspace", "Next workspace", 12, "Move the view to the workspace below"},
    {"shortcuts.move_group_left", "Move group left", 17, "Reorder the focused window group"},
    {"shortcuts.move_group_right", "Move group right", 18, "Reorder the focused window group"},
    {"shortcuts.resize_narrower", "Make window narrower", 19, "Reduce the focused group's width"},
    {"shortcuts.resize_wider", "Make window wider", 20, "Increase the focused group's width"},
}};

} // namespace

const std::array<ShortcutRecord, 17>& shortcut_catalogue() { return catalogue; }

std::vector<std::pair<std::string_view, std::string_view>> shortcut_titles()
{
    std::vector<std::pair<std::string_view, std::string_view>> titles;
    for (const auto& record : catalogue)
        titles.emplace_back(record.id, record.title);
    return titles;
}

// The pointer leads into the constant table, so it stays valid while the program runs; an unknown
// id gives null.
const ShortcutRecord* shortcut_by_id(std::string_view id)
{
    auto found = std::find_if(catalogue.begin(), catalogue.end(), [&](const ShortcutRecord& r) { return r.id == id; });
    return found == catalogue.end() ? nullptr : &*found;
}

std::string action_title(std::uint8_t action)
{
    for (const auto& record : catalogue)
        if (record.action == action)
            return std::string(record.title);
    // Comes before the name array is indexed, so a number past its end gets a phrase and not a
    // read out of bounds.
    if (action >= settings_store::hardware::shortcut_action_count)
        return "an unknown action";
    // An action without a row is named from the store: "move_window_next_strip" becomes "Move
    // window next strip".
    std::string words(settings_store::hardware::shortcut_action_names[action]);
    std::replace(words.begin(), words.end(), '_', ' ');
    if (!words.empty() && words[0] >= 'a' && words[0] <= 'z')
        words[0] = static_cast<char>(words[0] - 'a' + 'A');
    return words;
}

vesk::Result<KeyChord> check_chord(const settings_store::hardware::ShortcutConfig& config, std::uint8_t action,
                                   std::string_view text)
{
    // Unreadable text is refused first. Text without a "+" gets a second try with Super in front:
    // if that parses, the key itself is good and the sentence can say that a modifier is what it
    // lacks.
    auto chord = KeyChord::parse(text);
    if (!chord) {
        // A plain key would take typing away from every application.
        if (text.find('+') == std::string_view::npos && KeyChord::parse("Super+" + std::string(text)))
            return vesk::fail(std::string(text) +
                              " needs a modifier (Super, Ctrl, Alt or Shift); only function keys work alone");
        return vesk::fail("\"" + std::string(text) + "\" is not a key chord");
    }
    // The configuration's own rules decide, on a copy, so the caller's stays as it was even when
    // the chord is accepted. A refusal carries an action number: the asked action itself means its
    // shortcut is fixed, another one is the present holder of the chord.
    auto probe = config;
    if (auto refused = probe.set(action, *chord)) {
        if (*refused == action)
            return vesk::fail("this shortcut cannot be changed");
        return vesk::fail(chord->display() + " is already used by " + action_title(*refused));
    }
    return std::move(*chord);
}

} // namespace settings::areas::keyboard_shortcuts
