#pragma once

#include <cstdint>

#include "vesk_ui/geometry.hpp"
#include "vesk_ui/scene.hpp"

namespace vesk_ui {

// Icon codes of the toolkit's line icons. A code names a picture, not a
// place in a list: codes without a glyph of their own draw the fallback.
namespace icon {
inline constexpr std::uint8_t AppsGrid = 0;
inline constexpr std::uint8_t Settings = 1;
inline constexpr std::uint8_t Mouse = 2;
inline constexpr std::uint8_t Keyboard = 3;
inline constexpr std::uint8_t Users = 4;
inline constexpr std::uint8_t Printer = 5;
inline constexpr std::uint8_t Globe = 6;
inline constexpr std::uint8_t Network = 7;
inline constexpr std::uint8_t Bluetooth = 8;
inline constexpr std::uint8_t Display = 9;
inline constexpr std::uint8_t Battery = 10;
inline constexpr std::uint8_t ShieldLock = 11;
inline constexpr std::uint8_t Storage = 56;
inline constexpr std::uint8_t Palette = 66;
inline constexpr std::uint8_t Accessibility = 67;
inline constexpr std::uint8_t Info = 70;
inline constexpr std::uint8_t Devices = 71;
inline constexpr std::uint8_t Bell = 73;
inline constexpr std::uint8_t Updates = 76;
inline constexpr std::uint8_t Clock = 85;
inline constexpr std::uint8_t Speaker = 89;
// Things a pane lists: device kinds, people, applications.
inline constexpr std::uint8_t Headset = 120;
inline constexpr std::uint8_t Phone = 121;
inline constexpr std::uint8_t Computer = 122;
inline constexpr std::uint8_t User = 123;
inline constexpr std::uint8_t App = 124;
inline constexpr std::uint8_t Mail = 135;
// Wi-Fi signal from none (0) to full (4): the unlit arcs are drawn faint.
inline constexpr std::uint8_t WifiSignal0 = 125;
inline constexpr std::uint8_t WifiSignal1 = 126;
inline constexpr std::uint8_t WifiSignal2 = 127;
inline constexpr std::uint8_t WifiSignal3 = 128;
inline constexpr std::uint8_t WifiSignal4 = 129;
// Disclosure and status marks.
inline constexpr std::uint8_t ChevronRight = 130;
inline constexpr std::uint8_t ChevronDown = 131;
inline constexpr std::uint8_t ChevronUp = 132;
inline constexpr std::uint8_t Warning = 133;
inline constexpr std::uint8_t CheckCircle = 134;
} // namespace icon

// The one drawing of the line icons, shared by IconWidget and every widget
// that puts an icon beside its own content.
struct Icon {
    // Line width in units of the 24-unit grid the glyphs are designed on.
    static constexpr double default_stroke = 1.75;

    // Draws the glyph of `code` in `color` into `square` (a rectangle that is
    // not square is drawn into its centred square). Everything drawn stays
    // inside the square for strokes up to 2 grid units.
    static void draw(Scene& scene, const Affine& transform, std::uint8_t code, const Rect& square, const Color& color,
                     double stroke = default_stroke);

    // Whether `code` has a glyph of its own rather than the fallback.
    static bool has_glyph(std::uint8_t code);
};

} // namespace vesk_ui
