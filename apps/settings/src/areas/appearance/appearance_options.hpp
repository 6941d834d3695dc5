#pragma once

// The choices of the Appearance section: the themes offered, the text-size
// and interface-scale steps, and how a stored appearance turns into the
// toolkit theme the window is drawn with. Shared by the Appearance and
// Accessibility panes and by the preference changes that arrive while their
// pane is closed.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "prefs/sections.hpp"
#include "vesk_ui/theme.hpp"

namespace settings::areas::appearance {

inline constexpr std::array<std::string_view, 12> theme_names = {
    "Dark",  "Light",   "Vesk Blue",     "Catppuccin Mocha", "Catppuccin Latte", "Dracula",
    "Nord",  "Gruvbox", "Gruvbox Light", "Solarized",        "OLED",             "Beige"};

struct ScaleOption {
    std::string_view label;
    double factor;
};

inline constexpr std::array<ScaleOption, 4> text_size_options = {
    {{"Small", 0.85}, {"Default", 1.0}, {"Large", 1.15}, {"Larger", 1.3}}};
inline constexpr std::array<ScaleOption, 5> ui_scale_options = {
    {{"90%", 0.9}, {"100%", 1.0}, {"110%", 1.1}, {"125%", 1.25}, {"150%", 1.5}}};

bool is_offered_theme(std::string_view name);

// The label of the step nearest a factor; a tie keeps the earlier step.
std::string_view text_size_label(double factor);
std::string_view ui_scale_label(double factor);

// The factor of the step whose label is exactly the text; none otherwise.
std::optional<double> parse_text_size(std::string_view label);
std::optional<double> parse_ui_scale(std::string_view label);

// The toolkit theme of a stored theme name: "custom:…" the configured custom
// theme, a name the toolkit knows that theme, anything else the dark one.
vesk_ui::Theme resolve_theme(std::string_view name);

// The theme the stored appearance shows: high contrast over the named theme,
// with the interface and text scales and the motion choice.
vesk_ui::Theme preview_theme(const prefs::AppearancePrefs& prefs);

// What the window is asked to apply for the stored appearance.
vesk_ui::ThemeOverride theme_override_of(const prefs::AppearancePrefs& prefs);

// "110%", "130%": a factor as a percentage, in the single precision the
// theme holds it, so 1.1 reads "110%" and not a widened 110.00000238….
std::string percent_text(float factor);

} // namespace settings::areas::appearance
