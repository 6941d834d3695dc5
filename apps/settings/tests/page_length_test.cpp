// Notifications in a real window at 800×600 at 150 %, the smallest view a
// page is read in: a list of every installed application's rules stays a
// walk of the wheel from the page's top to its end, each application a row
// whose rules unfold under it.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "pane_id.hpp"
#include "real_window.hpp"
#include "vesk_ui/widgets/app_shell.hpp"

namespace settings {
namespace {

using namespace real_window;

// As many notches as a person turns the wheel to read a long page through
// without giving up on finding its end.
constexpr double walkable_notches = 60.0;

class PageLength : public RealWindowTest {
protected:
    static void SetUpTestSuite() { start_display(); }
};

TEST_F(PageLength, NotificationsAt800x600At150PercentIsAWalkOfTheWheel)
{
    const auto config = home_.path() / "config" / "vesk";
    std::filesystem::create_directories(config);
    std::ofstream(config / "settings.json") << R"({"version": 1, "appearance": {"ui_scale": 1.5}})";
    start({800, 600});
    if (!loop_)
        return;
    ASSERT_TRUE(eventually([&](Runtime& runtime) {
        auto* shell = dynamic_cast<SettingsApp&>(runtime.root()).shell();
        return shell != nullptr && shell->is_narrow();
    }));
    ASSERT_NO_FATAL_FAILURE(open_section(sections::notifications));
    // Once the applications were read: a row of each stands on the page.
    std::size_t rows = 0;
    double notches = 0.0;
    ASSERT_TRUE(eventually([&](Runtime& runtime) {
        rows = 0;
        find_widget(runtime.root(), [&](Widget& w) {
            rows += w.widget_id() && w.widget_id()->starts_with("notifications.rules.") ? 1 : 0;
            return false;
        });
        auto* strip = message_strip(runtime);
        if (strip == nullptr)
            return false;
        notches = strip->scroll()->max_offset() / vesk_ui::wheel_notch(strip->scroll()->get_rect().height());
        return rows > 0;
    }));
    // The stand-in machine installs several applications that notify.
    EXPECT_GT(rows, 5u);
    EXPECT_LE(notches, walkable_notches) << "Notifications is " << std::ceil(notches) << " notches long";
}

} // namespace
} // namespace settings
