/*
 * Builds the gallery in a test harness, lets it settle, clicks one field and writes the picture to
 * the path in the first argument. Exit code 2 means missing arguments or an unknown theme, 1 that
 * rendering the PNG failed.
 */
#include <cstdio>
#include <string>

#include "vesk_ui/testing/harness.hpp"
#include "vesk_ui/widgets/gallery.hpp"

// Renders the widget gallery headless to a PNG:
//   vesk-widget-gallery out.png [width height [scale [theme]]]
int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: vesk-widget-gallery out.png [width height [scale [theme]]]\n");
        return 2;
    }
    vesk_ui::testing::HarnessOptions options;
    options.viewport = vesk_ui::Viewport{1100.0, 1120.0, 1.0f, 1.0f};
    // Width and height are read only as a pair, and later arguments need the earlier ones: out.png
    // 800 600 2 sets the scale and keeps the default theme.
    if (argc >= 4) {
        options.viewport.width = std::stod(argv[2]);
        options.viewport.height = std::stod(argv[3]);
    }
    if (argc >= 5)
        options.viewport.display_scale = std::stof(argv[4]);
    if (argc >= 6) {
        auto theme = vesk_ui::Theme::named(argv[5]);
        if (!theme) {
            std::fprintf(stderr, "vesk-widget-gallery: no theme named %s\n", argv[5]);
            return 2;
        }
        options.theme = std::move(*theme);
    }
    vesk_ui::testing::Harness harness(vesk_ui::gallery::make_gallery, options);
    harness.run_until_settled();
    // Focus shows on the device-name field, with its caret.
    if (auto* field = harness.find_by_id("device-name"))
        harness.click(*field);
    // Runs one more frame after the click, so the picture includes the new focus.
    harness.frame();
    auto written = harness.render_png(argv[1]);
    if (!written) {
        std::fprintf(stderr, "vesk-widget-gallery: %s\n", written.error().text.c_str());
        return 1;
    }
    return 0;
}
