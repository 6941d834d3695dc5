#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "vesk_ui/geometry.hpp"
#include "vesk_ui/scene.hpp"
#include "vesk_ui/text.hpp"
#include "vesk_ui/theme.hpp"
#include "vesk_ui/records.hpp"

namespace vesk_ui {

// How long the pointer rests on a widget before its tooltip shows.
inline constexpr std::chrono::milliseconds tooltip_delay{500};

// The tooltip of the widget the pointer rests on. The rest is timed from
// the last pointer move; the window asks for the tip once, when the rest is
// over, never while the pointer moves. A shown tip stays while the pointer
// moves inside the widget it belongs to, and goes on leaving it, on a key,
// a press or the wheel; after those it waits for the next move.
class TooltipTracker {
public:
    struct Shown {
        // The widget's rectangle and where the pointer rested (logical).
        Rect anchor;
        Point at;
        std::string text;
        // Where it was last drawn.
        Rect box;
    };

    // Answers whether a shown tip went away.
    bool pointer_moved(Point logical, Clock::time_point at);
    // Answers whether a shown tip went away.
    bool dismiss();
    // When the rest is over; none while no rest is being timed.
    std::optional<Clock::time_point> due() const { return due_; }
    // Where the pointer rests, once the rest is over.
    Point resting_point() const { return resting_; }
    // The rest is over: `tip` is what the widget under the pointer offers.
    // Answers whether what is shown changed.
    bool rest_over(std::optional<std::pair<Rect, std::string>> tip);
    // The tree changed under a shown tip: it shows what the widget offers
    // now (nothing hides it). Answers whether what is shown changed.
    bool refresh(std::optional<std::pair<Rect, std::string>> tip);
    const std::optional<Shown>& shown() const { return shown_; }

    // Draws the shown tip over everything, below the pointer (above it
    // where the window ends), kept inside `window`.
    void draw(Scene& scene, const Affine& transform, const Rect& window, const TextRenderer& text,
              const Theme& theme, float scale);

private:
    std::optional<Clock::time_point> due_;
    Point resting_;
    std::optional<Shown> shown_;
};

} // namespace vesk_ui
