// The floor a keystroke and a click are compared with: a bare SDL2 window
// that paints straight into its window surface and answers each typed letter
// by repainting one text field, and each button release by repainting one
// title where the application's page header stands. Only the repainted
// rectangle goes to the X server, as the application sends only what changed.
#include <SDL.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <string>

namespace {

constexpr SDL_Rect field{10, 10, 244, 36};
constexpr SDL_Rect title{300, 20, 600, 60};

class Canvas {
public:
    explicit Canvas(SDL_Window* window) : window_(window) {}
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    ~Canvas() { release(); }

    // The window's surface is made again when the window changes size, so it
    // is asked for before each paint.
    cairo_t* begin()
    {
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (surface == nullptr)
            return nullptr;
        if (surface != surface_ || surface->pixels != pixels_) {
            release();
            surface_ = surface;
            pixels_ = surface->pixels;
            image_ = cairo_image_surface_create_for_data(static_cast<unsigned char*>(surface->pixels),
                                                         CAIRO_FORMAT_ARGB32, surface->w, surface->h, surface->pitch);
            cr_ = cairo_create(image_);
            layout_ = pango_cairo_create_layout(cr_);
            PangoFontDescription* font = pango_font_description_from_string("Sans 11");
            pango_layout_set_font_description(layout_, font);
            pango_font_description_free(font);
        }
        return cr_;
    }

    void text(const SDL_Rect& box, double grey, const std::string& text)
    {
        cairo_set_source_rgb(cr_, 1, 1, 1);
        cairo_rectangle(cr_, box.x, box.y, box.w, box.h);
        cairo_fill(cr_);
        pango_layout_set_text(layout_, text.c_str(), -1);
        cairo_set_source_rgb(cr_, grey, grey, grey);
        cairo_move_to(cr_, box.x + 10, box.y + 8);
        pango_cairo_show_layout(cr_, layout_);
    }

    void show(const SDL_Rect& box)
    {
        cairo_surface_flush(image_);
        SDL_UpdateWindowSurfaceRects(window_, &box, 1);
    }

private:
    void release()
    {
        if (layout_ != nullptr)
            g_object_unref(layout_);
        if (cr_ != nullptr)
            cairo_destroy(cr_);
        if (image_ != nullptr)
            cairo_surface_destroy(image_);
        layout_ = nullptr;
        cr_ = nullptr;
        image_ = nullptr;
    }

    SDL_Window* window_;
    SDL_Surface* surface_ = nullptr;
    void* pixels_ = nullptr;
    cairo_surface_t* image_ = nullptr;
    cairo_t* cr_ = nullptr;
    PangoLayout* layout_ = nullptr;
};

} // namespace

int main()
{
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "0");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return 1;
    SDL_Window* window = SDL_CreateWindow("input floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 800,
                                          SDL_WINDOW_HIDDEN);
    if (window == nullptr)
        return 1;
    SDL_ShowWindow(window);
    Canvas canvas(window);
    std::string typed;
    int clicks = 0;
    auto title_text = [&] { return clicks % 2 == 0 ? "Network" : "Bluetooth"; };
    // The whole window once, with the field's placeholder and a title, so the
    // fonts are loaded before any input as in a started application.
    auto paint_all = [&] {
        cairo_t* cr = canvas.begin();
        if (cr == nullptr)
            return;
        cairo_set_source_rgb(cr, 0.96, 0.96, 0.97);
        cairo_paint(cr);
        canvas.text(field, typed.empty() ? 0.5 : 0.0, typed.empty() ? "Search settings" : typed);
        canvas.text(title, 0.0, title_text());
        cairo_surface_flush(cairo_get_target(cr));
        SDL_UpdateWindowSurface(window);
    };
    paint_all();
    SDL_StartTextInput();
    for (SDL_Event event;;) {
        if (SDL_WaitEvent(&event) == 0 || event.type == SDL_QUIT)
            return 0;
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED) {
            paint_all();
        } else if (event.type == SDL_TEXTINPUT && canvas.begin() != nullptr) {
            typed += event.text.text;
            canvas.text(field, 0.0, typed);
            canvas.show(field);
        } else if (event.type == SDL_MOUSEBUTTONUP && canvas.begin() != nullptr) {
            ++clicks;
            canvas.text(title, 0.0, title_text());
            canvas.show(title);
        }
    }
}
