// The Agent Models page over the seed machine's model manager, in the light
// theme, the dark theme and at twice the density:
// VESK_SETTINGS_PICTURES=docs writes docs/panes/agent_models.png,
// docs/panes/agent_models-dark.png and docs/panes/agent_models-2x.png.

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "actions/agent_operations.hpp"
#include "agent_models_app.hpp"
#include "pictures.hpp"

namespace {

using namespace agent_models_fixture;

TEST(AgentModelsPicture, Page)
{
    VESK_SKIP_UNLESS_WRITING_PICTURES();
    auto pictures = settings::testing::pane_pictures("agent_models");
    pictures.push_back({"panes/agent_models-full.png", vesk_ui::Theme::light(), 1.0f, 3000.0});
    for (const auto& picture : pictures) {
        auto options = tall_window();
        options.viewport = picture.options().viewport;
        options.theme = picture.theme;
        AgentModelsApp app(slow_seed(), options);
        if (picture.height > 800.0) {
            // The whole page shows a hosted provider's rows too.
            using ProviderOp = settings::actions::AgentProviderOperation;
            ASSERT_TRUE(app.run(ProviderOp{ProviderOp::Add{"anthropic"}}).succeeded);
            app.settle();
        }
        picture.write(app.harness);
    }
}

} // namespace
