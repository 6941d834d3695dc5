#pragma once

#include <string>
#include <vector>

#include "vesk_ui/theme.hpp"

// The colours the stock controls draw their boundaries and states in, in
// one place, so that a check can hold every one of them to 3:1 against
// what lies behind it in every theme.
namespace vesk_ui::control_colors {

// The outline of a field, a dropdown, a bordered button, a switch that is
// off and a slider's track; a hovered control's is stronger.
Color outline(const Theme& theme, bool hovered = false);
// A switch's track: the accent when on, the outline when off.
Color switch_track(const Theme& theme, bool on, bool hovered = false);
// The fill of a suggested or destructive button from its theme colour,
// taken towards the text where the theme's own colour stands out less than
// 3:1 from the card or the page.
Color button_fill(const Theme& theme, const Color& base);
// The knob on a track: white or near-black, whichever stands out more.
Color knob_on(const Color& track);

// One boundary or state mark of a control against what lies behind it.
struct ContrastPair {
    std::string what;
    Color mark;
    Color behind;
};
// Every such pair the stock controls draw in `theme`, enabled, in each of
// their states (rest, hovered, pressed, focused, on and off), over the
// surfaces they stand on (a card and the page).
std::vector<ContrastPair> contrast_pairs(const Theme& theme);

} // namespace vesk_ui::control_colors
