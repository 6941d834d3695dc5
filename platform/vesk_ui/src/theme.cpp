#include "vesk_ui/theme.hpp"

namespace vesk_ui {

Color Colors::on_accent(double contrast) const
{
    const Color white{1.0f, 1.0f, 1.0f, 1.0f};
    const Color dark = Color::rgb8(0x12, 0x14, 0x18);
    if (Color::contrast(white, accent) >= contrast)
        return white;
    if (Color::contrast(dark, accent) >= contrast)
        return dark;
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
    return t;
}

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
    return t;
}

std::optional<Theme> Theme::named(std::string_view name)
{
    if (name == "light")
        return light();
    if (name == "dark")
        return dark();
    if (name == "high-contrast")
        return high_contrast();
    return std::nullopt;
}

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
