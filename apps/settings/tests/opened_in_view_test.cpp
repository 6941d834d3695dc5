// What a press opens comes into view, scrolled the least that shows it
// whole, with the keyboard in its first field, and so does the button a
// message tells the person to press, in a real window at 1280×800 and at
// 800×600 at 150 %.
#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "pane_id.hpp"
#include "real_window.hpp"
#include "settings_store/hardware/display.hpp"
#include "vesk_ui/widgets/dropdown.hpp"
#include "vesk_ui/widgets/app_shell.hpp"
#include "vesk_ui/widgets/button.hpp"
#include "vesk_ui/widgets/text_input.hpp"

namespace settings {
namespace {

using namespace real_window;
using vesk_ui::Rect;

struct Screen {
    vesk_ui::launch::WindowSize size;
    double ui_scale;
};

class OpenedInView : public RealWindowTest, public ::testing::WithParamInterface<Screen> {
protected:
    static void SetUpTestSuite() { start_display(); }

    void begin()
    {
        const Screen screen = GetParam();
        if (screen.ui_scale != 1.0) {
            const auto config = home_.path() / "config" / "vesk";
            std::filesystem::create_directories(config);
            std::ofstream(config / "settings.json")
                << fmt::format(R"({{"version": 1, "appearance": {{"ui_scale": {}}}}})", screen.ui_scale);
        }
        start(screen.size);
        if (!loop_)
            return;
        ASSERT_TRUE(eventually([&](Runtime& runtime) {
            auto* shell = dynamic_cast<SettingsApp&>(runtime.root()).shell();
            return shell != nullptr && shell->is_narrow() == (screen.ui_scale > 1.0);
        }));
    }

    // The first control whose id starts with `prefix`, turned into the
    // page's view with the wheel; its centre then.
    std::optional<Point> bring_into_view(std::string_view prefix, std::string* id_out = nullptr)
    {
        for (int turn = 0; turn < 200; ++turn) {
            std::optional<Rect> at;
            Rect view;
            loop_->on_loop([&](Runtime& runtime) {
                auto* strip = message_strip(runtime);
                Widget* found = find_widget(runtime.root(), [&](Widget& w) {
                    auto id = w.widget_id();
                    return w.is_focusable() && id && id->starts_with(prefix) && w.get_rect().has_area();
                });
                if (strip == nullptr || found == nullptr)
                    return;
                at = found->get_rect();
                view = strip->scroll()->get_rect();
                if (id_out != nullptr)
                    *id_out = *found->widget_id();
            });
            if (!at)
                return std::nullopt;
            const Point margin{view.left + 6.0, view.center().y};
            if (at->top < view.top)
                loop_->wheel(margin, 1);
            else if (at->bottom > view.bottom)
                loop_->wheel(margin, -1);
            else
                return at->center();
        }
        return std::nullopt;
    }

    // Whether the control stands whole in the page's view.
    static bool whole_in_view(Runtime& runtime, std::string_view id)
    {
        auto* strip = message_strip(runtime);
        Widget* widget = with_id(runtime, id);
        if (strip == nullptr || widget == nullptr)
            return false;
        const Rect view = strip->scroll()->get_rect();
        const Rect r = widget->get_rect();
        return r.has_area() && r.top >= view.top - 0.25 && r.bottom <= view.bottom + 0.25;
    }

    // The press opened a form: its first field has the keyboard and its
    // last button stands whole in view; what is typed then lands in the
    // field.
    void expect_form_in_view(std::string_view field, std::string_view last_button)
    {
        EXPECT_TRUE(eventually([&](Runtime& runtime) {
            return focused_id(runtime) == std::optional<std::string>(field) && whole_in_view(runtime, field) &&
                   whole_in_view(runtime, last_button);
        })) << field << " with " << last_button;
        loop_->type("typed-here");
        EXPECT_TRUE(eventually([&](Runtime& runtime) {
            auto* input = dynamic_cast<vesk_ui::TextInput*>(with_id(runtime, field));
            return input != nullptr && input->text() == "typed-here";
        })) << "what was typed after the press did not reach " << field;
    }
};

TEST_P(OpenedInView, ChangePasswordOpensItsFormInViewWithTheKeyboardInIt)
{
    ASSERT_NO_FATAL_FAILURE(begin());
    if (!loop_)
        return;
    ASSERT_NO_FATAL_FAILURE(open_section(sections::users));
    std::string id;
    const auto at = bring_into_view("settings.users.password.", &id);
    ASSERT_TRUE(at);
    const std::string user = id.substr(std::string_view("settings.users.password.").size());
    loop_->click(*at);
    expect_form_in_view("users.password." + user, "settings.users.password_save." + user);
}

TEST_P(OpenedInView, AddUserOpensItsFormInViewWithTheKeyboardInItsFirstField)
{
    ASSERT_NO_FATAL_FAILURE(begin());
    if (!loop_)
        return;
    ASSERT_NO_FATAL_FAILURE(open_section(sections::users));
    const auto at = bring_into_view("settings.users.add");
    ASSERT_TRUE(at);
    loop_->click(*at);
    expect_form_in_view("users.form.full_name", "settings.users.save");
}

TEST_P(OpenedInView, ConnectOpensThePasswordRowInViewDownToJoin)
{
    ASSERT_NO_FATAL_FAILURE(begin());
    if (!loop_)
        return;
    ASSERT_NO_FATAL_FAILURE(open_section(sections::network));
    // The last network of the list that asks for a password: its row
    // opens lowest on the page.
    std::string ssid;
    loop_->on_loop([&](Runtime& runtime) {
        find_widget(runtime.root(), [&](Widget& w) {
            auto* button = dynamic_cast<vesk_ui::Button*>(&w);
            if (button != nullptr && button->id().starts_with("settings.network.connect.") &&
                button->label() == "Connect" && w.get_rect().has_area())
                ssid = button->id().substr(std::string_view("settings.network.connect.").size());
            return false;
        });
    });
    ASSERT_FALSE(ssid.empty());
    const auto at = bring_into_view("settings.network.connect." + ssid);
    ASSERT_TRUE(at);
    loop_->click(*at);
    expect_form_in_view("settings.network.password." + ssid, "settings.network.join." + ssid);
}

TEST_P(OpenedInView, AStagedDisplayChangeBringsApplyIntoViewAndApplyThenKeepAnswer)
{
    // The outputs the compositor reports: two displays, the second one's
    // card lowest on the page, far from Apply.
    ASSERT_TRUE(stand_in_machine_.machine()->publish_display_snapshot(
        *settings_store::hardware::display_snapshot_path()));
    ASSERT_NO_FATAL_FAILURE(begin());
    if (!loop_)
        return;
    ASSERT_NO_FATAL_FAILURE(open_section(sections::displays));
    std::string scale;
    ASSERT_TRUE(eventually([&](Runtime& runtime) {
        find_widget(runtime.root(), [&](Widget& w) {
            auto id = w.widget_id();
            if (dynamic_cast<vesk_ui::Dropdown*>(&w) != nullptr && id && id->starts_with("display.output.") &&
                id->ends_with(".scale"))
                scale = *id;
            return false;
        });
        return !scale.empty();
    }));
    const auto at = bring_into_view(scale);
    ASSERT_TRUE(at) << scale;
    bool apply_seen = true;
    loop_->on_loop([&](Runtime& runtime) { apply_seen = whole_in_view(runtime, "settings.display.apply"); });
    ASSERT_FALSE(apply_seen) << "the scale stands near Apply: the case shows nothing";
    // The click opens the list; the keyboard picks another scale in it.
    bool last = false;
    loop_->on_loop([&](Runtime& runtime) {
        auto* list = dynamic_cast<vesk_ui::Dropdown*>(with_id(runtime, scale));
        last = list != nullptr && list->selected() + 1 == static_cast<int>(list->options().size());
    });
    loop_->click(*at);
    loop_->key(last ? vesk_ui::Key::ArrowUp : vesk_ui::Key::ArrowDown);
    loop_->key(vesk_ui::Key::Enter);
    // The message names Apply, which stands whole in view, usable.
    ASSERT_TRUE(eventually([&](Runtime& runtime) {
        auto* strip = message_strip(runtime);
        bool named = false;
        for (auto* banner : strip != nullptr ? strip->banners() : std::vector<widgets::StatusBanner*>{})
            named = named || banner->text().find(". Apply it") != std::string_view::npos;
        Widget* apply = with_id(runtime, "settings.display.apply");
        return named && apply != nullptr && apply->is_enabled() && whole_in_view(runtime, "settings.display.apply");
    })) << "Apply is not in view after the change was staged";
    std::optional<Point> apply;
    loop_->on_loop([&](Runtime& runtime) { apply = with_id(runtime, "settings.display.apply")->get_rect().center(); });
    loop_->click(*apply);
    // The change is applied and asks to be kept: Keep stands in view, and a
    // click on it keeps the change.
    ASSERT_TRUE(eventually([&](Runtime& runtime) { return whole_in_view(runtime, "settings.display.keep"); }))
        << "the question of the applied change is not in view";
    std::optional<Point> keep;
    loop_->on_loop([&](Runtime& runtime) { keep = with_id(runtime, "settings.display.keep")->get_rect().center(); });
    loop_->click(*keep);
    EXPECT_TRUE(eventually([&](Runtime& runtime) {
        auto* strip = message_strip(runtime);
        bool kept = false;
        for (auto* banner : strip != nullptr ? strip->banners() : std::vector<widgets::StatusBanner*>{})
            kept = kept || banner->text() == "Display changes kept.";
        return kept;
    })) << "Keep did not keep the change";
}

INSTANTIATE_TEST_SUITE_P(Sizes, OpenedInView,
                         ::testing::Values(Screen{{1280, 800}, 1.0}, Screen{{800, 600}, 1.5}),
                         [](const ::testing::TestParamInfo<Screen>& info) {
                             return fmt::format("At{}x{}Scale{}", info.param.size.first, info.param.size.second,
                                                int(info.param.ui_scale * 100));
                         });

} // namespace
} // namespace settings
