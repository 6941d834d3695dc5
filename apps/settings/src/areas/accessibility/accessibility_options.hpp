#pragma once

// The choices of the Accessibility section: the labels the pane shows for
// each stored value, the texts it takes back, and whether the optional
// assistive tools are installed.
//
// A text is taken only when it names a value: the pane's own labels, and the
// catalogue's wordings that mean one of them ("Greyscale" for "Grayscale",
// "Default" for the system voice). Anything else is refused with a sentence
// that names what can be chosen, never stored as some other value.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "prefs/member_changes.hpp"
#include "prefs/sections.hpp"

namespace settings::areas::accessibility {

std::string_view color_filter_label(prefs::ColorFilter filter);
std::string_view switch_keys_label(prefs::SwitchKeyPair pair);
std::string_view voice_label(prefs::ScreenReaderVoice voice);
std::string_view magnifier_label(std::uint8_t zoom);
std::string_view switch_scan_label(std::uint16_t milliseconds);
std::string_view reader_rate_label(std::uint16_t rate);
// Nearest of "Default" 24, "Large" 36, "Larger" 48, "Largest" 64; ties keep
// the smaller.
std::string_view cursor_size_label(std::uint32_t pixels);

// The options each dropdown offers, in order.
inline constexpr std::array<std::string_view, 4> color_filter_options = {"Off", "Grayscale", "Inverted",
                                                                         "Grayscale + inverted"};
inline constexpr std::array<std::string_view, 3> switch_keys_options = {"F6 / F7", "F9 / F10", "1 / 2"};
inline constexpr std::array<std::string_view, 6> voice_options = {"System voice", "English (US)", "English (UK)",
                                                                  "German",       "French",       "Spanish"};
inline constexpr std::array<std::string_view, 3> magnifier_options = {"Off", "2×", "3×"};
inline constexpr std::array<std::string_view, 4> switch_scan_options = {"Manual", "1 second", "2 seconds",
                                                                        "3 seconds"};
inline constexpr std::array<std::string_view, 4> reader_rate_options = {"Slow", "Default", "Fast", "Very fast"};
inline constexpr std::array<std::string_view, 4> cursor_size_options = {"Default", "Large", "Larger", "Largest"};

// "Large cursor" and "Cursor size" describe one pointer. With Large cursor
// on, a pointer stored at the default size is shown (and meant) as the first
// larger step; a larger size is a large cursor whatever the switch says.
// Changing either keeps both agreeing: the switch on makes a default-sized
// pointer Large, off makes it Default; a size above Default turns it on,
// Default turns it off.
inline constexpr std::uint32_t default_cursor_pixels = 24;
inline constexpr std::uint32_t large_cursor_pixels = 36;
std::uint32_t pointer_size(const prefs::AccessibilityPrefs& prefs);
bool pointer_enlarged(const prefs::AccessibilityPrefs& prefs);

vesk::Result<prefs::ColorFilter> parse_color_filter(std::string_view text);
vesk::Result<prefs::SwitchKeyPair> parse_switch_keys(std::string_view text);
vesk::Result<prefs::ScreenReaderVoice> parse_voice(std::string_view text);
vesk::Result<std::uint8_t> parse_magnifier(std::string_view text);
vesk::Result<std::uint16_t> parse_switch_scan(std::string_view text);
vesk::Result<std::uint16_t> parse_reader_rate(std::string_view text);
vesk::Result<std::uint32_t> parse_cursor_size(std::string_view text);

// One accessibility change, as the members it sets: those of the appearance
// section (text size, high contrast, reduce motion) or of the accessibility
// section, as `kept_in_appearance` says by its key.
struct AccessibilityChange {
    prefs::MemberChanges<prefs::AppearancePrefs> appearance;
    prefs::MemberChanges<prefs::AccessibilityPrefs> accessibility;
};
bool kept_in_appearance(std::string_view key);

// The members one text setting ("a11y.color_filter", …) sets, decided on the
// records as given. A text that is the label of the value already stored
// sets nothing, so a value between two steps (a 30 px cursor, a rate of 90)
// stays as stored until another step is chosen.
vesk::Result<AccessibilityChange> text_change(std::string_view key, std::string_view text,
                                              const prefs::AppearancePrefs& appearance,
                                              const prefs::AccessibilityPrefs& prefs);
// The same for one boolean setting.
vesk::Result<AccessibilityChange> bool_change(std::string_view key, bool value,
                                              const prefs::AppearancePrefs& appearance,
                                              const prefs::AccessibilityPrefs& prefs);

// Applies one text setting ("a11y.color_filter", …; "a11y.text_size" goes to
// the appearance) to the records. A text that is the label of the value
// already stored changes nothing, so a value between two steps (a 30 px
// cursor, a rate of 90) stays as stored until another step is chosen.
// Answers whether anything changed, or the refusal.
vesk::Result<bool> apply_text(std::string_view key, std::string_view text, prefs::AppearancePrefs& appearance,
                              prefs::AccessibilityPrefs& prefs);
// The same for one boolean setting.
vesk::Result<bool> apply_bool(std::string_view key, bool value, prefs::AppearancePrefs& appearance,
                              prefs::AccessibilityPrefs& prefs);

// The label the pane shows for a text setting's stored value.
std::string label_of(std::string_view key, const prefs::AppearancePrefs& appearance,
                     const prefs::AccessibilityPrefs& prefs);
// A boolean setting's stored value.
std::optional<bool> flag_of(std::string_view key, const prefs::AppearancePrefs& appearance,
                            const prefs::AccessibilityPrefs& prefs);

// The settings keys, booleans in the order they are announced, then texts.
inline constexpr std::array<std::string_view, 11> bool_keys = {
    "a11y.high_contrast",    "a11y.reduce_motion",   "a11y.large_cursor",      "a11y.sticky_keys",
    "a11y.slow_keys",        "a11y.on_screen_keyboard", "a11y.visual_alerts",  "a11y.screen_reader",
    "a11y.cursor_crosshair", "a11y.thick_text_caret",   "a11y.switch_control"};
inline constexpr std::array<std::string_view, 8> text_keys = {
    "a11y.text_size",  "a11y.cursor_size", "a11y.color_filter", "a11y.magnifier",
    "a11y.switch_keys", "a11y.switch_scan", "a11y.reader_rate", "a11y.reader_voice"};

// True when "PATH" names a directory holding a regular file of that name.
bool program_on_path(std::string_view program);
// "Speech Dispatcher" or "eSpeak NG", whichever is installed first; none.
std::optional<std::string> speech_engine();
bool speech_engine_available();
// Whether the application registry holds the on-screen keyboard service
// "so.vesk.osk" with a graphical entry point.
bool on_screen_keyboard_available();

} // namespace settings::areas::accessibility
