#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/file.h>

#include "app_registry/launcher.hpp"
#include "base/read_file.hpp"
#include "base/unique_fd.hpp"
#include "fixture.hpp"
#include "os_actions/services.hpp"
#include "sim/system_root.hpp"
#include "sim_backend/services.hpp"
#include "sim_backend/users.hpp"

namespace {

using stand_in_testing::StandInMachine;

TEST(SystemRoot, HoldsTheSeedMachinesFiles)
{
    StandInMachine m;
    struct Case {
        std::string_view path;
        std::string_view holds;
    };
    const Case cases[] = {
        {"/etc/passwd", "ada:x:1000:1000:Ada Lovelace:/home/ada:/bin/bash\n"},
        {"/etc/passwd", "milo:x:1002:1002:Milo Lovelace:/home/milo:/bin/bash\n"},
        {"/etc/passwd", "daemon:x:1:1::/usr/sbin:/usr/sbin/nologin\n"},
        {"/etc/group", "wheel:x:10:ada\n"},
        {"/etc/os-release", "PRETTY_NAME=\"Vesk 1.4 (Fedora bootc)\"\n"},
        {"/etc/timezone", "Europe/London\n"},
        {"/proc/sys/kernel/hostname", "vesk-laptop\n"},
        {"/proc/sys/kernel/osrelease", "6.11.4-301.vesk14.x86_64\n"},
        {"/proc/cpuinfo", "model name\t: Intel(R) Core(TM) Ultra 7 155H\n"},
        {"/proc/meminfo", "MemTotal:       32562180 kB\n"},
        {"/var/lib/vesk/update-policy", "schedule=weekly\nmetered=avoid\n"},
    };
    for (auto [path, holds] : cases)
        EXPECT_NE(m.file(path).find(holds), std::string::npos) << path << " lacks " << holds << "\n" << m.file(path);

    auto secure_boot = m.file("/sys/firmware/efi/efivars/" + std::string(sim::secure_boot_variable));
    ASSERT_EQ(secure_boot.size(), 5u);
    EXPECT_EQ(secure_boot[4], '\x01');
    EXPECT_EQ(std::filesystem::read_symlink(m.root() / "etc/localtime"), "../usr/share/zoneinfo/Europe/London");
}

TEST(SystemRoot, FollowsChangesMadeThroughTheServices)
{
    StandInMachine m;
    auto services = sim_backend::services_over(m.shared());
    ASSERT_TRUE(services.users->set_role("sam", true));
    ASSERT_TRUE(services.users->create_user("grace", "Grace Hopper", false));
    ASSERT_TRUE(services.users->delete_user("milo", 1002, false));
    ASSERT_TRUE(m.machine().change("test.zone", [](sim::Json& state) -> vesk::Status {
        state["time"]["zone"] = "America/New_York";
        return {};
    }));

    auto passwd = m.file("/etc/passwd");
    EXPECT_NE(passwd.find("grace:x:"), std::string::npos) << passwd;
    EXPECT_NE(passwd.find(":Grace Hopper:/home/grace:"), std::string::npos) << passwd;
    EXPECT_EQ(passwd.find("milo:"), std::string::npos) << passwd;
    EXPECT_NE(m.file("/etc/group").find("wheel:x:10:ada,sam\n"), std::string::npos) << m.file("/etc/group");
    EXPECT_EQ(m.file("/etc/timezone"), "America/New_York\n");
    EXPECT_EQ(std::filesystem::read_symlink(m.root() / "etc/localtime"), "../usr/share/zoneinfo/America/New_York");
}

TEST(SystemRoot, FollowsAChangeAnotherProcessMadeToTheStateFile)
{
    StandInMachine m;
    auto second = sim::Machine::open(m.state_file()).value();
    ASSERT_TRUE(second->change("test.host", [](sim::Json& state) -> vesk::Status {
        state["machine"]["hostname"] = "renamed";
        return {};
    }));
    // The first machine sees the file replaced at its next call.
    auto host = m.machine().query<std::string>("test.read", [](const sim::Json& state) -> vesk::Result<std::string> {
        return state["machine"]["hostname"].get<std::string>();
    });
    EXPECT_EQ(host.value(), "renamed");
    EXPECT_EQ(m.file("/proc/sys/kernel/hostname"), "renamed\n");
}

// A program opens the machine while another one keeps a change (a status
// check started while an apply is being saved): the root it publishes holds
// that change once the lock is let go, not the older state it read first
// laid over the newer one.
TEST(SystemRoot, APublishWhileAnotherProgramKeepsAChangeWritesThatChange)
{
    StandInMachine m;
    auto opened = sim::Machine::open(m.state_file()).value();
    auto lock_file = m.state_file();
    lock_file += ".lock";
    // Another open file description of the lock conflicts with this
    // process's own, as another program's would.
    vesk::UniqueFd held(::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(held.valid());
    ASSERT_EQ(::flock(held.get(), LOCK_EX), 0);

    vesk::Status published;
    std::jthread publisher([&] { published = opened->publish_system_root(m.root()); });
    auto state = sim::Json::parse(vesk::read_file(m.state_file()).value());
    state["machine"]["hostname"] = "renamed";
    std::ofstream(m.state_file(), std::ios::trunc) << state.dump(2);
    held = vesk::UniqueFd();
    publisher.join();

    ASSERT_TRUE(published) << published.error().text;
    EXPECT_EQ(m.file("/proc/sys/kernel/hostname"), "renamed\n");
}

TEST(SystemRoot, KeepsSeparatorsOutOfAccountRecords)
{
    StandInMachine m(R"({"users": {"accounts": [
        {"name": "eve", "full_name": "Eve: root\nroot::0:0", "uid": 1005, "admin": true}]},
        "security": {"efi": false}})");
    EXPECT_EQ(m.file("/etc/passwd"), "eve:x:1005:1005:Eve rootroot00:/home/eve:/bin/bash\n");
    EXPECT_FALSE(std::filesystem::exists(m.root() / "sys/firmware/efi"));
}

TEST(SystemRoot, RefusesTheRealRoot)
{
    auto state = sim::Json::parse(sim::Machine::seed_text());
    for (auto root : {"/", "relative/root", "", "/tmp/.."})
        EXPECT_FALSE(sim::write_system_root(state, root)) << root;
}

} // namespace

namespace {

TEST(SystemRoot, HoldsTheDesktopEntriesOfTheInstalledApplications)
{
    StandInMachine m;
    auto mail = m.file("/usr/share/applications/so.vesk.Mail.desktop");
    EXPECT_EQ(mail, "[Desktop Entry]\nType=Application\nName=Mail\nComment=Read and write email\nExec=vesk-mail %u\n"
                    "Icon=mail-client\nMimeType=x-scheme-handler/mailto;message/rfc822;\nCategories=Network;Email;\n"
                    "X-Vesk-Notifications=true\n");

    // An entry id that could leave the folder is not written.
    StandInMachine odd(R"({"apps": {"desktop_entries": [
        {"id": "../../etc/evil.desktop", "name": "Evil", "exec": "x"},
        {"id": "ok.desktop", "name": "Two\nLines", "exec": "ok"}]}})");
    EXPECT_FALSE(std::filesystem::exists(odd.root() / "etc/evil.desktop"));
    EXPECT_EQ(odd.file("/usr/share/applications/ok.desktop"), "[Desktop Entry]\nType=Application\nName=TwoLines\nExec=ok\n");
}

TEST(SystemRoot, HoldsTheSystemPackagesOfTheApplicationRegistry)
{
    StandInMachine m;
    auto osk = launcher::manifest::read_manifest(m.root() / "usr/share/vesk/apps/so.vesk.osk/manifest.json");
    ASSERT_TRUE(osk) << osk.error().text;
    EXPECT_EQ(osk->id, "so.vesk.osk");
    EXPECT_EQ(osk->kind, "service");
    EXPECT_TRUE(osk->entrypoint.gui_bin());

    StandInMachine odd(R"({"apps": {"packages": [{"id": "../escape", "kind": "app"}]}})");
    EXPECT_FALSE(std::filesystem::exists(odd.root() / "usr/share/vesk/escape"));
    EXPECT_FALSE(std::filesystem::exists(odd.root() / "usr/share/vesk/apps/../escape"));
}

// A link planted inside the root must not carry a write, a new file or a
// removal out of it: the write is refused and the outside stays as it was.
TEST(SystemRoot, LinksInsideTheRootDoNotLeadWritesOutOfIt)
{
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        const char* planted;          // the folder of the root replaced by a link
        std::vector<const char*> outside; // files that stand in the outside folder
        std::function<void(sim::Json&)> state;
    };
    const Case cases[] = {
        {"etc", "etc", {"passwd", "group", "hostname"}, [](sim::Json& state) { state["machine"]["hostname"] = "elsewhere"; }},
        {"firmware", "sys/firmware", {"efi/efivars/keep"}, [](sim::Json& state) { state["security"]["efi"] = false; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StandInMachine m;
        sim::testing::TempDir outside;
        for (const char* file : c.outside) {
            fs::create_directories((outside.path() / file).parent_path());
            std::ofstream(outside.path() / file) << "outside\n";
        }
        fs::remove_all(m.root() / c.planted);
        fs::create_symlink(outside.path(), m.root() / c.planted);

        auto state = sim::Json::parse(stand_in_testing::seed_without_delays());
        c.state(state);
        auto written = sim::write_system_root(state, m.root());
        ASSERT_FALSE(written);
        EXPECT_NE(written.error().text.find("leads out of the simulated system root"), std::string::npos)
            << written.error().text;
        std::vector<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(outside.path()))
            if (entry.is_regular_file()) {
                found.push_back(fs::relative(entry.path(), outside.path()).string());
                std::ifstream in(entry.path());
                std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                EXPECT_EQ(content, "outside\n") << entry.path();
            }
        std::sort(found.begin(), found.end());
        std::vector<std::string> expected(c.outside.begin(), c.outside.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(found, expected);
    }
}

// A start keeps the uptime an earlier start wrote (its durable write would
// hold up the first frame); the machine brings it up to date when asked,
// and an empty root gets one at once.
TEST(SystemRoot, AStartKeepsTheWrittenUptimeUntilTheClockFilesAreRefreshed)
{
    namespace fs = std::filesystem;
    StandInMachine m;
    const std::string stale = "1.00 3.50\n";
    std::ofstream(m.root() / "proc/uptime", std::ios::trunc) << stale;

    ASSERT_TRUE(m.machine().publish_system_root(m.root(), sim::ClockFiles::KeepWritten));
    EXPECT_EQ(m.file("/proc/uptime"), stale);

    ASSERT_TRUE(m.machine().refresh_clock_files());
    const std::string fresh = m.file("/proc/uptime");
    EXPECT_NE(fresh, stale);
    EXPECT_GT(std::stod(fresh), 1.0);

    fs::remove(m.root() / "proc/uptime");
    auto state = sim::Json::parse(stand_in_testing::seed_without_delays());
    ASSERT_TRUE(sim::write_system_root(state, m.root(), sim::ClockFiles::KeepWritten));
    EXPECT_FALSE(m.file("/proc/uptime").empty());
}

// A profile copied without its links has folders where the machine keeps
// links: the root cannot be written, and the error says what is wrong and
// how to mend it; mended as it says, the root is written again.
TEST(SystemRoot, AFolderInPlaceOfALinkSaysHowToMendIt)
{
    namespace fs = std::filesystem;
    StandInMachine m;
    const auto zoneinfo = m.root() / "usr/share/zoneinfo";
    fs::remove(zoneinfo);
    fs::create_directories(zoneinfo / "Europe");
    std::ofstream(zoneinfo / "Europe" / "Oslo") << "copied\n";

    auto state = sim::Json::parse(stand_in_testing::seed_without_delays());
    auto written = sim::write_system_root(state, m.root());
    ASSERT_FALSE(written);
    for (const std::string& part : {std::string("/usr/share/zoneinfo"), std::string("copied without its links"),
                                    "remove the folder " + zoneinfo.string()})
        EXPECT_NE(written.error().text.find(part), std::string::npos) << written.error().text;

    fs::remove_all(zoneinfo);
    ASSERT_TRUE(sim::write_system_root(state, m.root()));
    EXPECT_TRUE(fs::is_symlink(zoneinfo));
}

// The account files the users service rewrites after a change stay beneath
// the root as well.
TEST(SystemRoot, AccountFilesAreNotWrittenThroughALinkOut)
{
    namespace fs = std::filesystem;
    StandInMachine m;
    sim::testing::TempDir outside;
    std::ofstream(outside.path() / "passwd") << "outside\n";
    fs::remove_all(m.root() / "etc");
    fs::create_symlink(outside.path(), m.root() / "etc");

    auto services = sim_backend::services_over(m.shared());
    (void)services.users->create_user("grace", "Grace Hopper", false);
    (void)os_actions::users::SimUsers(m.shared(), m.root()).create_user("lee", "Lee", false);
    std::ifstream in(outside.path() / "passwd");
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "outside\n");
    EXPECT_FALSE(fs::exists(outside.path() / "group"));
}

} // namespace
