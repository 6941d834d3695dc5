/*
 * Builds complete colour themes, from fixed constants or from a compact row of a palette table,
 * and finds them by name. Each builder sets the base colours first and derives control_border
 * last, because that search reads the border, text, surface and background. A lookup tries the
 * fixed names, then the table, and answers nothing for a name in neither. Themes are plain values,
 * so renaming or scaling one leaves no shared theme changed.
 */
#include "vesk_ui/theme.hpp"

#include <cstdint>

namespace vesk_ui {

namespace {

// A mix of two colours, `t` of the way from `a` to `b`.
Color mix(Color a, Color b, float t)
{
    // At t = 0 this is a and at t = 1 it is b; t is not clamped. The alpha of both inputs is
    // dropped and the result is opaque.
    return Color{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1.0f};
}

// The hairline colour taken towards the text until it stands out 3:1 from
// the surface and the page, for the boundaries of controls.
Color control_border_of(const Colors& c)
{
    // Walks from the hairline itself at step 0 to the text colour at step 40, each step 1/40 of
    // the way, and returns the first that passes, so the border moves no further than it must. If
    // even the text fails on one of the two backdrops, the text colour is used all the same.
    constexpr double wanted = 3.0;
    for (int step = 0; step <= 40; ++step) {
        const Color candidate = mix(c.border, c.text, static_cast<float>(step) / 40.0f);
        if (Color::contrast(candidate, c.surface) >= wanted && Color::contrast(candidate, c.background) >= wanted)
            return candidate;
    }
    return c.text;
}

} // namespace

// White is preferred: dark is tried only when white misses the wanted contrast, even if dark would
// score higher. With 3 wanted, an accent that gives white 3.2 and dark 5.7 gets white.
Color Colors::on_accent(double contrast) const
{
    const Color white{1.0f, 1.0f, 1.0f, 1.0f};
    const Color dark = Color::rgb8(0x12, 0x14, 0x18);
    if (Color::contrast(white, accent) >= contrast)
        return white;
    if (Color::contrast(dark, accent) >= contrast)
        return dark;
    // Neither reached the wanted contrast, so the caller gets the better one, white on a tie.
    return Color::contrast(white, accent) >= Color::contrast(dark, accent) ? white : dark;
}

Theme Theme::light()
{
    Theme t;
    t.name = "light";
    t.is_dark = false;
    t.colors = Colors{
        .background = Color::rgb8(0xf4, 0xf5, 0xf7),
        .surface = Color::rgb8(0xff, 0xff, 0xff),
        .panel = Color::rgb8(0xea, 0xec, 0xf0),
        .border = Color::rgb8(0xd0, 0xd4, 0xdb),
        .control_border = {},
        .text = Color::rgb8(0x1c, 0x1f, 0x24),
        .text_secondary = Color::rgb8(0x5a, 0x61, 0x6c),
        .caption = Color::rgb8(0x6b, 0x72, 0x7d),
        .accent = Color::rgb8(0x2f, 0x6f, 0xde),
        .focus = Color::rgb8(0x2f, 0x6f, 0xde),
        .active_row = Color::rgb8(0x2f, 0x6f, 0xde),
        .pressed_row = Color::rgb8(0xd6, 0xdb, 0xe4),
        .hovered_row = Color::rgb8(0xe3, 0xe7, 0xee),
        .marker = Color::rgb8(0x2f, 0x6f, 0xde),
        .success = Color::rgb8(0x1f, 0x8a, 0x4c),
        .warning = Color::rgb8(0xb5, 0x6a, 0x00),
        .danger = Color::rgb8(0xc6, 0x28, 0x28),
    };
    t.colors.control_border = control_border_of(t.colors);
    return t;
}

Theme Theme::dark()
{
    Theme t;
    t.name = "dark";
    t.is_dark = true;
    t.colors = Colors{
        .background = Color::rgb8(0x17, 0x19, 0x1d),
        .surface = Color::rgb8(0x22, 0x25, 0x2b),
        .panel = Color::rgb8(0x1d, 0x20, 0x25),
        .border = Color::rgb8(0x3a, 0x3f, 0x48),
        .control_border = {},
        .text = Color::rgb8(0xe8, 0xea, 0xee),
        .text_secondary = Color::rgb8(0xa9, 0xb0, 0xbb),
        .caption = Color::rgb8(0x8d, 0x95, 0xa1),
        .accent = Color::rgb8(0x5b, 0x95, 0xf5),
        .focus = Color::rgb8(0x7c, 0xab, 0xff),
        .active_row = Color::rgb8(0x5b, 0x95, 0xf5),
        .pressed_row = Color::rgb8(0x33, 0x38, 0x41),
        .hovered_row = Color::rgb8(0x2a, 0x2e, 0x35),
        .marker = Color::rgb8(0x5b, 0x95, 0xf5),
        .success = Color::rgb8(0x4c, 0xc3, 0x7c),
        .warning = Color::rgb8(0xe6, 0xa2, 0x3c),
        .danger = Color::rgb8(0xf0, 0x6a, 0x6a),
    };
    t.colors.control_border = control_border_of(t.colors);
    return t;
}

// Starts from the dark theme, so what isn't overwritten here keeps its dark value: is_dark, the
// pressed and hovered rows, the marker and the success, warning and danger colours.
Theme Theme::high_contrast()
{
    Theme t = dark();
    t.name = "high-contrast";
    t.is_high_contrast = true;
    t.colors.background = Color::rgb8(0, 0, 0);
    t.colors.surface = Color::rgb8(0, 0, 0);
    t.colors.panel = Color::rgb8(0, 0, 0);
    t.colors.border = Color::rgb8(0xff, 0xff, 0xff);
    t.colors.text = Color::rgb8(0xff, 0xff, 0xff);
    t.colors.text_secondary = Color::rgb8(0xff, 0xff, 0xff);
    t.colors.caption = Color::rgb8(0xff, 0xff, 0xff);
    t.colors.accent = Color::rgb8(0xff, 0xd6, 0x00);
    t.colors.focus = Color::rgb8(0xff, 0xd6, 0x00);
    t.colors.active_row = Color::rgb8(0xff, 0xd6, 0x00);
    // dark() derived this from its own greys, so it is searched again; the white border on black
    // passes at step 0 and is taken as it is.
    t.colors.control_border = control_border_of(t.colors);
    return t;
}

namespace {

// A row of the table below. The ten colours share one type, so the compiler can't notice two
// swapped columns; rows must keep exactly this order.
struct Palette {
    std::string_view name;
    bool is_dark;
    std::uint32_t background, surface, panel, border, text, text_secondary, accent, success, warning, danger;
};

// Each cast keeps the low eight bits after its shift: 0x0f1a2b gives 0x0f, 0x1a and 0x2b.
Color hex(std::uint32_t rgb)
{
    return Color::rgb8(static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                       static_cast<std::uint8_t>(rgb));
}

// Colours the table lacks are derived: focus, active row and marker take the accent, and rows move
// from the surface towards the text, so they darken on a light theme and lighten on a dark one. In
// OLED's red channel, 13 in the surface and 242 in the text, hovered gives about 29 and pressed
// about 45.
Theme from_palette(const Palette& p)
{
    Theme t;
    t.name = std::string(p.name);
    t.is_dark = p.is_dark;
    const Color text = hex(p.text);
    const Color surface = hex(p.surface);
    const Color accent = hex(p.accent);
    t.colors = Colors{
        .background = hex(p.background),
        .surface = surface,
        .panel = hex(p.panel),
        .border = hex(p.border),
        .control_border = {},
        .text = text,
        .text_secondary = hex(p.text_secondary),
        .caption = mix(hex(p.text_secondary), surface, 0.15f),
        .accent = accent,
        .focus = accent,
        .active_row = accent,
        .pressed_row = mix(surface, text, 0.14f),
        .hovered_row = mix(surface, text, 0.07f),
        .marker = accent,
        .success = hex(p.success),
        .warning = hex(p.warning),
        .danger = hex(p.danger),
    };
    t.colors.control_border = control_border_of(t.colors);
    return t;
}

// The desktop's named themes beside "Dark" and "Light"; every one keeps body
// text at 4.5:1 or better on its surfaces.
constexpr Palette palettes[] = {
    {"Vesk Blue", true, 0x0f1a2b, 0x16253b, 0x132033, 0x2c4163, 0xe6eefb, 0xa8bad6, 0x5fa8ff, 0x4cc38a, 0xe6b04c, 0xff7a7a},
    {"Catppuccin Mocha", true, 0x1e1e2e, 0x282a3c, 0x181825, 0x45475a, 0xcdd6f4, 0xa6adc8, 0x89b4fa, 0xa6e3a1, 0xf9e2af, 0xf38ba8},
    {"Catppuccin Latte", false, 0xeff1f5, 0xfbfcfd, 0xe6e9ef, 0xccd0da, 0x4c4f69, 0x5c5f77, 0x1e66f5, 0x40a02b, 0xdf8e1d, 0xd20f39},
    {"Dracula", true, 0x21222c, 0x282a36, 0x1e1f29, 0x44475a, 0xf8f8f2, 0xbfc3d9, 0xbd93f9, 0x50fa7b, 0xffb86c, 0xff5555},
    {"Nord", true, 0x2e3440, 0x3b4252, 0x2b303b, 0x4c566a, 0xeceff4, 0xd8dee9, 0x88c0d0, 0xa3be8c, 0xebcb8b, 0xbf616a},
    {"Gruvbox", true, 0x282828, 0x32302f, 0x1d2021, 0x504945, 0xebdbb2, 0xbdae93, 0xfabd2f, 0xb8bb26, 0xfe8019, 0xfb4934},
    {"Gruvbox Light", false, 0xfbf1c7, 0xfdf6d9, 0xf2e5bc, 0xd5c4a1, 0x3c3836, 0x504945, 0x076678, 0x79740e, 0xaf3a03, 0x9d0006},
    {"Solarized", true, 0x002b36, 0x073642, 0x00212b, 0x2a5560, 0xeee8d5, 0x93a1a1, 0x268bd2, 0x859900, 0xb58900, 0xdc322f},
    {"OLED", true, 0x000000, 0x0d0d0f, 0x000000, 0x2a2a2e, 0xf2f2f2, 0xb3b3b8, 0x5b95f5, 0x4cc37c, 0xe6a23c, 0xf06a6a},
    {"Beige", false, 0xf3ede2, 0xfbf8f2, 0xebe3d3, 0xd6cbb5, 0x2f2a22, 0x5e5547, 0x8a5a1c, 0x3f7d3a, 0x9a5b00, 0xb3261e},
};

Theme renamed(Theme theme, std::string_view name)
{
    theme.name = std::string(name);
    return theme;
}

} // namespace

// Matching is exact and case matters: "light" and "Light" share their colours but report different
// names. "Custom", the name configured() gives, isn't found here and yields nullopt.
std::optional<Theme> Theme::named(std::string_view name)
{
    if (name == "light")
        return light();
    if (name == "dark")
        return dark();
    if (name == "high-contrast")
        return high_contrast();
    if (name == "Light")
        return renamed(light(), name);
    if (name == "Dark")
        return renamed(dark(), name);
    for (const Palette& palette : palettes)
        if (palette.name == name)
            return from_palette(palette);
    return std::nullopt;
}

Theme Theme::configured()
{
    // The desktop keeps no colours for a custom theme, so there is nothing
    // to read: a custom theme shows the dark palette under its own name.
    return renamed(dark(), "Custom");
}

// Callable only on a temporary or a moved theme. Returning by value lets calls be chained on a
// temporary without leaving a reference to it.
Theme Theme::with_ui_scale(float scale) &&
{
    ui_scale = scale;
    return std::move(*this);
}

Theme Theme::with_text_scale(float scale) &&
{
    text_scale = scale;
    return std::move(*this);
}

} // namespace vesk_ui
