#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "vesk_ui/clipboard.hpp"
#include "vesk_ui/event.hpp"
#include "vesk_ui/launch.hpp"
#include "vesk_ui/raster.hpp"

namespace vesk_ui::launch {

// The toolkit's wheel event for SDL's wheel values (positive: away from the
// person, to the right), at a point in device pixels. `flipped`: the
// platform reported the values reversed (natural scrolling).
Event wheel_event(Point device_position, double sdl_x, double sdl_y, bool flipped);

// What the window reports between frames, already in the toolkit's terms.
struct WindowInput {
    std::vector<Event> events;
    bool close_requested = false;
    // The drawable changed size or content was lost: lay out and paint all.
    bool geometry_changed = false;
    bool exposed = false;
    std::optional<bool> focused;
};

// A rectangle of the screen, in the window system's pixels.
struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// Where a window of `width` x `height` opens in the usable `area` of its
// screen: at that size where it fits, else as large as the area, and
// centred in it, so that no part (the sidebar, the search field) starts off
// the screen. An empty area (unknown) keeps the size, at the origin.
ScreenRect fit_window(int width, int height, const ScreenRect& area);

// The desktop's clipboard, through SDL. Used on the thread that owns the
// window.
class SdlClipboard final : public Clipboard {
public:
    std::string text() const override;
    void set_text(std::string_view text) override;
};

struct WindowOptions {
    std::string title;
    WindowSize logical_size;
    bool resizable = false;
    bool maximized = false;
};

// The SDL window of the launcher. It opens at the logical size times the
// display's scale, presents frames painted in device pixels and hands input back in
// device pixels. User-interface thread only.
class SdlWindow {
public:
    // Fails when SDL cannot reach a display; the launcher then runs headless.
    static vesk::Result<SdlWindow> open(const WindowOptions& options);

    SdlWindow(SdlWindow&&) noexcept;
    SdlWindow& operator=(SdlWindow&&) noexcept;
    ~SdlWindow();

    // Device pixels per logical pixel.
    float scale() const;
    // The drawable in device pixels.
    int pixel_width() const;
    int pixel_height() const;
    // The window's size in logical pixels, for the window-state store.
    WindowSize logical_size() const;

    // Shows a frame of premultiplied ARGB8888 pixels: only the given areas
    // of it, or all of it when none are given. While a resize makes the
    // frame and the drawable differ in size, the overlap is shown whole.
    void present(const std::uint8_t* argb32, int width, int height, int stride,
                 std::span<const PixelRect> areas = {});

    // The window's own pixels, when a frame can be painted straight into
    // them (32-bit RGB rows without padding): device pixels, valid until the
    // window changes size. present() then only sends them.
    struct FrameMemory {
        std::uint32_t* pixels = nullptr;
        int width = 0;
        int height = 0;
    };
    std::optional<FrameMemory> frame_memory();

    // Takes every event SDL has without waiting.
    WindowInput take_input();
    // Whether SDL holds events that take_input would return.
    bool has_pending_input();

    // The descriptor of the display connection, when the platform exposes
    // one (X11): the loop waits on it beside its own descriptors. Otherwise
    // -1, and the loop waits in short slices through wait_for_input.
    int connection_fd() const;
    // Waits at most `timeout_ms` for input when there is no connection fd.
    void wait_for_input(int timeout_ms);

    // Pointer shape by cursor code (3 pointing hand, 8 text, else arrow).
    void set_cursor(std::uint8_t code);

private:
    struct Impl;
    explicit SdlWindow(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace vesk_ui::launch
