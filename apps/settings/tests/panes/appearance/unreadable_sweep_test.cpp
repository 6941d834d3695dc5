// Every control that changes a stored preference, in every pane that has
// one, with the store it is kept in made unreadable (settings.json cut
// short, or the pane's own file): none shows a changed value afterwards,
// each pane says why in the error style, and the store is not touched. A
// pane that read its own file as unreadable offers no change of it.

#include <algorithm>
#include <set>

#include "panes/shared/personal_fixture.hpp"
#include "settings_app.hpp"
#include "vesk_ui/widgets/dropdown.hpp"
#include "vesk_ui/widgets/shortcut_recorder.hpp"
#include "vesk_ui/widgets/slider.hpp"
#include "vesk_ui/widgets/toggle.hpp"
#include "widgets/message_strip.hpp"
#include "widgets/status_banner.hpp"

namespace {

// Where a pane keeps what its controls change.
enum class Store { Settings, DefaultApps, Shortcuts, DesktopControls };

struct StoreFile {
    Store store;
    const char* file;
    // What is written there: a document that does not read.
    const char* unreadable;
    // What the pane's sentence names.
    const char* named;
};

constexpr StoreFile store_files[] = {
    {Store::Settings, "settings.json", R"({"version": 1, "appearance": {"theme": "Light", "high_contr)",
     "settings.json"},
    {Store::DefaultApps, "default-apps.json", "{ not json", "default apps"},
    {Store::Shortcuts, "shortcuts.json", "{ not json", "keyboard shortcuts"},
    {Store::DesktopControls, "desktop-controls.json", "{ not json", "desktop controls"},
};

// A pane, the store it keeps its preferences in, and its controls bound to
// one (by their key; a shortcut recorder by its id). None: every switch,
// drop-down and slider of the pane changes a preference.
struct PaneControls {
    const char* slug;
    Store store;
    std::vector<std::string> controls;
};

const PaneControls panes[] = {
    {"appearance", Store::Settings, {}},
    {"accessibility", Store::Settings, {}},
    {"notifications", Store::Settings, {}},
    {"region_formats", Store::Settings, {}},
    {"default-apps", Store::DefaultApps, {}},
    {"power",
     Store::Settings,
     {"power.auto_suspend", "power.suspend", "power.blank", "power.lock", "power.profile_idle.saver",
      "power.profile_idle.balanced", "power.profile_idle.performance", "power.lid", "power.power_key",
      "power.critical"}},
    {"displays", Store::Settings, {"display.auto_brightness", "display.night_light", "display.night_light_temperature"}},
    {"sound", Store::Settings, {"audio.mono", "audio.balance"}},
    // The active input source offers the one layout of the seed: nothing to
    // change it to.
    {"mouse_keyboard",
     Store::Settings,
     {"text.check_spelling", "text.auto_correct", "input.touchpad_natural_scroll", "input.mouse_natural_scroll",
      "input.tap_click", "input.tap_drag", "input.disable_while_typing", "input.touchpad_gestures",
      "input.left_handed", "input.middle_emulation", "input.compose_key", "input.accel_profile", "input.key_repeat",
      "input.touchpad_pointer_speed", "input.mouse_pointer_speed"}},
    {"time_date", Store::Settings, {"time.h24"}},
    {"devices_sync",
     Store::Settings,
     {"device_mesh.continuity.enabled", "device_mesh.continuity.clipboard", "device_mesh.continuity.notifications",
      "device_mesh.continuity.wifi_settings", "device_mesh.continuity.media", "device_mesh.continuity.display_input",
      "device_mesh.continuity.file_transfer", "device_mesh.continuity.realtime_sessions",
      "device_mesh.continuity.typed_gamepad", "device_mesh.continuity.app_continuations"}},
    {"keyboard_shortcuts",
     Store::Shortcuts,
     {"shortcuts.search", "shortcuts.overview", "shortcuts.lock", "shortcuts.quick_settings", "shortcuts.help",
      "shortcuts.focus_previous_window", "shortcuts.focus_next_window", "shortcuts.previous_tab",
      "shortcuts.next_tab", "shortcuts.previous_strip", "shortcuts.next_strip", "shortcuts.previous_workspace",
      "shortcuts.next_workspace", "shortcuts.move_group_left", "shortcuts.move_group_right",
      "shortcuts.resize_narrower", "shortcuts.resize_wider"}},
    {"keyboard_shortcuts", Store::DesktopControls, {"shortcuts.vim_mode.edit"}},
};

const StoreFile& file_of(Store store)
{
    for (const auto& file : store_files)
        if (file.store == store)
            return file;
    return store_files[0];
}

// The key a control changes; a shortcut recorder goes by its id.
std::optional<std::string> control_name(vesk_ui::Widget& widget)
{
    if (auto* toggle = dynamic_cast<vesk_ui::Toggle*>(&widget))
        return toggle->key();
    if (auto* dropdown = dynamic_cast<vesk_ui::Dropdown*>(&widget))
        return dropdown->key();
    if (auto* slider = dynamic_cast<vesk_ui::Slider*>(&widget))
        return slider->key();
    if (dynamic_cast<vesk_ui::ShortcutRecorder*>(&widget))
        return widget.widget_id();
    return std::nullopt;
}

// The panes' controls, found, reached and changed as a person would.
class PaneStores : public personal_fixture::PersonalApp {
protected:

    settings::SettingsApp& application() { return dynamic_cast<settings::SettingsApp&>(app->root()); }

    std::vector<std::string> controls_of(const PaneControls& pane)
    {
        if (!pane.controls.empty())
            return pane.controls;
        // One application's row of Notifications stands for all of them:
        // one function builds and binds every row. Its rules are unfolded.
        for (auto* widget : app->all_widgets())
            if (widget->widget_id() && widget->widget_id()->starts_with(rules_prefix)) {
                unfold_rules(widget->widget_id()->substr(rules_prefix.size()));
                break;
            }
        std::optional<std::string> first_app;
        std::vector<std::string> names;
        for (auto* widget : app->all_widgets()) {
            auto name = control_name(*widget);
            if (!name)
                continue;
            if (name->starts_with(per_app)) {
                const std::string app_id = name->substr(0, name->rfind('.'));
                if (first_app && *first_app != app_id)
                    continue;
                first_app = app_id;
            }
            names.push_back(*name);
        }
        return names;
    }

    static constexpr std::string_view per_app = "notifications.app.";
    static constexpr std::string_view rules_prefix = "notifications.rules.";

    // An application's rules of Notifications lie folded under its row: its
    // button unfolds them, from the keyboard.
    void unfold_rules(const std::string& app_id)
    {
        const std::string key = std::string(per_app) + app_id + ".";
        const auto unfolded = [&] {
            return std::ranges::any_of(app->all_widgets(), [&](vesk_ui::Widget* w) {
                auto name = control_name(*w);
                return name && name->starts_with(key);
            });
        };
        const std::string id = std::string(rules_prefix) + app_id;
        // The applications are read beside the window first.
        ASSERT_TRUE(app->run_until([&] { return app->find_by_id(id) != nullptr; }, std::chrono::seconds(20))) << id;
        if (unfolded())
            return;
        // A pause, as a person's, before the press (see change()).
        app->advance(std::chrono::seconds(1));
        ASSERT_TRUE(app->runtime().focus(app->find_by_id(id))) << id;
        app->press_key(vesk_ui::Key::Space);
        EXPECT_TRUE(app->run_until(unfolded)) << app_id;
    }

    // The pane as a person finds the control: an application's rule with
    // the application's rules unfolded.
    void reach(const std::string& name)
    {
        if (name.starts_with(per_app))
            unfold_rules(name.substr(per_app.size(), name.rfind('.') - per_app.size()));
    }

    vesk_ui::Widget* control(const std::string& name)
    {
        for (auto* widget : app->all_widgets())
            if (control_name(*widget) == name)
                return widget;
        return nullptr;
    }

    // What the control shows: a switch's state, a drop-down's text, a
    // slider's position, a recorder's shortcut.
    std::optional<std::string> shown(const std::string& name)
    {
        auto* widget = control(name);
        if (widget == nullptr)
            return std::nullopt;
        if (auto* toggle = dynamic_cast<vesk_ui::Toggle*>(widget))
            return toggle->value() ? "on" : "off";
        if (auto* slider = dynamic_cast<vesk_ui::Slider*>(widget))
            return std::to_string(slider->value());
        if (auto* recorder = dynamic_cast<vesk_ui::ShortcutRecorder*>(widget))
            return recorder->current();
        auto node = widget->accessibility();
        return node ? node->value : std::string();
    }

    // The sentences shown in the error style.
    std::set<std::string> errors()
    {
        std::set<std::string> said;
        for (auto* widget : app->find_by_type("StatusBanner")) {
            auto* banner = dynamic_cast<settings::widgets::StatusBanner*>(widget);
            if (banner->tone() == settings::widgets::StatusTone::Error && !banner->blank())
                said.insert(banner->text());
        }
        return said;
    }

    // Whether the pane offers a change of the control at all.
    bool offered(const std::string& name)
    {
        vesk_ui::Widget* widget = control(name);
        if (auto* recorder = dynamic_cast<vesk_ui::ShortcutRecorder*>(widget))
            return !recorder->is_unavailable();
        return widget != nullptr && widget->is_enabled();
    }

    // Changes the control as a person would; false when it offers nothing
    // else to change to.
    bool change(const std::string& name)
    {
        vesk_ui::Widget* widget = control(name);
        if (auto* dropdown = dynamic_cast<vesk_ui::Dropdown*>(widget)) {
            const auto before = shown(name);
            for (std::size_t i = 0; i < dropdown->options().size(); ++i)
                if (dropdown->options()[i] != before)
                    return dropdown->select(i);
            return false;
        }
        if (auto* slider = dynamic_cast<vesk_ui::Slider*>(widget))
            return slider->set_value(slider->value() > (slider->min() + slider->max()) / 2 ? slider->min()
                                                                                           : slider->max());
        // A switch is clicked, a recorder clicked and given a key, once in
        // view.
        const bool recorder = dynamic_cast<vesk_ui::ShortcutRecorder*>(widget) != nullptr;
        for (vesk_ui::Widget* area : app->find_by_type("Scrollable"))
            area->reveal_descendant(*widget);
        app->run_until_settled(20);
        // A pause between two controls' clicks, as a person's: a control
        // scrolled to where the last one was clicked would otherwise take
        // the second press of a double-click, which lands on nothing.
        app->advance(std::chrono::seconds(1));
        if (!app->click(*control(name)))
            return false;
        if (recorder)
            app->send(vesk_ui::Event::key_press(vesk_ui::function_key(5)));
        return true;
    }
};

class UnreadableStores : public PaneStores {
protected:
    UnreadableStores()
    {
        std::filesystem::create_directories(config());
        for (const auto& file : store_files)
            std::ofstream(config() / file.file) << file.unreadable;
        start();
    }
};

TEST_F(UnreadableStores, NoControlShowsAChangeThatWasNotStored)
{
    for (const auto& pane : panes) {
        const StoreFile& store = file_of(pane.store);
        open(pane.slug);
        // A page that reads its file beside the window shows its controls
        // once the reading is in.
        EXPECT_TRUE(app->run_until([&] { return !controls_of(pane).empty(); }, std::chrono::seconds(20)))
            << pane.slug;
        const auto names = controls_of(pane);
        for (const auto& name : names) {
            SCOPED_TRACE(std::string(pane.slug) + " " + name);
            // Each control from a fresh pane (opened again, it is built
            // afresh), so an earlier sentence cannot stand for this one.
            open(pane.slug);
            reach(name);
            // A control that shows a reading waits for it.
            ASSERT_TRUE(app->run_until([&] { return shown(name).has_value(); }, std::chrono::seconds(20)));
            const auto before = shown(name);
            const auto said_before = errors();
            if (!offered(name)) {
                // Shown, not offered, as no change of it could be stored:
                // the page says why already.
                EXPECT_TRUE(std::ranges::any_of(said_before, [&](const std::string& sentence) {
                    return sentence.find(store.named) != std::string::npos;
                })) << "not offered, and nothing says why";
                continue;
            }
            if (!change(name)) {
                // Only a drop-down of one choice: every listed control changes.
                EXPECT_TRUE(pane.controls.empty()) << "could not be changed";
                continue;
            }
            ASSERT_TRUE(settings::testing::settle_executor(*app, application()));
            // A pane built again for the outcome reads its state again.
            ASSERT_TRUE(app->run_until([&] { return shown(name).has_value(); }, std::chrono::seconds(20)));
            EXPECT_EQ(shown(name), before);
            std::vector<std::string> said;
            for (const auto& sentence : errors())
                if (!said_before.contains(sentence))
                    said.push_back(sentence);
            ASSERT_EQ(said.size(), 1u) << "no new sentence in the error style";
            EXPECT_NE(said.front().find(store.named), std::string::npos) << said.front();
            for (const auto& file : store_files)
                EXPECT_EQ(personal_fixture::file_text(config() / file.file), file.unreadable) << file.file;
        }
    }
}

// settings.json turns unreadable under an open page, and a change made
// there then fails: the page says so in its own line, which stays when the
// window's reading of the file builds the page again under the notice that
// the file does not read.
class StoreTurnedUnreadable : public PaneStores {};

TEST_F(StoreTurnedUnreadable, APagesFailureLineOutlastsThePageBuiltAgainForTheFile)
{
    const StoreFile& settings_json = file_of(Store::Settings);
    for (const auto& pane : panes) {
        if (pane.store != Store::Settings)
            continue;
        SCOPED_TRACE(pane.slug);
        write_settings(R"({"version": 1})");
        open(pane.slug);
        // The first control the page offers once it has read what it shows.
        std::optional<std::string> name;
        ASSERT_TRUE(app->run_until(
            [&] {
                for (const auto& each : controls_of(pane))
                    if (offered(each)) {
                        name = each;
                        return true;
                    }
                return false;
            },
            std::chrono::seconds(20)))
            << "nothing to change";
        SCOPED_TRACE(*name);
        // Changed before the window has looked at the file again: a switch
        // from the keyboard, at once (after a person's pause since the last
        // press).
        app->advance(std::chrono::seconds(1));
        write_settings(settings_json.unreadable);
        if (auto* toggle = dynamic_cast<vesk_ui::Toggle*>(control(*name))) {
            ASSERT_TRUE(app->runtime().focus(toggle));
            app->press_key(vesk_ui::Key::Space);
        } else {
            ASSERT_TRUE(change(*name));
        }
        ASSERT_TRUE(settings::testing::settle_executor(*app, application()));
        // The page shows the file's reading (the window's notice over a page
        // built again for it, or the page's own), and its strip the page's
        // line; once nothing more comes, still.
        const auto read_and_said = [&] {
            bool read = false;
            bool said = false;
            for (auto* widget : app->find_by_type("StatusBanner")) {
                auto* banner = dynamic_cast<settings::widgets::StatusBanner*>(widget);
                read = read || (banner->tone() == settings::widgets::StatusTone::Error &&
                                banner->text().find("could not be read") != std::string::npos);
            }
            for (auto* widget : app->find_by_type("MessageStrip"))
                for (auto* banner : dynamic_cast<settings::widgets::MessageStrip*>(widget)->banners())
                    said = said || (banner->tone() == settings::widgets::StatusTone::Error &&
                                    banner->text().find(settings_json.named) != std::string::npos);
            return read && said;
        };
        ASSERT_TRUE(app->run_until(read_and_said, std::chrono::seconds(20))) << "the page's line is not shown";
        app->run_until_settled(20);
        EXPECT_TRUE(read_and_said())
            << "the page's own line did not outlast its rebuild; said: "
            << [&] {
                   std::string said;
                   for (auto* widget : app->find_by_type("StatusBanner"))
                       said += std::string(dynamic_cast<settings::widgets::StatusBanner*>(widget)->text()) + " | ";
                   return said;
               }();
        EXPECT_EQ(personal_fixture::file_text(settings_file()), settings_json.unreadable);
    }
}

} // namespace
