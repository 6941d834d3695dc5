// The application on the real machine's services in a real window, driven
// through the launcher's own loop: an answer that comes late from a service
// must reach the screen without any input after it.

#include <gtest/gtest.h>

#include "base/testing/scoped_env.hpp"
#include "bus_fixture.hpp"
#include "settings_app.hpp"
#include "test_support.hpp"
#include "vesk_ui/testing/real_loop.hpp"

namespace settings {
namespace {

using vesk_ui::testing::RealLoop;

// NetworkManager frozen: the page says it is reading, and once the worker's
// call times out the unavailable sentence is painted with no input at all.
TEST(SystemMachineWindow, AServiceThatNeverAnswersIsShownAsSuchWithNoInput)
{
    constexpr const char* nm = "org.freedesktop.NetworkManager";
    auto display = vesk_ui::testing::PrivateDisplay::start(1280, 800);
    if (!display)
        GTEST_SKIP() << "no X server could be started for a real window: " << display.error().text;
    testing::IsolatedHome home;
    vesk::testing::ScopedEnv machine_kind{"VESK_MACHINE", "system"};
    auto bus = system_backend::testing::MockBus::start();
    ASSERT_TRUE(bus);
    ASSERT_TRUE(bus->start_template("networkmanager", nm));
    bus->pause(nm);

    auto loop = RealLoop::start(
        *display, [] { return SettingsApp::create(); },
        vesk_ui::testing::RealLoopOptions{.size = {1280, 800}, .application_id = "so.vesk.settings-window-test"});
    ASSERT_TRUE(loop) << loop.error().text;
    EXPECT_TRUE((*loop)->wait_for_text("Reading network state\u2026").has_value());
    EXPECT_TRUE((*loop)->wait_for_text("The network service did not answer in time").has_value())
        << "the late answer was never painted";
    bus->resume(nm);
}

} // namespace
} // namespace settings
