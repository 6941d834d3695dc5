/*
 * Turns accessibility settings into labels and back, and decides which stored members a choice
 * changes. Label functions map a stored value to one of the option texts in the header, and the
 * parse functions map such a text back or refuse it. `text_change` and `bool_change` only build an
 * `AccessibilityChange` from the records as they stand, and `apply_text` and `apply_bool` then
 * write it through `moves`. `label_of` and `flag_of` read the same keys for display. The label
 * arrays, the value tables and the enumerators are matched by position, so reordering one means
 * reordering its partners. The last functions look for installed speech and keyboard tools.
 */
#include "areas/accessibility/accessibility_options.hpp"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "app_registry/launcher.hpp"
#include "areas/appearance/appearance_changes.hpp"
#include "areas/appearance/appearance_options.hpp"

namespace settings::areas::accessibility {

namespace {

// Uses the enumerator's number as an index into the labels, so the enumerators must stand in the
// order of the array. A number past the end shows the first label instead of reading outside the
// array.
template <typename T, std::size_t N>
std::string_view label_in(const std::array<std::string_view, N>& labels, T value)
{
    const auto index = static_cast<std::size_t>(value);
    return index < N ? labels[index] : labels[0];
}

// Joins the labels into the end of a sentence, with "or" before the last: three labels give "F6 /
// F7, F9 / F10 or 1 / 2".
template <std::size_t N>
std::string choices_of(const std::array<std::string_view, N>& labels)
{
    std::string out;
    for (std::size_t i = 0; i < N; ++i) {
        if (i > 0)
            out += i + 1 == N ? " or " : ", ";
        out += labels[i];
    }
    return out;
}

// The match is exact, case included, so "off" does not find "Off". Callers use the position as an
// enumerator or as an index into a value table.
template <std::size_t N>
std::optional<std::size_t> index_of(const std::array<std::string_view, N>& labels, std::string_view text)
{
    for (std::size_t i = 0; i < N; ++i)
        if (labels[i] == text)
            return i;
    return std::nullopt;
}

template <std::size_t N>
vesk::Error refusal(std::string_view what, std::string_view text, const std::array<std::string_view, N>& labels)
{
    return vesk::Error{fmt::format("{} “{}” is not available here; choose {}", what, text, choices_of(labels))};
}

// Each table runs parallel to its options array in the header and needs the same length, because
// positions found in the labels index straight into these values.
constexpr std::uint32_t cursor_sizes[] = {24, 36, 48, 64};
constexpr std::uint16_t scan_values[] = {0, 1000, 2000, 3000};
// Each rate must fall in the band that `reader_rate_label` gives the same name, or a choice would
// show as another one once stored: 65 is below 76, 100 is within 115, 140 is within 160 and 185 is
// above it.
constexpr std::uint16_t rate_values[] = {65, 100, 140, 185};

} // namespace

std::string_view color_filter_label(prefs::ColorFilter filter) { return label_in(color_filter_options, filter); }
std::string_view switch_keys_label(prefs::SwitchKeyPair pair) { return label_in(switch_keys_options, pair); }
std::string_view voice_label(prefs::ScreenReaderVoice voice) { return label_in(voice_options, voice); }

// A zoom other than 2 or 3 reads as "Off", including 0 and the 1 that `parse_magnifier` gives for
// "Off".
std::string_view magnifier_label(std::uint8_t zoom)
{
    return zoom == 2 ? magnifier_options[1] : zoom == 3 ? magnifier_options[2] : magnifier_options[0];
}

// Only the exact step values have a label of their own. Everything else, such as 0 or 1500, shows
// as "Manual".
std::string_view switch_scan_label(std::uint16_t milliseconds)
{
    for (std::size_t i = 1; i < switch_scan_options.size(); ++i)
        if (scan_values[i] == milliseconds)
            return switch_scan_options[i];
    return switch_scan_options[0];
}

// Bands rather than exact steps, so that every rate has a label: 75 is "Slow", 76 to 115
// "Default", 116 to 160 "Fast" and 161 or more "Very fast".
std::string_view reader_rate_label(std::uint16_t rate)
{
    if (rate < 76)
        return "Slow";
    if (rate <= 115)
        return "Default";
    if (rate <= 160)
        return "Fast";
    return "Very fast";
}

std::string_view cursor_size_label(std::uint32_t pixels)
{
    std::size_t best = 0;
    // Subtracts the smaller from the larger, since the values are unsigned and a negative
    // difference would wrap to a huge one.
    auto distance = [&](std::size_t i) {
        return pixels > cursor_sizes[i] ? pixels - cursor_sizes[i] : cursor_sizes[i] - pixels;
    };
    // Only a strictly smaller distance replaces the best so far. 30 is 6 away from both 24 and 36
    // and stays "Default", while 43 is 7 from 36 but 5 from 48 and becomes "Larger". Sizes above
    // 64 end at "Largest".
    for (std::size_t i = 1; i < cursor_size_options.size(); ++i)
        if (distance(i) < distance(best))
            best = i;
    return cursor_size_options[best];
}

vesk::Result<prefs::ColorFilter> parse_color_filter(std::string_view text)
{
    // The catalogue spells the grey filter the British way.
    if (text == "Greyscale")
        return prefs::ColorFilter::Grayscale;
    // The position becomes the enumerator, the reverse of `label_in`, and depends on the same
    // order.
    if (auto i = index_of(color_filter_options, text))
        return static_cast<prefs::ColorFilter>(*i);
    return std::unexpected(refusal("the colour filter", text, color_filter_options));
}

vesk::Result<prefs::SwitchKeyPair> parse_switch_keys(std::string_view text)
{
    if (auto i = index_of(switch_keys_options, text))
        return static_cast<prefs::SwitchKeyPair>(*i);
    return std::unexpected(refusal("the switch key pair", text, switch_keys_options));
}

vesk::Result<prefs::ScreenReaderVoice> parse_voice(std::string_view text)
{
    // "Default" is not among the voice options, so it has to be caught before the lookup, which
    // would refuse it.
    if (text == "Default")
        return prefs::ScreenReaderVoice::System;
    if (auto i = index_of(voice_options, text))
        return static_cast<prefs::ScreenReaderVoice>(*i);
    return std::unexpected(refusal("the voice", text, voice_options));
}

vesk::Result<std::uint8_t> parse_magnifier(std::string_view text)
{
    // The stored value is the zoom factor, one more than the position: "Off" is 1, "2×" is 2 and
    // "3×" is 3.
    if (auto i = index_of(magnifier_options, text))
        return static_cast<std::uint8_t>(*i + 1);
    return std::unexpected(refusal("the magnifier lens", text, magnifier_options));
}

vesk::Result<std::uint16_t> parse_switch_scan(std::string_view text)
{
    if (auto i = index_of(switch_scan_options, text))
        return scan_values[*i];
    return std::unexpected(refusal("the automatic scan", text, switch_scan_options));
}

vesk::Result<std::uint16_t> parse_reader_rate(std::string_view text)
{
    if (auto i = index_of(reader_rate_options, text))
        return rate_values[*i];
    return std::unexpected(refusal("the speech rate", text, reader_rate_options));
}

vesk::Result<std::uint32_t> parse_cursor_size(std::string_view text)
{
    if (auto i = index_of(cursor_size_options, text))
        return cursor_sizes[*i];
    return std::unexpected(refusal("the cursor size", text, cursor_size_options));
}

// The switch counts only while the stored size rounds to "Default". With it on, 24 and 30 both
// give 36, but 48 stays 48.
std::uint32_t pointer_size(const prefs::AccessibilityPrefs& prefs)
{
    if (prefs.large_cursor && cursor_size_label(prefs.cursor_size) == cursor_size_options[0])
        return large_cursor_pixels;
    return prefs.cursor_size;
}

// Judges the size in effect and not the switch alone: 48 px with the switch off is enlarged, and
// 30 px with it off is not.
bool pointer_enlarged(const prefs::AccessibilityPrefs& prefs)
{
    return cursor_size_label(pointer_size(prefs)) != cursor_size_options[0];
}

namespace {

// Takes a parsed value unless the text is the label already shown for the
// stored one: then the stored value stays, even between two steps.
template <typename Section, typename T, typename Parse>
vesk::Status take(prefs::MemberChanges<Section>& changes, T Section::*member, std::string_view text,
                  std::string_view shown, Parse parse)
{
    // Parsing comes before the comparison, so an unknown text is refused whatever is stored.
    auto parsed = parse(text);
    if (!parsed)
        return std::unexpected(std::move(parsed.error()));
    // With a stored rate of 90, "Default" is already shown and sets nothing, while "Fast" sets
    // 140. An alternative wording such as "Greyscale" differs from the shown label and sets the
    // same value again, which `moves` then reports as no change.
    if (text != shown)
        changes.set(member, *parsed);
    return {};
}

using FlagMember = std::variant<bool prefs::AppearancePrefs::*, bool prefs::AccessibilityPrefs::*>;

// Finds the member behind a switch key, for `bool_change` to write and `flag_of` to read. The
// result is a variant because the switches live in two different records. An unknown key gives
// none.
std::optional<FlagMember> flag_member(std::string_view key)
{
    using A = prefs::AccessibilityPrefs;
    if (key == "a11y.high_contrast")
        return &prefs::AppearancePrefs::high_contrast;
    if (key == "a11y.reduce_motion")
        return &prefs::AppearancePrefs::reduce_motion;
    // A new accessibility switch needs an entry here as well as in `bool_keys`. Without it,
    // `bool_change` refuses the key and `flag_of` has no value for it.
    static constexpr std::pair<std::string_view, bool A::*> flags[] = {
        {"a11y.large_cursor", &A::large_cursor},       {"a11y.sticky_keys", &A::sticky_keys},
        {"a11y.slow_keys", &A::slow_keys},             {"a11y.on_screen_keyboard", &A::on_screen_keyboard},
        {"a11y.visual_alerts", &A::visual_alerts},     {"a11y.screen_reader", &A::screen_reader},
        {"a11y.cursor_crosshair", &A::cursor_crosshair}, {"a11y.thick_text_caret", &A::thick_text_caret},
        {"a11y.switch_control", &A::switch_control}};
    for (const auto& [name, member] : flags)
        if (key == name)
            return member;
    return std::nullopt;
}

// Whether the change moves either record.
bool moves(const AccessibilityChange& change, prefs::AppearancePrefs& appearance, prefs::AccessibilityPrefs& prefs)
{
    // Whole records are compared before and after, so setting a member to the value it already
    // holds does not count as a change.
    const prefs::AppearancePrefs appearance_before = appearance;
    const prefs::AccessibilityPrefs before = prefs;
    // The caller's records are written here, so calling `moves` is what applies a change as well
    // as what reports on it.
    change.appearance.put_into(appearance);
    change.accessibility.put_into(prefs);
    return !(appearance == appearance_before) || !(prefs == before);
}

} // namespace

// Has to agree with the keys that `text_change` and `flag_member` send to the appearance record,
// since each of them tests the key for itself.
bool kept_in_appearance(std::string_view key)
{
    return key == "a11y.text_size" || key == "a11y.high_contrast" || key == "a11y.reduce_motion";
}

// Neither record is written here. A successful result may be an empty change, which means the
// choice is already in force, and an unknown key is an error.
vesk::Result<AccessibilityChange> text_change(std::string_view key, std::string_view text,
                                              const prefs::AppearancePrefs& appearance,
                                              const prefs::AccessibilityPrefs& prefs)
{
    using A = prefs::AccessibilityPrefs;
    AccessibilityChange change;
    auto& own = change.accessibility;
    // One stored text size for both panes: one decision and one sentence.
    if (key == "a11y.text_size") {
        change.appearance = VESK_TRY(appearance::text_size_change(text, appearance));
        return change;
    }
    if (key == "a11y.cursor_size") {
        auto parsed = parse_cursor_size(text);
        if (!parsed)
            return std::unexpected(std::move(parsed.error()));
        // Compares with the size in effect, not the stored one. With 24 stored and the switch on,
        // the pane shows "Large", so choosing "Large" sets nothing and choosing "Default" stores
        // 24 and turns the switch off.
        if (text == cursor_size_label(pointer_size(prefs)))
            return change;
        // A pointer above the default size is a large cursor, and the
        // default size is none.
        own.set(&A::cursor_size, *parsed);
        own.set(&A::large_cursor, cursor_size_label(*parsed) != cursor_size_options[0]);
        return change;
    }
    // Every branch below either assigns this or returns, so the check after the chain covers
    // whichever parser ran.
    vesk::Status taken;
    if (key == "a11y.color_filter")
        taken = take(own, &A::color_filter, text, color_filter_label(prefs.color_filter), parse_color_filter);
    else if (key == "a11y.magnifier")
        taken = take(own, &A::magnifier_zoom, text, magnifier_label(prefs.magnifier_zoom), parse_magnifier);
    else if (key == "a11y.switch_keys")
        taken = take(own, &A::switch_key_pair, text, switch_keys_label(prefs.switch_key_pair), parse_switch_keys);
    else if (key == "a11y.switch_scan")
        taken = take(own, &A::switch_scan_ms, text, switch_scan_label(prefs.switch_scan_ms), parse_switch_scan);
    else if (key == "a11y.reader_rate")
        taken = take(own, &A::screen_reader_rate, text, reader_rate_label(prefs.screen_reader_rate), parse_reader_rate);
    else if (key == "a11y.reader_voice")
        taken = take(own, &A::screen_reader_voice, text, voice_label(prefs.screen_reader_voice), parse_voice);
    else
        return std::unexpected(vesk::Error{fmt::format("{} is not an accessibility choice", key)});
    if (!taken)
        return std::unexpected(std::move(taken.error()));
    return change;
}

// The appearance record is not consulted: its two switches are set to the given value whatever is
// stored. Only the large cursor depends on the present state.
vesk::Result<AccessibilityChange> bool_change(std::string_view key, bool value,
                                              const prefs::AppearancePrefs&, const prefs::AccessibilityPrefs& prefs)
{
    using A = prefs::AccessibilityPrefs;
    const auto member = flag_member(key);
    if (!member)
        return std::unexpected(vesk::Error{fmt::format("{} is not an accessibility switch", key)});
    AccessibilityChange change;
    if (const auto* shown = std::get_if<bool prefs::AppearancePrefs::*>(&*member)) {
        change.appearance.set(*shown, value);
        return change;
    }
    const auto flag = std::get<bool A::*>(*member);
    // The large cursor is the one switch tied to a second member, so it may have to set the size
    // as well.
    if (flag == &A::large_cursor) {
        // A pointer stored at 48 px is already enlarged even with the switch off, so turning it on
        // sets nothing and keeps the 48.
        if (value == pointer_enlarged(prefs))
            return change;
        // Turning it on makes a default-sized pointer the first larger
        // step; turning it off brings the pointer back to the default size.
        change.accessibility.set(&A::large_cursor, value);
        // A size that only rounds to "Default" is raised too, so 30 becomes 36.
        if (value && cursor_size_label(prefs.cursor_size) == cursor_size_options[0])
            change.accessibility.set(&A::cursor_size, large_cursor_pixels);
        // Without this, a 48 px pointer would still count as enlarged with the switch off, and the
        // setting would read as on again.
        if (!value)
            change.accessibility.set(&A::cursor_size, default_cursor_pixels);
        return change;
    }
    // Set without comparing. If the value is the same, `moves` finds the records equal.
    change.accessibility.set(flag, value);
    return change;
}

// The change is decided in full before anything is written, so a refused text leaves both records
// as they were.
vesk::Result<bool> apply_text(std::string_view key, std::string_view text, prefs::AppearancePrefs& appearance,
                              prefs::AccessibilityPrefs& prefs)
{
    auto change = VESK_TRY(text_change(key, text, appearance, prefs));
    return moves(change, appearance, prefs);
}

vesk::Result<bool> apply_bool(std::string_view key, bool value, prefs::AppearancePrefs& appearance,
                              prefs::AccessibilityPrefs& prefs)
{
    auto change = VESK_TRY(bool_change(key, value, appearance, prefs));
    return moves(change, appearance, prefs);
}

// Needs a branch for each key `text_change` accepts; other keys give an empty string. The cursor
// label goes through `pointer_size`, the same value `text_change` compares with, so the label on
// show is the one that sets nothing.
std::string label_of(std::string_view key, const prefs::AppearancePrefs& appearance,
                     const prefs::AccessibilityPrefs& prefs)
{
    if (key == "a11y.text_size")
        return std::string(appearance::text_size_label(appearance.text_scale));
    if (key == "a11y.cursor_size")
        return std::string(cursor_size_label(pointer_size(prefs)));
    if (key == "a11y.color_filter")
        return std::string(color_filter_label(prefs.color_filter));
    if (key == "a11y.magnifier")
        return std::string(magnifier_label(prefs.magnifier_zoom));
    if (key == "a11y.switch_keys")
        return std::string(switch_keys_label(prefs.switch_key_pair));
    if (key == "a11y.switch_scan")
        return std::string(switch_scan_label(prefs.switch_scan_ms));
    if (key == "a11y.reader_rate")
        return std::string(reader_rate_label(prefs.screen_reader_rate));
    if (key == "a11y.reader_voice")
        return std::string(voice_label(prefs.screen_reader_voice));
    return {};
}

std::optional<bool> flag_of(std::string_view key, const prefs::AppearancePrefs& appearance,
                            const prefs::AccessibilityPrefs& prefs)
{
    // Answered before the member lookup, because the stored switch can be off while the size alone
    // makes the pointer large.
    if (key == "a11y.large_cursor")
        return pointer_enlarged(prefs);
    const auto member = flag_member(key);
    if (!member)
        return std::nullopt;
    // `shown` points to a member pointer, so the second star fetches that pointer and `.*` applies
    // it to the record.
    if (const auto* shown = std::get_if<bool prefs::AppearancePrefs::*>(&*member))
        return appearance.**shown;
    return prefs.*std::get<bool prefs::AccessibilityPrefs::*>(*member);
}

bool program_on_path(std::string_view program)
{
    const char* path = std::getenv("PATH");
    if (path == nullptr)
        return false;
    std::string_view rest(path);
    // Takes one entry per round and tests the last one before leaving. "/usr/bin:/bin" is cut at
    // position 8, then "/bin" has no colon and ends the search. An empty "PATH" still counts as
    // one entry.
    while (true) {
        const auto colon = rest.find(':');
        std::string_view dir = rest.substr(0, colon);
        // An empty entry is the current directory, as the shell reads it.
        std::filesystem::path candidate = std::filesystem::path(dir.empty() ? "." : dir) / program;
        // With an error code, a missing or unreadable directory counts as not found instead of
        // throwing and ending the search.
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec))
            return true;
        if (colon == std::string_view::npos)
            return false;
        rest.remove_prefix(colon + 1);
    }
}

std::optional<std::string> speech_engine()
{
    // The order is the preference: with both programs installed, Speech Dispatcher is the one
    // named.
    if (program_on_path("speech-dispatcher"))
        return "Speech Dispatcher";
    if (program_on_path("espeak-ng"))
        return "eSpeak NG";
    return std::nullopt;
}

bool speech_engine_available() { return speech_engine().has_value(); }

// A registry that cannot be listed counts as no keyboard, while a single unreadable manifest is
// skipped so that it does not hide the packages after it.
bool on_screen_keyboard_available()
{
    auto packages = launcher::registry::list_installed();
    if (!packages)
        return false;
    for (const auto& package : *packages) {
        auto manifest = launcher::manifest::read_manifest(package.manifest_location);
        if (!manifest)
            continue;
        // The manifest's own id takes precedence, and the registry's is used only when that one is
        // empty.
        const std::string& id = manifest->id.empty() ? package.id : manifest->id;
        if (id == "so.vesk.osk" && manifest->kind == "service" && manifest->entrypoint.gui_bin())
            return true;
    }
    return false;
}

} // namespace settings::areas::accessibility
