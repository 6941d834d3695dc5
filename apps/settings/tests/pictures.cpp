/*
 * Renders application pages to PNG files below the folder an environment variable names.
 * pane_pictures() lists the variants of one pane, and write_section_pictures() opens a new
 * application for each, with the window options() describes, lets it settle, and has write() save
 * the frame.
 */
#include "pictures.hpp"

#include <cstdlib>

#include "test_support.hpp"

namespace settings::testing {

vesk_ui::testing::HarnessOptions Picture::options() const
{
    auto made = AppHarness::default_options();
    made.viewport = vesk_ui::Viewport{width, height, ui_scale, display_scale};
    made.theme = theme;
    return made;
}

void Picture::write(vesk_ui::testing::Harness& harness) const
{
    // The assertions here return from this function only, so after a failure the caller's loop
    // goes on to the next picture.
    auto folder = pictures_folder();
    ASSERT_TRUE(folder) << "VESK_SETTINGS_PICTURES is not set";
    const auto path = *folder / file;
    std::error_code made_error;
    std::filesystem::create_directories(path.parent_path(), made_error);
    ASSERT_FALSE(made_error) << path.parent_path() << ": " << made_error.message();
    auto written = harness.render_png(path);
    ASSERT_TRUE(written) << path << ": " << written.error().text;
}

std::vector<Picture> pane_pictures(std::string_view stem, PictureSet set, double height)
{
    // The stem "users" with LightDark gives panes/users.png and panes/users-dark.png.
    const std::string base = "panes/" + std::string(stem);
    std::vector<Picture> pictures{{base + ".png", vesk_ui::Theme::light(), 1.0f, height}};
    if (set != PictureSet::Light)
        pictures.push_back({base + "-dark.png", vesk_ui::Theme::dark(), 1.0f, height});
    if (set == PictureSet::LightDarkDouble)
        pictures.push_back({base + "-2x.png", vesk_ui::Theme::light(), 2.0f, height});
    return pictures;
}

std::optional<std::filesystem::path> pictures_folder()
{
    const char* folder = std::getenv("VESK_SETTINGS_PICTURES");
    // A variable set to an empty string counts as unset.
    if (folder == nullptr || *folder == '\0')
        return std::nullopt;
    return std::filesystem::path(folder);
}

void write_section_pictures(PaneId section, const std::vector<Picture>& pictures,
                            const std::function<void(vesk_ui::testing::Harness&)>& prepare)
{
    for (const auto& picture : pictures) {
        // A new application per picture keeps what `prepare` changed in one from showing in the
        // next.
        AppHarness app([section](SettingsApp& made) { made.select_pane(section); }, picture.options());
        app.harness.run_until_settled(20);
        if (prepare) {
            prepare(app.harness);
            // Settles again, so the frame shows the outcome of `prepare`.
            app.harness.run_until_settled(20);
        }
        picture.write(app.harness);
    }
}

} // namespace settings::testing
