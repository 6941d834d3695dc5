/*
 * Translates between stored appearance values and what is shown. Factors become labels by nearest
 * step and labels become factors by exact match, so a factor between two steps does not survive
 * the round trip. Stored theme names resolve to toolkit themes, which are then combined with the
 * scales and switches.
 */
#include "areas/appearance/appearance_options.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace settings::areas::appearance {

namespace {

template <std::size_t N>
std::string_view nearest_label(const std::array<ScaleOption, N>& options, double factor)
{
    // Starting from the first step and replacing it only when strictly nearer keeps the earlier
    // one on a tie. An interface scale of 1.3 gives "125%", being 0.05 away against 0.2 for
    // "150%".
    const ScaleOption* best = &options[0];
    for (const auto& option : options)
        if (std::fabs(option.factor - factor) < std::fabs(best->factor - factor))
            best = &option;
    return best->label;
}

template <std::size_t N>
std::optional<double> factor_of(const std::array<ScaleOption, N>& options, std::string_view label)
{
    for (const auto& option : options)
        if (option.label == label)
            return option.factor;
    return std::nullopt;
}

} // namespace

bool is_offered_theme(std::string_view name) { return std::ranges::find(theme_names, name) != theme_names.end(); }

std::string_view text_size_label(double factor) { return nearest_label(text_size_options, factor); }
std::string_view ui_scale_label(double factor) { return nearest_label(ui_scale_options, factor); }
std::optional<double> parse_text_size(std::string_view label) { return factor_of(text_size_options, label); }
std::optional<double> parse_ui_scale(std::string_view label) { return factor_of(ui_scale_options, label); }

vesk_ui::Theme resolve_theme(std::string_view name)
{
    if (name.starts_with("custom:"))
        return vesk_ui::Theme::configured();
    // A name unknown to the toolkit falls through to the dark theme, so a stale stored name still
    // gives a usable one.
    if (auto theme = vesk_ui::Theme::named(name))
        return std::move(*theme);
    return vesk_ui::Theme::dark();
}

vesk_ui::Theme preview_theme(const prefs::AppearancePrefs& prefs)
{
    vesk_ui::Theme theme = prefs.high_contrast ? vesk_ui::Theme::high_contrast() : resolve_theme(prefs.theme);
    // The scales are applied after the theme is chosen, so high contrast keeps the user's sizes.
    theme = std::move(theme)
                .with_ui_scale(static_cast<float>(prefs.ui_scale))
                .with_text_scale(static_cast<float>(prefs.text_scale));
    theme.reduced_motion = prefs.reduce_motion;
    return theme;
}

vesk_ui::ThemeOverride theme_override_of(const prefs::AppearancePrefs& prefs)
{
    // High contrast travels as a flag beside the named theme here, whereas preview_theme replaces
    // the theme with it.
    return vesk_ui::ThemeOverride{resolve_theme(prefs.theme), static_cast<float>(prefs.text_scale),
                                  static_cast<float>(prefs.ui_scale), prefs.high_contrast, prefs.reduce_motion};
}

std::string percent_text(float factor) { return fmt::format("{}%", factor * 100.0f); }

} // namespace settings::areas::appearance
