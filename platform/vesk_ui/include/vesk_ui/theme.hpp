#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vesk_ui/geometry.hpp"

namespace vesk_ui {

// The colour roles of a theme.
struct Colors {
    Color background;
    Color surface;
    Color panel;
    // Hairlines between rows and around cards: quiet on purpose.
    Color border;
    // The boundary of a control (a field, a switch that is off, a slider's
    // track): 3:1 or better against the surface and the page.
    Color control_border;
    Color text;
    Color text_secondary;
    Color caption;
    Color accent;
    Color focus;
    Color active_row;
    Color pressed_row;
    Color hovered_row;
    Color marker;
    Color success;
    Color warning;
    Color danger;

    // A text colour for use on the accent: white or near-black, whichever
    // reaches `contrast` against the accent (white when both or neither do).
    Color on_accent(double contrast) const;
};

struct Theme {
    std::string name;
    bool is_dark = false;
    bool is_high_contrast = false;
    bool reduced_motion = false;
    Colors colors;
    // Corner radius in logical pixels at scale 1.
    double corner_radius = 8.0;
    float ui_scale = 1.0f;
    float text_scale = 1.0f;

    static Theme light();
    static Theme dark();
    static Theme high_contrast();
    // "light", "dark" or "high-contrast", and the desktop's theme names:
    // "Dark", "Light", "Vesk Blue", "Catppuccin Mocha", "Catppuccin Latte",
    // "Dracula", "Nord", "Gruvbox", "Gruvbox Light", "Solarized", "OLED" and
    // "Beige". None for any other name.
    static std::optional<Theme> named(std::string_view name);
    // The user's configured custom theme.
    static Theme configured();

    Theme with_ui_scale(float scale) &&;
    Theme with_text_scale(float scale) &&;
};

// The theme a widget asks the shell to apply.
struct ThemeOverride {
    Theme theme;
    float text_scale = 1.0f;
    float ui_scale = 1.0f;
    bool high_contrast = false;
    bool reduce_motion = false;
};

} // namespace vesk_ui
