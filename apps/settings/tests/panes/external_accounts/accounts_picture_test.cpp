// The External Accounts page with three accounts, in the light theme, the
// dark theme and at twice the density: VESK_SETTINGS_PICTURES=docs writes
// docs/panes/external_accounts.png, external_accounts-dark.png and
// external_accounts-2x.png.

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "account_seed.hpp"
#include "pictures.hpp"
#include "test_support.hpp"

namespace {

TEST(AccountsPicture, Page)
{
    VESK_SKIP_UNLESS_WRITING_PICTURES();
    for (const auto& picture : settings::testing::pane_pictures("external_accounts")) {
        settings::testing::IsolatedHome home;
        settings::testing::seed_accounts();
        vesk_ui::testing::Harness harness(
            [&]() -> vesk_ui::WidgetBox {
                auto made = settings::testing::make_test_app();
                made->select_pane(settings::sections::external_accounts);
                return made;
            },
            picture.options());
        harness.run_until_settled(20);
        picture.write(harness);
    }
}

} // namespace
