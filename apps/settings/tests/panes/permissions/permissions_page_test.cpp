// The Device Privacy & Security page through the real application object:
// the probes run off the interface thread while the page shows "Checking…"
// and keeps drawing, then fill in; the access overview comes from the
// configuration root's "state.json"; its one button opens the workspace's
// access settings.

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "base/testing/scoped_env.hpp"
#include "fake_programs.hpp"
#include "panes/permissions/permissions_page.hpp"
#include "sim/state_json.hpp"
#include "pictures.hpp"
#include "stand_in_gate.hpp"
#include "test_support.hpp"
#include "vesk_ui/widgets/text.hpp"

namespace {

using settings::panes::permissions::PermissionsPage;
namespace fs = std::filesystem;

constexpr std::chrono::seconds probe_limit{20};

class PermissionsPageTest : public ::testing::Test {
public:
    PermissionsPageTest()
    {
        // findmnt answers only once the test lets it.
        fakes.add("findmnt", disk_ready.wait_line() + "; [ \"$3\" = / ] && echo /dev/mapper/luks-root");
        fakes.add("lsblk", R"([ "$5" = "--" ] && [ "$6" = /dev/mapper/luks-root ] && printf 'crypt\npart\n')");
        fakes.add("firewall-cmd", R"(echo "not running"; exit 252)");
        fakes.add("nft", R"(echo "Operation not permitted" >&2; exit 1)");
        const auto efivars = root.path() / "sys" / "firmware" / "efi" / "efivars";
        fs::create_directories(efivars);
        std::ofstream(efivars / "SecureBoot-8be4df61-93ca-11d2-aa0d-00e098032b8c", std::ios::binary)
            << std::string("\x06\x00\x00\x00\x01", 5);
        fs::create_directories(home.path() / "config" / "vesk");
        std::ofstream(home.path() / "config" / "vesk" / "state.json")
            << R"({"workspaces":[{"name":"Thesis","capabilities":[{"subject":{"Principal":{"App":"org.example.Editor"}},)"
               R"("scope":{"Device":"camera"},"effect":"Grant","verb":"Read","id":"g1","expiry":"Never"}]}]})";
    }
    ~PermissionsPageTest() override
    {
        // No probe may outlive the fake programs and the environment.
        disk_ready.open();
        if (auto* shown = page()) {
            EXPECT_TRUE(shown->wait_for_probes(probe_limit));
        }
    }

    PermissionsPage* page()
    {
        if (!app)
            return nullptr;
        auto found = app->find_by_type("PermissionsPage");
        return found.empty() ? nullptr : dynamic_cast<PermissionsPage*>(found.front());
    }

    void open()
    {
        app.emplace(
            settings::testing::application_over(machine, settings::sections::permissions),
            settings::testing::AppHarness::default_options());
        app->run_until_settled(20);
        ASSERT_NE(page(), nullptr);
    }

    bool shows(std::string_view text) { return app->find_by_label(text) != nullptr; }

    sim::testing::TempDir root;
    vesk::testing::ScopedEnv system_root{"VESK_SYSTEM_ROOT", root.path().string()};
    privacy_fixture::FakePrograms fakes;
    settings::testing::StandInGate disk_ready{fakes.folder() / "disk-ready"};
    settings::testing::IsolatedHome home;
    std::shared_ptr<sim::Machine> machine = sim::testing::machine_from(sim::Machine::seed_text());
    std::optional<vesk_ui::testing::Harness> app;

    std::vector<std::string> opened_tools()
    {
        std::vector<std::string> opened;
        auto read = machine->read("test.tools", [&](const sim::Json& state) -> vesk::Status {
            for (const auto& tool : state["tools"]["opened"])
                opened.push_back(tool.value("tool", std::string()));
            return {};
        });
        EXPECT_TRUE(read);
        return opened;
    }
};

TEST_F(PermissionsPageTest, ShowsCheckingWhileProbesRunThenFillsIn)
{
    open();
    for (int i = 0; i < 3; ++i) {
        auto report = app->frame();
        (void)report;
        EXPECT_EQ(page()->disk_encryption(), "Checking\u2026");
    }
    EXPECT_TRUE(shows("Checking\u2026"));

    disk_ready.open();
    ASSERT_TRUE(page()->wait_for_probes(probe_limit));
    app->run_until_settled(20);
    EXPECT_EQ(page()->disk_encryption(), "Encrypted");
    EXPECT_EQ(page()->secure_boot(), "Enabled");
    // nft refused for want of privileges: unknown, not "Not active".
    EXPECT_EQ(page()->firewall(), "Unavailable");
    EXPECT_FALSE(shows("Checking\u2026"));
    EXPECT_TRUE(shows("Encrypted"));
    EXPECT_TRUE(shows("1 grant across 1 workspace"));
    EXPECT_TRUE(shows("Capture video"));
}

TEST_F(PermissionsPageTest, ButtonOpensTheWorkspaceAccessSettings)
{
    open();
    // The grant listed in the card below the button, once the access
    // record was read.
    ASSERT_TRUE(app->run_until([&] { return app->find_by_label("Capture video") != nullptr; }));
    const vesk_ui::Rect before = app->find_by_label("Capture video")->get_rect();
    // Focused just before the press: a probe that answers in between builds
    // the page again, with a new button.
    auto* button = app->find_by_id(settings::panes::permissions::open_button_id);
    ASSERT_NE(button, nullptr);
    button->set_focus(true);
    app->press_key(vesk_ui::Key::Enter);
    // Said in the page's message strip once the tool opened beside the
    // interface thread: nothing in the page moves.
    constexpr std::string_view opened = "Opened the current workspace's access settings.";
    EXPECT_TRUE(app->run_until([&] { return settings::testing::strip_shows(*app, opened); }));
    EXPECT_EQ(opened_tools(), std::vector<std::string>{"workspace-access"});
    EXPECT_NE(app->accessibility_json().find("Open current workspace access"), std::string::npos);
    EXPECT_FALSE(settings::testing::page_shows(*app, opened));
    EXPECT_EQ(app->find_by_label("Capture video")->get_rect(), before);

    // The disk probe answers after the press and the page is built again:
    // the message stays.
    disk_ready.open();
    ASSERT_TRUE(page()->wait_for_probes(probe_limit));
    app->run_until_settled(20);
    EXPECT_EQ(page()->disk_encryption(), "Encrypted");
    EXPECT_TRUE(settings::testing::strip_shows(*app, opened));
}

TEST_F(PermissionsPageTest, AGrantNamesItsApplicationAsAPersonKnowsIt)
{
    // The record writes the identifier in another case than the desktop
    // entry that names it; another application is known by no name.
    std::ofstream(home.path() / "config" / "vesk" / "state.json")
        << R"({"workspaces":[{"name":"Household","capabilities":[)"
           R"({"subject":{"Principal":{"App":"so.vesk.photos"}},"scope":{"FsPath":"/Photos"},"effect":"Grant","verb":"Read","id":"g1","expiry":"Never"},)"
           R"({"subject":{"Principal":{"App":"org.example.Unnamed"}},"scope":{"Device":"camera"},"effect":"Grant","verb":"Read","id":"g2","expiry":"Never"}]}]})";
    fs::create_directories(home.path() / "data" / "applications");
    std::ofstream(home.path() / "data" / "applications" / "so.vesk.Photos.desktop")
        << "[Desktop Entry]\nType=Application\nName=Photos\nExec=vesk-photos\n";
    open();
    ASSERT_TRUE(app->run_until([&] { return app->find_by_label("Photos") != nullptr; }));
    const vesk_ui::Text* photos = nullptr;
    for (auto* widget : app->find_by_type("Text")) {
        const auto& shown = dynamic_cast<vesk_ui::Text&>(*widget);
        EXPECT_NE(shown.text, "so.vesk.photos") << "the identifier is shown where a name exists";
        if (shown.text == "Photos")
            photos = &shown;
    }
    ASSERT_NE(photos, nullptr);
    EXPECT_EQ(photos->tooltip(), std::optional<std::string>("so.vesk.photos"));
    EXPECT_EQ(photos->accessibility()->description, "so.vesk.photos");
    // Without a name the identifier is all there is to show.
    EXPECT_NE(app->find_by_label("org.example.Unnamed"), nullptr);
}

} // namespace

namespace {

// The page over the seed machine's privacy switches with every probe
// answered: docs/panes/permissions.png and -dark.png.
TEST_F(PermissionsPageTest, Picture)
{
    VESK_SKIP_UNLESS_WRITING_PICTURES();
    disk_ready.open();
    fakes.add("firewall-cmd", "echo running");
    std::ofstream(home.path() / "config" / "vesk" / "state.json")
        << R"({"workspaces":[{"name":"Thesis","capabilities":[)"
           R"({"subject":{"Principal":{"App":"org.example.Editor"}},"scope":{"FsPath":"/home/ada/Thesis"},"effect":"Grant","verb":"Write","id":"g1","expiry":"Never"},)"
           R"({"subject":{"Principal":{"App":"org.example.Editor"}},"scope":{"Device":"camera"},"effect":"Grant","verb":"Read","id":"g2","expiry":"EndOfSession"},)"
           R"({"subject":{"Principal":{"App":"org.example.Call"}},"scope":{"Device":"screencast"},"effect":"Grant","verb":"Read","id":"g3","expiry":"AfterUse"},)"
           R"({"subject":{"Principal":{"App":"org.example.Call"}},"scope":{"NetHost":"*"},"effect":"Grant","verb":"Read","id":"g4","expiry":"Never"}]},)"
           R"({"name":"Home","capabilities":[)"
           R"({"subject":{"Principal":{"App":"org.example.Photos"}},"scope":{"FsPath":"/home/ada/Pictures"},"effect":"Grant","verb":"Read","id":"g5","expiry":{"AtUnix":4102444800}}]}]})";
    for (const auto& picture :
         settings::testing::pane_pictures("permissions", settings::testing::PictureSet::LightDark, 1560.0)) {
        app.reset();
        app.emplace(
            settings::testing::application_over(machine, settings::sections::permissions),
            picture.options());
        app->run_until_settled(20);
        ASSERT_TRUE(page()->wait_for_probes(probe_limit));
        app->run_until_settled(20);
        picture.write(*app);
    }
}

} // namespace
