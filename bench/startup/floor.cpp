// The floor the application's start is compared with: a bare SDL2 window
// (software renderer, no GL) that shows one cairo frame with one line of
// pango text, and shows it again on every expose until it is ended.
#include <SDL.h>
#include <cairo.h>
#include <pango/pangocairo.h>

int main()
{
    constexpr int width = 1280;
    constexpr int height = 800;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "0");
    // The cheapest way to a window: no GL driver behind it.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return 1;
    SDL_Window* window = SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                          SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
    if (window == nullptr)
        return 1;
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    SDL_Texture* texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
    SDL_ShowWindow(window);

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.96, 0.96, 0.97);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.2, 0.4, 0.8);
    cairo_rectangle(cr, 0, 0, 260, height);
    cairo_fill(cr);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("Sans 11");
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, "Network  Bluetooth  Sound  Displays", -1);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, 300, 40);
    pango_cairo_show_layout(cr, layout);
    cairo_surface_flush(surface);

    for (SDL_Event event;;) {
        SDL_UpdateTexture(texture, nullptr, cairo_image_surface_get_data(surface),
                          cairo_image_surface_get_stride(surface));
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
        do {
            if (SDL_WaitEvent(&event) == 0 || event.type == SDL_QUIT)
                return 0;
        } while (!(event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED));
    }
}
