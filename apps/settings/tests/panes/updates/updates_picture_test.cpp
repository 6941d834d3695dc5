// The Updates page over the seed machine after an update check staged the
// next image:
// VESK_SETTINGS_PICTURES=docs writes docs/panes/updates.png,
// docs/panes/updates-dark.png and docs/panes/updates-2x.png.

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "actions/operation_kind.hpp"
#include "panes/updates/updates_pane.hpp"
#include "pictures.hpp"
#include "test_support.hpp"
#include "updates_fixture.hpp"

namespace {

using settings::panes::UpdatesPane;

void settle(vesk_ui::testing::Harness& harness)
{
    for (int round = 0; round < 40; ++round) {
        harness.run_until_settled(20);
        auto found = harness.find_by_type("UpdatesPane");
        ASSERT_FALSE(found.empty());
        auto* pane = dynamic_cast<UpdatesPane*>(found.front());
        if (!pane->model().busy())
            return;
        ASSERT_TRUE(pane->model().wait_for_workers(updates_fixture::worker_limit));
    }
}

TEST(UpdatesPicture, Page)
{
    VESK_SKIP_UNLESS_WRITING_PICTURES();
    for (const auto& picture : settings::testing::pane_pictures(
             "updates", settings::testing::PictureSet::LightDarkDouble, 1900.0)) {
        settings::testing::IsolatedHome home;
        updates_fixture::UpdatesMachine system;
        // Tall enough for the whole page, from the status to the way back.
        vesk_ui::testing::Harness harness(
            [&]() -> vesk_ui::WidgetBox {
                auto made = settings::SettingsApp::create_over(system.machine());
                made->select_pane(settings::sections::updates);
                return made;
            },
            picture.options());
        settle(harness);
        auto started = harness.start_operation(settings::actions::operation_kind::effect, "settings.update-operation",
                                               R"("Check")");
        settle(harness);
        (void)harness.poll(started.handle);
        settle(harness);
        picture.write(harness);
    }
}

} // namespace
