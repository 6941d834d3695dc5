// The application on the real machine with one service stuck: it accepts a
// request and never answers. Frames, input and action-host calls run on the
// interface thread, where every blocking call ends the test with its name;
// so these tests pass only if nothing the window does waits on the stuck
// service. What each pane shows is what it knows: that it is reading, then
// that the service did not answer, never a value it made up.

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <variant>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "actions/operation_encoding.hpp"
#include "pipewire_peer.hpp"
#include "base/interface_thread.hpp"
#include "base/testing/scoped_env.hpp"
#include "base/testing/temp_dir.hpp"
#include "bus_fixture.hpp"
#include "stuck_port.hpp"
#include "catalogue/catalogue.hpp"
#include "last_known_reading.hpp"
#include "settings_app.hpp"
#include "system_backend/module.hpp"
#include "test_support.hpp"
#include "vesk_actions/resource.hpp"
#include "vesk_ui/testing/harness.hpp"
#include "vesk_ui/widgets/button.hpp"
#include "vesk_ui/widgets/text.hpp"

namespace settings {
namespace {

using vesk_ui::PollOutcome;
using vesk_ui::StartOutcome;

bool shows(vesk_ui::testing::Harness& harness, std::string_view text)
{
    for (auto* widget : harness.find_by_type("Text"))
        if (dynamic_cast<vesk_ui::Text*>(widget)->text.find(text) != std::string::npos)
            return true;
    return false;
}

// Whether a button is there and may be pressed.
bool offered(vesk_ui::testing::Harness& harness, std::string_view id)
{
    auto* button = dynamic_cast<vesk_ui::Button*>(harness.find_by_id(id));
    return button != nullptr && button->is_enabled();
}

const vesk_actions::Resource* section_of(const std::vector<vesk_actions::Resource>& listed, PaneId section)
{
    for (const auto& resource : listed)
        if (const auto* found = resource.find(actions::section_resource_id(section)))
            return found;
    return nullptr;
}

std::optional<std::string> status_of(const vesk_actions::Resource& section)
{
    for (const auto& child : section.children)
        if (child.kind == "settings.status")
            return child.title;
    return std::nullopt;
}

// Opens the section through the action host as a caller would, and answers
// whether the open was answered (it needs no service).
bool opened(vesk_ui::testing::Harness& harness, PaneId section)
{
    auto started = harness.start_action(actions::section_resource_id(section), "open");
    if (!started)
        return false;
    if (std::holds_alternative<StartOutcome::Completed>(started->outcome.value))
        return true;
    if (!std::holds_alternative<StartOutcome::Started>(started->outcome.value))
        return false;
    return std::holds_alternative<PollOutcome::Completed>(
        testing::poll_until_answered(harness, started->handle).value);
}

struct SystemMachine {
    testing::IsolatedHome home;
    vesk::testing::ScopedEnv machine_kind{"VESK_MACHINE", "system"};
    std::unique_ptr<system_backend::testing::MockBus> bus = system_backend::testing::MockBus::start();
    // The host's programs are not this machine's: with none on PATH the
    // pages meet tools that are not installed, never the host's systemctl.
    vesk::testing::TempDir no_tools;
    vesk::testing::ScopedEnv path{"PATH", no_tools.path().string()};
};

// CUPS stuck: the catalogue lists at once, marking the printers as being
// read; an open and a sidebar click are answered while the read is out; the
// pane then says the printing service did not answer, and so does the
// catalogue, instead of "No configured printers".
TEST(StuckService, PrintingThatNeverAnswersHoldsNeitherTheCatalogueNorTheWindow)
{
    testing::StuckPort cups;
    ASSERT_NE(cups.port(), 0);
    vesk::testing::ScopedEnv server{"CUPS_SERVER", fmt::format("127.0.0.1:{}", cups.port())};
    SystemMachine machine;
    ASSERT_TRUE(machine.bus);
    // Short, yet long enough that the first listing, made at once, still
    // finds the printers being read.
    constexpr auto printing_limit = std::chrono::milliseconds(4000);
    testing::ProgramHarness program({}, testing::stuck_limits(printing_limit));
    auto& [app, harness] = program;

    auto listed = harness.action_host().list_resources(harness.root());
    const auto* printers = section_of(listed, sections::printers);
    ASSERT_NE(printers, nullptr);
    EXPECT_EQ(status_of(*printers), "Reading printers\u2026");

    ASSERT_TRUE(opened(harness, sections::printers));
    EXPECT_EQ(app->current_pane(), sections::printers);
    // The sidebar's rows, scrolled into the window first as a person would.
    ASSERT_TRUE(testing::click_in_view(harness, "About"));
    EXPECT_EQ(app->current_pane(), sections::about);
    ASSERT_TRUE(testing::click_in_view(harness, "Printers"));
    EXPECT_EQ(app->current_pane(), sections::printers);
    EXPECT_TRUE(shows(harness, "Reading print jobs"));

    constexpr std::string_view said = "The printing service did not answer in time";
    EXPECT_TRUE(harness.run_until([&] { return shows(harness, std::string(said) + "."); }, std::chrono::seconds(60)));
    EXPECT_FALSE(shows(harness, "No configured printers"));
    // Nor are the jobs said to be none: nobody could list them.
    EXPECT_FALSE(shows(harness, "No active print jobs"));
    EXPECT_TRUE(harness.run_until(
        [&] {
            auto again = harness.action_host().list_resources(harness.root());
            const auto* section = section_of(again, sections::printers);
            return section != nullptr && status_of(*section) == said;
        },
        std::chrono::seconds(60)));
}

// The accounts service stuck: Users opens at once with the accounts from
// the account files; no change, which only that service could make, is
// offered while it cannot be read, and the pane says why.
TEST(StuckService, UsersOpensWhileTheAccountsServiceIsStuck)
{
    constexpr const char* accounts = "org.freedesktop.Accounts";
    vesk::testing::TempDir root;
    std::filesystem::create_directories(root.path() / "etc");
    std::ofstream(root.path() / "etc/passwd") << "ada:x:1000:1000:Ada:/home/ada:/bin/bash\n"
                                                 "bob:x:1001:1001:Bob:/home/bob:/bin/bash\n";
    std::ofstream(root.path() / "etc/group") << "sudo:x:27:ada\n";
    vesk::testing::ScopedEnv system_root{"VESK_SYSTEM_ROOT", root.path().string()};
    vesk::testing::ScopedEnv user{"USER", "ada"};
    SystemMachine machine;
    ASSERT_TRUE(machine.bus);
    ASSERT_TRUE(machine.bus->start_object(accounts, "/org/freedesktop/Accounts", accounts));
    machine.bus->pause(accounts);
    // A short limit of its own: the test waits for what the pane says once
    // the service has not answered.
    testing::ProgramHarness program({}, testing::stuck_limits(std::chrono::milliseconds(1500)));
    // Let go however the test ends, before the program is: its workers'
    // calls then end at once instead of each waiting out its time-out.
    struct Resume {
        system_backend::testing::MockBus& bus;
        ~Resume() { bus.resume("org.freedesktop.Accounts"); }
    } resume{*machine.bus};
    auto& [app, harness] = program;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(opened(harness, sections::users));
        EXPECT_EQ(app->current_pane(), sections::users);
        // The account files are read on the pane's worker, whatever the
        // service does.
        EXPECT_TRUE(harness.run_until([&] { return harness.find_by_id("settings.users.account.bob") != nullptr; }));
        harness.run_until_settled(20);
        EXPECT_FALSE(offered(harness, "settings.users.role.bob"));
        EXPECT_FALSE(offered(harness, "settings.users.autologin.bob"));
        // The catalogue reads the account files beside the window, and
        // lists bob at the caller's bound at the latest, without the held
        // service; once it is known to be busy, without waiting for it.
        std::optional<vesk_actions::Resource> bob;
        EXPECT_TRUE(harness.run_until([&] {
            const auto listed = harness.list_resources();
            const auto* users = section_of(listed, sections::users);
            if (const auto* found = users != nullptr ? users->find("settings.user:bob") : nullptr)
                bob = *found;
            return bob.has_value();
        }));
        ASSERT_TRUE(bob);
        EXPECT_EQ(bob->find_action("set-autologin"), nullptr);
    }
    // The pane says the service did not answer and still offers nothing; a
    // change asked through the action host fails with that sentence, and no
    // account tool changes the files beside it.
    constexpr std::string_view said = "The accounts service did not answer in time";
    EXPECT_TRUE(harness.run_until([&] { return shows(harness, said); }, std::chrono::seconds(60)));
    EXPECT_FALSE(offered(harness, "settings.users.role.bob"));
    auto started = harness.start_operation(1, actions::user_operation_id, R"({"SetAdmin":{"username":"bob","admin":true}})");
    ASSERT_TRUE(std::holds_alternative<StartOutcome::Started>(started.outcome.value));
    EXPECT_EQ(testing::said(testing::poll_until_answered(harness, started.handle)), fmt::format("failed: {}", said));
    std::ifstream group(root.path() / "etc/group");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(group), {}), "sudo:x:27:ada\n");
}

// No audio service: Device Privacy & Security paints at once, then says the
// microphone cannot be read instead of "Not available" and "No application
// is using the camera or microphone now.".
TEST(StuckService, PrivacySaysTheMicrophoneCannotBeReadWithoutTheAudioService)
{
    vesk::testing::TempDir empty;
    vesk::testing::ScopedEnv runtime_dir{"XDG_RUNTIME_DIR", empty.path().c_str()};
    vesk::testing::ScopedEnv remote{"PIPEWIRE_REMOTE", nullptr};
    SystemMachine machine;
    // The PipeWire tools, on the machine's own PATH, look for their daemon
    // in the empty folder of the test's, and find none there.
    pipewire_testing::PipeWireTools tools;
    ASSERT_TRUE(machine.bus);
    testing::ProgramHarness program;
    auto& [app, harness] = program;
    ASSERT_TRUE(opened(harness, sections::permissions));
    EXPECT_EQ(app->current_pane(), sections::permissions);
    EXPECT_TRUE(harness.run_until([&] { return shows(harness, "Which applications use the microphone cannot be read"); }));
    EXPECT_TRUE(shows(harness, "Cannot be read"));
    EXPECT_FALSE(shows(harness, "No application is using the camera or microphone now."));
}

} // namespace
} // namespace settings

namespace settings {
namespace {

// The system back end is a module with its own copy of the check; it
// follows the program's mark, so a service call made on the interface
// thread ends the process with the call's name.
#ifndef NDEBUG
TEST(StuckServiceDeathTest, AServiceCallOnTheInterfaceThreadFailsLoudly)
{
    // Forked where it stands: a child started afresh would start a bus of
    // its own, which would outlive it and hold the test's output open.
    GTEST_FLAG_SET(death_test_style, "fast");
    SystemMachine machine;
    ASSERT_TRUE(machine.bus);
    auto services = system_backend::load_system_services();
    ASSERT_TRUE(services) << services.error().text;
    ASSERT_TRUE(services->bluez);
    EXPECT_DEATH(
        {
            vesk::InterfaceThreadMark mark;
            (void)services->bluez->devices();
        },
        "D-Bus call to org.bluez would block the interface thread");
    // Off the interface thread the same call is made and answered.
    EXPECT_FALSE(services->bluez->devices().has_value());
}
#endif

} // namespace
} // namespace settings
