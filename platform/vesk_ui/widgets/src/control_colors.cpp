/*
 * Works out control colours from a theme by mixing its colours towards the text colour, and lists
 * them beside what they are drawn on. contrast_pairs calls the same functions that choose the
 * colours, so a change in one of them shows up in its list.
 */
#include "vesk_ui/widgets/control_colors.hpp"

namespace vesk_ui::control_colors {

namespace {

// Linear mix, where t of 0 gives a and 1 gives b: 0.2 and 1.0 mixed at 0.2 give 0.36. The result
// is opaque whatever alpha the inputs have.
Color mix(const Color& a, const Color& b, float t)
{
    return Color{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1.0f};
}

} // namespace

Color outline(const Theme& theme, bool hovered)
{
    const Color& rest = theme.colors.control_border;
    return hovered ? mix(rest, theme.colors.text, 0.2f) : rest;
}

Color switch_track(const Theme& theme, bool on, bool hovered)
{
    if (!on)
        return outline(theme, hovered);
    return hovered ? mix(theme.colors.accent, theme.colors.text, 0.12f) : theme.colors.accent;
}

// Tries the base colour, then moves towards the text colour in steps of 5 percent, and returns the
// first fill with a contrast of at least 3 against both surface and background. Step 3 is a 15
// percent mix and step 20 the text colour itself. If none passes, the base comes back unchanged.
Color button_fill(const Theme& theme, const Color& base)
{
    const Colors& c = theme.colors;
    for (int step = 0; step <= 20; ++step) {
        const Color fill = step == 0 ? base : mix(base, c.text, static_cast<float>(step) / 20.0f);
        if (Color::contrast(fill, c.surface) >= 3.0 && Color::contrast(fill, c.background) >= 3.0)
            return fill;
    }
    return base;
}

Color knob_on(const Color& track)
{
    const Color white{1.0f, 1.0f, 1.0f, 1.0f};
    const Color dark = Color::rgb8(0x12, 0x14, 0x18);
    // A tie goes to white.
    return Color::contrast(white, track) >= Color::contrast(dark, track) ? white : dark;
}

std::vector<ContrastPair> contrast_pairs(const Theme& theme)
{
    const Colors& c = theme.colors;
    std::vector<ContrastPair> pairs;
    for (const auto& [place, behind] : {std::pair{"on a card", c.surface}, std::pair{"on the page", c.background}}) {
        const std::string on = std::string(" ") + place;
        for (bool hovered : {false, true}) {
            const std::string state = hovered ? " (hovered)" : "";
            pairs.push_back({"control outline" + state + on, outline(theme, hovered), behind});
            for (bool is_on : {false, true}) {
                const Color track = switch_track(theme, is_on, hovered);
                const std::string which = is_on ? "switch on" : "switch off";
                pairs.push_back({which + " track" + state + on, track, behind});
                // A knob is compared with its track, not with the page, so its name has no place
                // in it and the same pair is listed once for each of the two places.
                pairs.push_back({which + " knob" + state, knob_on(track), track});
            }
        }
        pairs.push_back({"slider fill" + on, c.accent, behind});
        pairs.push_back({"slider knob ring" + on, c.accent, behind});
        pairs.push_back({"focus ring" + on, c.focus, behind});
        pairs.push_back({"open dropdown outline" + on, c.accent, behind});
        pairs.push_back({"suggested button" + on, button_fill(theme, c.accent), behind});
        pairs.push_back({"destructive button" + on, button_fill(theme, c.danger), behind});
    }
    return pairs;
}

} // namespace vesk_ui::control_colors
