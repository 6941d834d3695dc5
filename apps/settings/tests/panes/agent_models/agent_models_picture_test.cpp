// The Agent Models page over the seed machine's model manager, in the light
// theme, the dark theme and at twice the density:
// VESK_SETTINGS_PICTURES=docs writes docs/panes/agent_models.png,
// docs/panes/agent_models-dark.png and docs/panes/agent_models-2x.png.

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "actions/agent_operations.hpp"
#include "agent_models_app.hpp"

namespace {

using namespace agent_models_fixture;

TEST(AgentModelsPicture, Page)
{
    const char* folder = std::getenv("VESK_SETTINGS_PICTURES");
    if (folder == nullptr || *folder == '\0')
        GTEST_SKIP() << "set VESK_SETTINGS_PICTURES to the docs folder to write the pictures";
    struct Picture {
        const char* file;
        vesk_ui::Theme theme;
        float display_scale;
        double height;
    };
    const Picture pictures[] = {{"panes/agent_models.png", vesk_ui::Theme::light(), 1.0f, 800.0},
                                {"panes/agent_models-dark.png", vesk_ui::Theme::dark(), 1.0f, 800.0},
                                {"panes/agent_models-2x.png", vesk_ui::Theme::light(), 2.0f, 800.0},
                                {"panes/agent_models-full.png", vesk_ui::Theme::light(), 1.0f, 3000.0}};
    for (const auto& picture : pictures) {
        auto options = tall_window();
        options.viewport = vesk_ui::Viewport{1280.0, picture.height, 1.0f, picture.display_scale};
        options.theme = picture.theme;
        AgentModelsApp app(slow_seed(), options);
        if (picture.height > 800.0) {
            // The whole page shows a hosted provider's rows too.
            using ProviderOp = settings::actions::AgentProviderOperation;
            ASSERT_TRUE(app.run(ProviderOp{ProviderOp::Add{"anthropic"}}).succeeded);
            app.settle();
        }
        const auto path = std::filesystem::path(folder) / picture.file;
        std::filesystem::create_directories(path.parent_path());
        auto written = app.harness.render_png(path);
        ASSERT_TRUE(written) << written.error().text;
    }
}

} // namespace
