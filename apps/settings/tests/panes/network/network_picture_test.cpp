// The picture of the Network pane for the documentation, on the seeded
// machine, written only when VESK_NETWORK_SCREENSHOT names the file.

#include <gtest/gtest.h>

#include <cstdlib>

#include "test_support.hpp"

namespace {

TEST(NetworkPicture, SeededMachine)
{
    auto options = settings::testing::AppHarness::default_options();
    options.viewport.height = 2600.0;
    settings::testing::AppHarness app({}, options);
    app.harness.run_until_settled(20);
    ASSERT_FALSE(app.harness.find_by_type("NetworkPane").empty());
    const char* target = std::getenv("VESK_NETWORK_SCREENSHOT");
    if (target == nullptr)
        GTEST_SKIP() << "set VESK_NETWORK_SCREENSHOT to write the picture";
    ASSERT_TRUE(app.harness.render_png(target));
}

} // namespace
