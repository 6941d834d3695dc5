#include "sdl_window.hpp"

#include <SDL.h>
#include <SDL_syswm.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fmt/format.h>
#include <string_view>
#include <vector>

namespace vesk_ui::launch {
namespace {

// The display's resolution in dots per inch, or 0 when unknown. On X11 the
// person's own choice (the Xft.dpi resource) comes first, then what the
// output reports, then the screen's size in millimetres.
float display_dpi(SDL_Window* window)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    Display* x11 = nullptr;
    if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11)
        x11 = info.info.x11.display;
    if (x11 != nullptr) {
        if (const char* xft = XGetDefault(x11, "Xft", "dpi")) {
            float dpi = std::strtof(xft, nullptr);
            if (dpi > 0)
                return dpi;
        }
    }
#endif
    float ddpi = 0, hdpi = 0, vdpi = 0;
    if (SDL_GetDisplayDPI(SDL_GetWindowDisplayIndex(window), &ddpi, &hdpi, &vdpi) == 0 && hdpi > 0)
        return hdpi;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (x11 != nullptr) {
        int screen = DefaultScreen(x11);
        int millimetres = DisplayWidthMM(x11, screen);
        if (millimetres > 0)
            return static_cast<float>(DisplayWidth(x11, screen)) * 25.4f / static_cast<float>(millimetres);
    }
#endif
    return 0.0f;
}

// Scales snap to quarter steps, so a display of 101 DPI is not drawn at a
// blurry 1.05.
float display_scale(SDL_Window* window)
{
    float dpi = display_dpi(window);
    if (!(dpi > 0))
        return 1.0f;
    float scale = std::round(dpi / 96.0f * 4.0f) / 4.0f;
    return std::clamp(scale, 1.0f, 4.0f);
}

Modifiers modifiers_of(Uint16 mod)
{
    return Modifiers{.shift = (mod & KMOD_SHIFT) != 0,
                     .ctrl = (mod & KMOD_CTRL) != 0,
                     .alt = (mod & KMOD_ALT) != 0,
                     .super = (mod & KMOD_GUI) != 0};
}

Key key_of(SDL_Keycode code)
{
    switch (code) {
    case SDLK_ESCAPE: return Key::Escape;
    case SDLK_TAB: return Key::Tab;
    case SDLK_BACKSPACE: return Key::Backspace;
    case SDLK_DELETE: return Key::Delete;
    case SDLK_HOME: return Key::Home;
    case SDLK_END: return Key::End;
    case SDLK_PAGEUP: return Key::PageUp;
    case SDLK_PAGEDOWN: return Key::PageDown;
    case SDLK_LEFT: return Key::ArrowLeft;
    case SDLK_RIGHT: return Key::ArrowRight;
    case SDLK_UP: return Key::ArrowUp;
    case SDLK_DOWN: return Key::ArrowDown;
    case SDLK_INSERT: return Key::Insert;
    case SDLK_RETURN: return Key::Enter;
    case SDLK_KP_ENTER: return Key::KeypadEnter;
    case SDLK_SPACE: return Key::Space;
    default: break;
    }
    if (code >= SDLK_F1 && code <= SDLK_F12)
        return function_key(static_cast<int>(code - SDLK_F1) + 1);
    if (code >= SDLK_F13 && code <= SDLK_F24)
        return function_key(static_cast<int>(code - SDLK_F13) + 13);
    return code >= 0x20 && code < 0x7f ? Key::Character : Key::Unknown;
}

std::uint8_t button_of(Uint8 sdl_button)
{
    switch (sdl_button) {
    case SDL_BUTTON_RIGHT: return SecondaryButton;
    case SDL_BUTTON_MIDDLE: return MiddleButton;
    default: return PrimaryButton;
    }
}

} // namespace

Event wheel_event(Point device_position, double sdl_x, double sdl_y, bool flipped)
{
    // SDL counts a turn away from the person (up) and a push to the right as
    // positive; natural scrolling reports both the other way and says so.
    if (flipped) {
        sdl_x = -sdl_x;
        sdl_y = -sdl_y;
    }
    // The toolkit counts content moving up (what is below comes into view)
    // as positive, so a turn towards the person is; sideways, content moving
    // left (what is to the right comes into view) is positive, as in SDL.
    return Event::wheel(device_position, sdl_x, -sdl_y);
}

ScreenRect fit_window(int width, int height, const ScreenRect& area)
{
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (area.width <= 0 || area.height <= 0)
        return ScreenRect{0, 0, width, height};
    width = std::min(width, area.width);
    height = std::min(height, area.height);
    return ScreenRect{area.x + (area.width - width) / 2, area.y + (area.height - height) / 2, width, height};
}

std::string SdlClipboard::text() const
{
    char* text = SDL_GetClipboardText();
    if (text == nullptr)
        return {};
    std::string out(text);
    SDL_free(text);
    return out;
}

void SdlClipboard::set_text(std::string_view text) { SDL_SetClipboardText(std::string(text).c_str()); }

struct SdlWindow::Impl {
    SDL_Window* window = nullptr;
    // Window coordinates to device pixels (above 1 where the platform scales
    // windows itself), and device pixels per logical pixel.
    float pointer_factor = 1.0f;
    float scale = 1.0f;
    int fd = -1;
    SDL_Cursor* cursors[3] = {nullptr, nullptr, nullptr};
    std::uint8_t cursor_code = 255;

    ~Impl()
    {
        for (SDL_Cursor* c : cursors)
            if (c)
                SDL_FreeCursor(c);
        if (window)
            SDL_DestroyWindow(window);
        SDL_Quit();
    }

    int drawable_width() const
    {
        int w = 0, h = 0;
        SDL_GetWindowSizeInPixels(window, &w, &h);
        return w;
    }
    int drawable_height() const
    {
        int w = 0, h = 0;
        SDL_GetWindowSizeInPixels(window, &w, &h);
        return h;
    }

    Point device_point(int x, int y) const
    {
        return Point{static_cast<double>(x) * pointer_factor, static_cast<double>(y) * pointer_factor};
    }
};

vesk::Result<SdlWindow> SdlWindow::open(const WindowOptions& options)
{
    // The launcher reads SIGINT and SIGTERM itself; SDL must not take them.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return vesk::fail(fmt::format("no display: {}", SDL_GetError()));
    auto impl = std::make_unique<Impl>();
    std::string_view driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (driver == "dummy" || driver == "offscreen")
        return vesk::fail(fmt::format("no display: SDL chose the {} video driver", driver));
    // Frames arrive painted, so the window only needs a place to copy them
    // to. On X11 that is the server's shared-memory image; left to itself SDL
    // would back the window with a GL texture instead, loading a GL driver,
    // its shader compiler and its threads for a copy (most of start-up time
    // and memory). Where the platform has no such native buffer (Wayland),
    // SDL's choice stands.
    if (driver == "x11")
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");

    Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
    if (options.resizable)
        flags |= SDL_WINDOW_RESIZABLE;
    if (options.maximized)
        flags |= SDL_WINDOW_MAXIMIZED;
    int width = static_cast<int>(options.logical_size.first);
    int height = static_cast<int>(options.logical_size.second);
    impl->window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                    height, flags);
    if (!impl->window)
        return vesk::fail(fmt::format("could not open a window: {}", SDL_GetError()));
    // Frames arrive painted and are copied into the window's own surface,
    // which takes updates of single rectangles: a frame that changed in one
    // place is sent to the display server in that place only.
    if (SDL_GetWindowSurface(impl->window) == nullptr)
        return vesk::fail(fmt::format("could not draw into the window: {}", SDL_GetError()));

    // Where the platform scales windows itself the drawable is already
    // larger than the window; elsewhere (X11) the window is enlarged by the
    // display's scale and its coordinates are device pixels.
    float ratio = static_cast<float>(impl->drawable_width()) / static_cast<float>(std::max(width, 1));
    if (ratio > 1.01f) {
        impl->pointer_factor = ratio;
        impl->scale = ratio;
    } else {
        impl->scale = display_scale(impl->window);
        if (impl->scale != 1.0f)
            SDL_SetWindowSize(impl->window, static_cast<int>(std::lround(width * impl->scale)),
                              static_cast<int>(std::lround(height * impl->scale)));
    }
    if (!options.maximized) {
        // A size kept from a larger screen (or enlarged by the scale) is
        // made to fit this one, and the window placed inside it.
        SDL_Rect usable{};
        const int display = SDL_GetWindowDisplayIndex(impl->window);
        if (display >= 0 && SDL_GetDisplayUsableBounds(display, &usable) == 0) {
            int w = 0, h = 0;
            SDL_GetWindowSize(impl->window, &w, &h);
            const ScreenRect place = fit_window(w, h, ScreenRect{usable.x, usable.y, usable.w, usable.h});
            if (place.width != w || place.height != h)
                SDL_SetWindowSize(impl->window, place.width, place.height);
            SDL_SetWindowPosition(impl->window, place.x, place.y);
        }
    }

    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(impl->window, &info) == SDL_TRUE) {
#if defined(SDL_VIDEO_DRIVER_X11)
        if (info.subsystem == SDL_SYSWM_X11)
            impl->fd = ConnectionNumber(info.info.x11.display);
#endif
    }
    impl->cursors[0] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    impl->cursors[1] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
    impl->cursors[2] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_IBEAM);
    SDL_ShowWindow(impl->window);
    SDL_StartTextInput();
    return SdlWindow(std::move(impl));
}

SdlWindow::SdlWindow(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SdlWindow::SdlWindow(SdlWindow&&) noexcept = default;
SdlWindow& SdlWindow::operator=(SdlWindow&&) noexcept = default;
SdlWindow::~SdlWindow() = default;

float SdlWindow::scale() const { return impl_->scale; }
int SdlWindow::pixel_width() const { return impl_->drawable_width(); }
int SdlWindow::pixel_height() const { return impl_->drawable_height(); }

WindowSize SdlWindow::logical_size() const
{
    auto to_logical = [&](int device) {
        return static_cast<std::uint32_t>(std::max(1L, std::lround(static_cast<float>(device) / impl_->scale)));
    };
    return {to_logical(pixel_width()), to_logical(pixel_height())};
}

void SdlWindow::present(const std::uint8_t* argb32, int width, int height, int stride,
                        std::span<const PixelRect> areas)
{
    if (width <= 0 || height <= 0)
        return;
    // The surface is made again after the window changed size.
    SDL_Surface* surface = SDL_GetWindowSurface(impl_->window);
    if (surface == nullptr)
        return;
    // During a resize the frame and the window may differ in size for a
    // moment; the overlap is shown until the next frame fits.
    const int w = std::min(width, surface->w);
    const int h = std::min(height, surface->h);
    const bool whole = areas.empty() || width != surface->w || height != surface->h;
    std::vector<SDL_Rect> rects;
    if (whole) {
        rects.push_back(SDL_Rect{0, 0, w, h});
    } else {
        for (const PixelRect& area : areas) {
            int left = std::clamp(area.x, 0, w);
            int top = std::clamp(area.y, 0, h);
            int right = std::clamp(area.x + area.width, 0, w);
            int bottom = std::clamp(area.y + area.height, 0, h);
            if (right > left && bottom > top)
                rects.push_back(SDL_Rect{left, top, right - left, bottom - top});
        }
    }
    if (rects.empty())
        return;
    // A frame painted straight into the surface needs no copy.
    if (argb32 != surface->pixels) {
        if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
            return;
        auto* pixels = static_cast<std::uint8_t*>(surface->pixels);
        const int bytes = surface->format->BytesPerPixel;
        for (const SDL_Rect& r : rects)
            SDL_ConvertPixels(r.w, r.h, SDL_PIXELFORMAT_ARGB8888,
                              argb32 + static_cast<std::ptrdiff_t>(r.y) * stride + static_cast<std::ptrdiff_t>(r.x) * 4,
                              stride, surface->format->format,
                              pixels + static_cast<std::ptrdiff_t>(r.y) * surface->pitch +
                                  static_cast<std::ptrdiff_t>(r.x) * bytes,
                              surface->pitch);
        if (SDL_MUSTLOCK(surface))
            SDL_UnlockSurface(surface);
    }
    SDL_UpdateWindowSurfaceRects(impl_->window, rects.data(), static_cast<int>(rects.size()));
}

std::optional<SdlWindow::FrameMemory> SdlWindow::frame_memory()
{
    SDL_Surface* surface = SDL_GetWindowSurface(impl_->window);
    if (surface == nullptr || surface->pixels == nullptr || SDL_MUSTLOCK(surface))
        return std::nullopt;
    // The alpha byte of an RGB888 surface is unused, so premultiplied ARGB
    // words painted over an opaque background show as they are.
    const Uint32 format = surface->format->format;
    if ((format != SDL_PIXELFORMAT_ARGB8888 && format != SDL_PIXELFORMAT_RGB888) || surface->pitch != surface->w * 4)
        return std::nullopt;
    return FrameMemory{static_cast<std::uint32_t*>(surface->pixels), surface->w, surface->h};
}

WindowInput SdlWindow::take_input()
{
    WindowInput input;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT:
            input.close_requested = true;
            break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
            case SDL_WINDOWEVENT_CLOSE: input.close_requested = true; break;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
            case SDL_WINDOWEVENT_RESIZED: input.geometry_changed = true; break;
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_RESTORED: input.exposed = true; break;
            case SDL_WINDOWEVENT_FOCUS_GAINED: input.focused = true; break;
            case SDL_WINDOWEVENT_FOCUS_LOST: input.focused = false; break;
            case SDL_WINDOWEVENT_LEAVE: {
                Event leave;
                leave.kind = event_kind::PointerLeave;
                input.events.push_back(leave);
                break;
            }
            default: break;
            }
            break;
        case SDL_MOUSEMOTION:
            input.events.push_back(Event::pointer_move(impl_->device_point(e.motion.x, e.motion.y)));
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            input.events.push_back(Event::pointer_button(impl_->device_point(e.button.x, e.button.y),
                                                         button_of(e.button.button),
                                                         e.type == SDL_MOUSEBUTTONDOWN));
            break;
        case SDL_MOUSEWHEEL:
            // Where the pointer was when the wheel turned, not where it is now.
            input.events.push_back(wheel_event(impl_->device_point(e.wheel.mouseX, e.wheel.mouseY), e.wheel.preciseX,
                                               e.wheel.preciseY, e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED));
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            Key key = key_of(e.key.keysym.sym);
            if (key == Key::Unknown)
                break;
            Modifiers mods = modifiers_of(e.key.keysym.mod);
            // Printable keys arrive as text input; only shortcuts (with Ctrl,
            // Alt or Super) travel as character keys.
            if (key == Key::Character && !mods.ctrl && !mods.alt && !mods.super)
                break;
            Event event = e.type == SDL_KEYDOWN ? Event::key_press(key, mods) : Event::key_release(key, mods);
            event.repeat = e.key.repeat != 0;
            if (key == Key::Character)
                event.text = std::string(1, static_cast<char>(e.key.keysym.sym));
            input.events.push_back(std::move(event));
            break;
        }
        case SDL_TEXTINPUT:
            input.events.push_back(Event::text_input(e.text.text));
            break;
        default:
            break;
        }
    }
    return input;
}

bool SdlWindow::has_pending_input()
{
    SDL_PumpEvents();
    return SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE;
}

int SdlWindow::connection_fd() const { return impl_->fd; }

void SdlWindow::wait_for_input(int timeout_ms)
{
    if (SDL_WaitEventTimeout(nullptr, std::max(timeout_ms, 0)) == 1)
        return;
}

void SdlWindow::set_cursor(std::uint8_t code)
{
    if (code == impl_->cursor_code)
        return;
    impl_->cursor_code = code;
    SDL_Cursor* cursor = code == 3 ? impl_->cursors[1] : code == 8 ? impl_->cursors[2] : impl_->cursors[0];
    if (cursor)
        SDL_SetCursor(cursor);
}

} // namespace vesk_ui::launch
