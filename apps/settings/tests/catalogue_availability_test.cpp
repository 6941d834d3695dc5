#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/testing/scoped_env.hpp"
#include "catalogue_availability.hpp"
#include "sim/machine.hpp"
#include "sim/testing.hpp"
#include "test_support.hpp"
#include "vesk_actions/binding.hpp"
#include "vesk_ui/widgets/button.hpp"

namespace settings {
namespace {

namespace fs = std::filesystem;
using testing::AppHarness;

// A Bluetooth device the seed machine does not know, not paired, so its
// resource offers "pair".
constexpr std::string_view new_device_path = "/org/bluez/hci0/dev_00_1A_7D_DA_71_13";

// Made by hand because the binding needs a resource before the machine has the device. The id must
// be the one the catalogue gives the device later, or the button would stay disabled once it
// appears.
vesk_actions::Resource new_device_resource()
{
    vesk_actions::ActionSpec pair;
    pair.verb = "pair";
    pair.label = "Pair";
    return vesk_actions::Resource("settings.bluetooth-device:" + std::string(new_device_path),
                                  "settings.bluetooth-device", "Desk Speaker")
        .with_action(std::move(pair));
}

// A pane holding one button bound to pairing the new device, whether or not
// the machine knows it: what the catalogue offers decides whether it works.
vesk_ui::WidgetBox pane_bound_to_the_new_device(PaneId)
{
    // The section asked for is ignored, so the button is there whichever page is shown.
    auto button = vesk_ui::Button("pair-new", "Pair");
    auto binding = vesk_actions::ActionBinding::unit_for(new_device_resource(), "pair");
    if (binding)
        button = std::move(button).on_action(std::move(*binding));
    return vesk_ui::boxed(std::move(button));
}

bool lists(const std::vector<vesk_actions::Resource>& roots, std::string_view id)
{
    for (const auto& root : roots)
        if (root.find(id) != nullptr)
            return true;
    return false;
}

TEST(CatalogueOwner, SectionsAndTheirItemsOnly)
{
    struct Case {
        std::string_view id;
        std::optional<PaneId> owner;
    };
    // An item belongs to the section its kind is shown in, whatever follows the colon: an
    // audio-playback id goes to sound, a bluetooth-device id to bluetooth. The root, a section id
    // without a slug and the id of a control have no owner.
    const Case cases[] = {
        {"settings.section:sound", sections::sound},
        {"settings.section:default-apps", sections::default_apps},
        {"settings.audio-playback:90", sections::sound},
        {"settings.bluetooth-device:/org/bluez/hci0/dev_00", sections::bluetooth},
        {"settings.root", std::nullopt},
        {"settings.section:", std::nullopt},
        {"vesk.control:save", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(catalogue_owner_of(c.id), c.owner) << c.id;
}

TEST(CatalogueAvailability, AKeystrokeBuildsOnlyTheSectionsBoundControlsName)
{
    AppHarness h;
    // Settling first keeps the builds of the start outside the counts; the click that follows
    // gives the search field the typed text.
    h.harness.run_until_settled(20);
    ASSERT_TRUE(h.harness.click_id("settings.search"));
    for (std::string_view character : {"w", "i", "f"}) {
        // Read again for each letter, so the limit holds for every keystroke and not just for the
        // three together.
        const auto before = h.app->section_builds();
        const auto panes = h.app->pane_builds();
        h.harness.type_text(character);
        h.harness.run_until_settled(20);
        // Neither the page shown, which does not follow the search, nor the
        // catalogue is built afresh.
        EXPECT_EQ(h.app->pane_builds(), panes);
        // A growth of PaneId::count would be as many builds as there are sections; anything less
        // passes, none included.
        EXPECT_LT(h.app->section_builds() - before, std::uint64_t{PaneId::count}) << character;
    }
    EXPECT_EQ(h.app->query(), "wif");
    // The Wi-Fi switch is bound and offered.
    auto* wifi = h.harness.find_by_id("network.wifi");
    ASSERT_NE(wifi, nullptr);
    EXPECT_TRUE(wifi->is_enabled());
}

// What the machine holds now decides, not what it held when a section was
// last built: a device that appears is offered at the next change of the
// window, and one that goes away is no longer.
TEST(CatalogueAvailability, FollowsTheMachineBetweenKeystrokes)
{
    testing::IsolatedHome home;
    testing::StandInMachine stand_ins{std::string(sim::Machine::seed_text())};
    auto machine = stand_ins.machine();
    // Set by the factory below and not owning: the harness holds the app once the factory returns
    // it, so the pointer is good only while harness lives.
    SettingsApp* app = nullptr;
    vesk_ui::testing::Harness harness(
        [&]() -> vesk_ui::WidgetBox {
            auto made = SettingsApp::create_over(machine);
            // Put in place before the app is handed to the harness, so that the page it shows
            // holds the test's button.
            made->set_pane_factory_for_testing(pane_bound_to_the_new_device);
            app = made.get();
            return made;
        },
        AppHarness::default_options());
    harness.run_until_settled(20);
    // Looked up afresh at each use, because a pointer kept over an update could outlive the widget
    // it points to.
    auto pair_button = [&] { return harness.find_by_id("pair-new"); };
    ASSERT_NE(pair_button(), nullptr);
    EXPECT_FALSE(pair_button()->is_enabled());
    ASSERT_TRUE(harness.click_id("settings.search"));

    // Edits only the machine's state. An ASSERT inside a lambda leaves just the lambda, so after a
    // failed change the test is marked as failed but still runs on.
    auto devices_change = [&](const std::function<void(sim::Json&)>& edit) {
        ASSERT_TRUE(machine->change("test", [&](sim::Json& state) {
            edit(state);
            return vesk::Status{};
        }));
    };
    devices_change([](sim::Json& state) {
        // The path ties this entry to the button, whose binding names the same one.
        state["bluetooth"]["devices"].push_back({{"path", std::string(new_device_path)},
                                                 {"address", "00:1A:7D:DA:71:13"},
                                                 {"name", "Desk Speaker"},
                                                 {"alias", ""},
                                                 {"icon", "audio-speakers"},
                                                 {"signal", -60},
                                                 {"paired", false},
                                                 {"trusted", false},
                                                 {"connected", false},
                                                 {"in_range", true},
                                                 {"visible", true}});
    });
    // Which letter is typed does not matter; it is the change of the window at which the offers
    // are looked at again. The same holds for the l below.
    harness.type_text("b");
    harness.run_until_settled(20);
    EXPECT_TRUE(pair_button()->is_enabled());
    EXPECT_TRUE(lists(app->resources(), "settings.bluetooth-device:" + std::string(new_device_path)));

    devices_change([](sim::Json& state) {
        // Copies the devices that stay into a new array. The default given to value() means an
        // entry without a path is kept instead of raising an error.
        sim::Json kept = sim::Json::array();
        for (const auto& device : state["bluetooth"]["devices"])
            if (device.value("path", std::string()) != new_device_path)
                kept.push_back(device);
        state["bluetooth"]["devices"] = std::move(kept);
    });
    harness.type_text("l");
    harness.run_until_settled(20);
    EXPECT_FALSE(pair_button()->is_enabled());
    EXPECT_FALSE(lists(app->resources(), "settings.bluetooth-device:" + std::string(new_device_path)));
}

// The keyboard layouts the Mouse & Keyboard section offers are read from the
// rules file again only after it changed, and then they are.
TEST(CatalogueAvailability, KeyboardLayoutsFollowTheRulesFile)
{
    // Declared before the variable that points to it: locals go in reverse order, so the directory
    // is still there when the variable is restored.
    sim::testing::TempDir root;
    vesk::testing::ScopedEnv system_root("VESK_SYSTEM_ROOT", root.path().string());
    const fs::path rules = root.path() / "usr/share/X11/xkb/rules/evdev.xml";
    fs::create_directories(rules.parent_path());
    auto write_rules = [&](std::vector<std::pair<std::string, std::string>> layouts) {
        std::string text = R"(<?xml version="1.0" encoding="UTF-8"?><xkbConfigRegistry version="1.1"><layoutList>)";
        for (const auto& [name, description] : layouts)
            text += "<layout><configItem><name>" + name + "</name><description>" + description +
                    "</description></configItem></layout>";
        text += "</layoutList></xkbConfigRegistry>\n";
        // The text goes to a file beside the real one, which is then replaced by a rename, so a
        // reader finds either the old rules or the new ones whole. The stream is a temporary and
        // closes at the end of its statement, before the rename.
        const fs::path temp = rules.string() + ".new";
        std::ofstream(temp) << text;
        fs::rename(temp, rules);
    };
    // A section or action that cannot be found gives an empty list, so the test fails on the
    // comparison and not on a null pointer.
    auto addable = [](SettingsApp& app) {
        auto section = app.resolve_resource("settings.section:mouse_keyboard");
        if (!section)
            return std::vector<std::string>{};
        const auto* add = section->find_action("add-source");
        return add == nullptr ? std::vector<std::string>{} : add->params.at(0).choices;
    };
    testing::IsolatedHome home;
    write_rules({{"us", "English (US)"}, {"fr", "French"}});
    auto app = testing::make_test_app();
    // The file has two layouts but one is offered: English (US) is left out of the choices. Asking
    // again with the file untouched gives the same answer.
    EXPECT_EQ(addable(*app), std::vector<std::string>{"French"});
    EXPECT_EQ(addable(*app), std::vector<std::string>{"French"});

    // The same app is asked, without a restart, so German can only come from reading the replaced
    // file.
    write_rules({{"us", "English (US)"}, {"fr", "French"}, {"de", "German"}});
    EXPECT_EQ(addable(*app), (std::vector<std::string>{"French", "German"}));
}

} // namespace
} // namespace settings
