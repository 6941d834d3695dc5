/*
 * Drives the firmware service against a mocked fwupd and a local web server, so downloads, file
 * descriptors and progress signals are real while no device is written. The mock's Python bodies
 * save what they receive into one folder, and the tests read that folder to learn what fwupd was
 * given. A refresh goes from the source list through the downloads to fwupd; an installation is
 * started by a call and then followed through a stream of events. Tests change the story midway by
 * defining a mock method again or by writing a file.
 */
#include <future>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "base/testing/peer_process.hpp"
#include "base/testing/scoped_env.hpp"
#include "base/testing/temp_dir.hpp"
#include "base/testing/host_tools.hpp"
#include "bus_fixture.hpp"
#include "system_backend/services.hpp"

namespace system_backend {
namespace {

namespace fs = std::filesystem;
using testing::MockBus;
using namespace os_actions::firmware;

constexpr const char* fwupd = "org.freedesktop.fwupd";

// fwupd as a generic mock with one updatable dock, and a web server on
// loopback serving a folder for the catalogue and the firmware archive.
struct FwupdAndWeb : ::testing::Test {
    void SetUp() override
    {
        fs::create_directories(web);
        fs::create_directories(out);
        write(web / "firmware.xml.zst", "catalogue");
        write(web / "firmware.xml.zst.jcat", "signature");
        write(web / "vendor.xml", "vendor catalogue");
        write(web / "vendor.xml.sig", "vendor signature");
        write(web / "dock.cab", "archive bytes");
        // The checksum fwupd's signed catalogue gives for the archive.
        write(web / "dock.cab.catalogued", "archive bytes");
        // The port is free when asked for but may be taken before Python binds it, so a server
        // that accepts no connection is stopped and another port is tried, three times at most.
        for (int attempt = 0; attempt < 3 && !server.started(); ++attempt) {
            port = vesk::testing::free_port();
            server = vesk::testing::Process({"/usr/bin/python3", "-m", "http.server", std::to_string(port), "--bind",
                                             "127.0.0.1", "--directory", web.string()},
                                            {}, (dir.path() / "web.log").string());
            if (!server.wait_until([&] { return vesk::testing::accepts(port); }))
                server.stop();
        }
        ASSERT_TRUE(server.started());

        bus = MockBus::start();
        ASSERT_TRUE(bus);
        ASSERT_TRUE(bus->start_object(fwupd, "/", fwupd));
        remotes("[{'RemoteId': 'lvfs', 'Enabled': True, 'Type': dbus.UInt32(1), 'Keyring': dbus.UInt32(4), "
                "'Uri': '" + url("firmware.xml.zst") + "'}, "
                "{'RemoteId': 'vendor', 'Enabled': True, 'Type': dbus.UInt32(2)}, "
                "{'RemoteId': 'testing', 'Enabled': False, 'Type': dbus.UInt32(1), 'Uri': '" + url("other.xml") + "'}]");
        // The two handles are the catalogue and its signature. They are read from their current
        // offset, so a descriptor handed over at the end of its file would leave an empty half
        // beside the bar.
        bus->add_method(fwupd, "/", fwupd, "UpdateMetadata", "shh", "",
                        "import os\n"
                        "data = os.read(args[1].take(), 65536) + b'|' + os.read(args[2].take(), 65536)\n"
                        "open('" + (out / "metadata-").string() + "' + args[0], 'wb').write(data)");
        // Flag 2 marks the dock as updatable, and 256 is added once Install has run, so the
        // restart mark shows only to a service that asks again afterwards.
        bus->add_method(fwupd, "/", fwupd, "GetDevices", "", "aa{sv}",
                        "ret = [{'DeviceId': 'dock1', 'Name': 'Dock', 'Version': '1.0', "
                        "'Flags': dbus.UInt64(2 | (256 if getattr(self, 'installed', False) else 0))}]");
        // The checksums come from the separate copy at the moment of the call, so a test that
        // overwrites dock.cab makes the download disagree with them. The SHA-1 and SHA-256 digests
        // share one string, parted by a comma.
        bus->add_method(fwupd, "/", fwupd, "GetUpgrades", "s", "aa{sv}",
                        "import hashlib\n"
                        "catalogued = open('" + (web / "dock.cab.catalogued").string() + "', 'rb').read()\n"
                        "ret = [{'Version': '1.1', 'Locations': ['" + url("dock.cab") + "'], "
                        "'Checksum': hashlib.sha1(catalogued).hexdigest() + ',' + hashlib.sha256(catalogued).hexdigest()}]");
        // fwupd reports its progress as property changes while Install runs.
        bus->add_method(fwupd, "/", fwupd, "Install", "sha{sv}", "",
                        "import os\n"
                        "data = os.read(args[1].take(), 65536)\n"
                        "open('" + (out / "installed-").string() + "' + args[0], 'wb').write(data)\n"
                        "for p in (30, 70):\n"
                        "    self.EmitSignal('org.freedesktop.DBus.Properties', 'PropertiesChanged', 'sa{sv}as', "
                        "['org.freedesktop.fwupd', {'Status': dbus.UInt32(5, variant_level=1), "
                        "'Percentage': dbus.UInt32(p, variant_level=1)}, []])\n"
                        "self.installed = True");
        services = system_services();
    }
    void remotes(const std::string& list) { bus->add_method(fwupd, "/", fwupd, "GetRemotes", "", "aa{sv}", "ret = " + list); }
    std::string url(const std::string& file) const { return "http://127.0.0.1:" + std::to_string(port) + "/" + file; }
    // The temporary stream closes at the end of the statement, so the text is written out when the
    // next line runs. An existing file is replaced, and empty text still creates the file, which
    // is how the release files work.
    static void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }
    // Python lines, indented by `indent`, that hold the mock until the test
    // writes `release` (a minute or two at most, so nothing hangs).
    static std::string held_until(const fs::path& release, const std::string& indent = {})
    {
        return indent + "end = time.monotonic() + 120\n" + indent + "while not os.path.exists('" + release.string() +
               "') and time.monotonic() < end:\n" + indent + "    time.sleep(0.01)\n";
    }
    static std::string read(const fs::path& path)
    {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Every event of the installation, in order, once it has ended.
    std::vector<InstallEvent> events_of(InstallEvents events)
    {
        std::vector<InstallEvent> out;
        // EXPECT is used because ASSERT needs a function returning void. After a time-out the
        // events gathered so far are returned, perhaps none, so callers check for an empty list
        // before they look at the last one.
        EXPECT_TRUE(vesk::testing::eventually(
            [&] {
                while (auto event = events.try_receive())
                    out.push_back(std::move(*event));
                return events.drained();
            },
            std::chrono::seconds(60)));
        return out;
    }
    // Carries the name and versions but not the identifier dock1, which the service has to find by
    // asking fwupd. The new version must equal the 1.1 that GetUpgrades offers.
    FirmwareUpdate dock() const { return FirmwareUpdate{"Dock", "1.0", "1.1", std::nullopt, {}}; }

    // curl fetches from the web server started here, and from no other.
    vesk::testing::PeerTools curl{"curl"};
    // Declared ahead of the paths built from it. Members are destroyed in reverse order, so the
    // services end before the bus, the bus before the web server, and the folder after them.
    vesk::testing::TempDir dir;
    fs::path web = dir.path() / "web";
    fs::path out = dir.path() / "out";
    int port = 0;
    vesk::testing::Process server;
    std::unique_ptr<MockBus> bus;
    os_actions::Services services;
};

TEST_F(FwupdAndWeb, RefreshHandsEachOnlineCatalogueAndItsSignatureToFwupd)
{
    ASSERT_TRUE(services.firmware->refresh_firmware_metadata());
    // The source names no address for its signature: with keyring 4 it is the catalogue's own
    // address with .jcat added.
    EXPECT_EQ(read(out / "metadata-lvfs"), "catalogue|signature");
    EXPECT_FALSE(fs::exists(out / "metadata-testing")) << "a disabled source is left alone";
    EXPECT_FALSE(fs::exists(out / "metadata-vendor")) << "a local source has nothing to fetch";

    // Newer fwupd names the address, its signature and the enabled state
    // otherwise, and leaves out the kind.
    remotes("[{'RemoteId': 'vendor', 'Flags': dbus.UInt64(1), 'MetadataUri': '" + url("vendor.xml") +
            "', 'MetadataUriSig': '" + url("vendor.xml.sig") + "'}, "
            "{'RemoteId': 'testing', 'Flags': dbus.UInt64(0), 'MetadataUri': '" + url("other.xml") + "'}, "
            "{'RemoteId': 'local', 'Flags': dbus.UInt64(1), 'MetadataUri': 'file:///usr/share/fwupd/local.xml'}]");
    ASSERT_TRUE(services.firmware->refresh_firmware_metadata());
    // This file was shown to be absent above, so it must come from the second refresh. Bit 1 of
    // the flags enabled the source, and the enabled one with a file address was passed over as
    // local.
    EXPECT_EQ(read(out / "metadata-vendor"), "vendor catalogue|vendor signature");
    EXPECT_FALSE(fs::exists(out / "metadata-testing"));
    EXPECT_FALSE(fs::exists(out / "metadata-local"));
}

TEST_F(FwupdAndWeb, ARefreshThatCannotBeDoneSaysWhy)
{
    struct Case {
        std::string remotes;
        std::string error_start;
    };
    // The first two fail on the catalogue, one by a missing file and one by its kind of address.
    // The third has its catalogue but asks for keyring 2, whose signature the server does not
    // hold. The last leaves no source to fetch from.
    const Case cases[] = {
        {"[{'RemoteId': 'lvfs', 'Enabled': True, 'Type': dbus.UInt32(1), 'Uri': '" + url("missing.xml") + "'}]",
         "The firmware list of lvfs could not be downloaded: curl: (22)"},
        {"[{'RemoteId': 'lvfs', 'Enabled': True, 'Type': dbus.UInt32(1), 'Uri': 'file:///etc/passwd'}]",
         "The firmware list of lvfs could not be downloaded: file:///etc/passwd is not a web address"},
        {"[{'RemoteId': 'lvfs', 'Enabled': True, 'Type': dbus.UInt32(1), 'Uri': '" + url("firmware.xml.zst") +
             "', 'Keyring': dbus.UInt32(2)}]",
         "The signature of the firmware list of lvfs could not be downloaded: curl: (22)"},
        {"[{'RemoteId': 'vendor', 'Enabled': True, 'Type': dbus.UInt32(2)}]", "No online firmware source is enabled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.remotes);
        remotes(c.remotes);
        auto refreshed = services.firmware->refresh_firmware_metadata();
        ASSERT_FALSE(refreshed);
        // Only the start is compared, since what curl says after its code is its own wording; 22
        // is its exit code for an HTTP error status.
        EXPECT_TRUE(refreshed.error().text.starts_with(c.error_start)) << refreshed.error().text;
    }
    EXPECT_FALSE(fs::exists(out / "metadata-lvfs"));
    bus->stop(fwupd);
    EXPECT_EQ(services.firmware->refresh_firmware_metadata().error().text,
              "Firmware updating is unavailable on this device");
}

TEST_F(FwupdAndWeb, AnInstallDownloadsChecksAndInstallsWithProgress)
{
    auto started = services.firmware->start_firmware_install({dock()});
    ASSERT_TRUE(started) << started.error().text;
    auto events = events_of(std::move(*started));
    EXPECT_EQ(read(out / "installed-dock1"), "archive bytes");

    std::vector<std::pair<std::string, int>> progress;
    for (const auto& event : events)
        if (const auto* step = std::get_if<Progress>(&event))
            progress.emplace_back(step->message, step->percent);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(std::get<Preparing>(events.front()).count, 1u);
    // Comparing the whole list fixes the order and rules out extra steps. The writing figures are
    // 10 plus nine tenths of what fwupd reports: 30 becomes 10 + 27 = 37, and 70 becomes 10 + 63 =
    // 73.
    EXPECT_EQ(progress, (std::vector<std::pair<std::string, int>>{{"Downloading Dock firmware…", 0},
                                                                  {"Writing Dock firmware…", 37},
                                                                  {"Writing Dock firmware…", 73},
                                                                  {"Installation complete", 100}}));
    ASSERT_TRUE(std::holds_alternative<Finished>(events.back()));
    EXPECT_TRUE(std::get<Finished>(events.back()).restart_needed) << "fwupd marked the dock as needing a restart";
}

TEST_F(FwupdAndWeb, AnArchiveThatDoesNotMatchTheCatalogueIsNeverInstalled)
{
    write(web / "dock.cab", "something else");
    auto started = services.firmware->start_firmware_install({dock()});
    // Starting still succeeds, because the mismatch can be known only after the download; it
    // arrives as the last event.
    ASSERT_TRUE(started) << started.error().text;
    auto events = events_of(std::move(*started));
    ASSERT_FALSE(events.empty());
    ASSERT_TRUE(std::holds_alternative<Failed>(events.back()));
    EXPECT_EQ(std::get<Failed>(events.back()).error,
              "The firmware downloaded for Dock does not match its checksum; it was not installed");
    EXPECT_FALSE(fs::exists(out / "installed-dock1"));

    auto gone = dock();
    gone.new_version = "9.9";
    EXPECT_EQ(services.firmware->start_firmware_install({gone}).error().text, "The update for Dock is no longer offered");
}

TEST_F(FwupdAndWeb, OneInstallationAtATime)
{
    // fwupd holds the first installation until the test lets it go.
    const auto release = out / "release";
    bus->add_method(fwupd, "/", fwupd, "Install", "sha{sv}", "",
                    "import os, time\n" + held_until(release) + "self.installed = True");
    auto first = services.firmware->start_firmware_install({dock()});
    ASSERT_TRUE(first) << first.error().text;
    EXPECT_EQ(services.firmware->start_firmware_install({dock()}).error().text,
              "A firmware installation is already running");
    // The file stays in place, so the later installation finds it at once and is not held.
    write(release, "");
    auto events = events_of(std::move(*first));
    ASSERT_FALSE(events.empty());
    EXPECT_TRUE(std::holds_alternative<Finished>(events.back()));
    // Once it has ended, the next one may start.
    auto again = services.firmware->start_firmware_install({dock()});
    ASSERT_TRUE(again) << again.error().text;
    events = events_of(std::move(*again));
    ASSERT_FALSE(events.empty());
    EXPECT_TRUE(std::holds_alternative<Finished>(events.back()));
}

// Settings quits while fwupd, asked after an installation whether the dock
// needs a restart, does not answer: the service goes without waiting for
// that call, which would otherwise hold the quit until its time-out.
TEST_F(FwupdAndWeb, DroppingTheServiceNeverWaitsForAStuckFwupd)
{
    const auto asked = out / "asked";
    const auto release = out / "release";
    // Before an installation it answers at once, so the service can still find the dock.
    // Afterwards it leaves the asked file as a sign that the call has begun, then hangs.
    bus->add_method(fwupd, "/", fwupd, "GetDevices", "", "aa{sv}",
                    "import os, time\n"
                    "if getattr(self, 'installed', False):\n"
                    "    open('" + asked.string() + "', 'w').close()\n" +
                        held_until(release, "    ") +
                        "ret = [{'DeviceId': 'dock1', 'Name': 'Dock', 'Version': '1.0', 'Flags': dbus.UInt64(2)}]");
    // The limit of two minutes is far above the 30 seconds allowed below, so a service that waits
    // for the call cannot pass by reaching its time-out first.
    auto firmware = system_services({.call_timeout = std::chrono::minutes(2)}).firmware;
    auto started = firmware->start_firmware_install({dock()});
    ASSERT_TRUE(started) << started.error().text;
    ASSERT_TRUE(vesk::testing::eventually([&] { return fs::exists(asked); }, std::chrono::seconds(60)));
    auto dropped = std::async(std::launch::async, [&] { firmware.reset(); });
    // Not an ASSERT: leaving the test here would skip the release, and the future from std::async
    // blocks in its destructor until the thread is done.
    EXPECT_EQ(dropped.wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << "dropping the service waited for fwupd";
    write(release, "");
}

} // namespace
} // namespace system_backend
