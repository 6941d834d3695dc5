#pragma once

// Test support: a private PipeWire with WirePlumber as its session manager,
// two null sinks and a null source, and a loopback client that gives the
// graph one playback and one recording stream. Everything runs in one
// temporary folder used as the runtime, configuration, state and home
// folder; the test process points its own environment there while the peer
// lives, so the tools the library runs reach this PipeWire and no other.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/testing/host_tools.hpp"
#include "base/testing/peer_process.hpp"
#include "base/testing/scoped_env.hpp"
#include "base/testing/temp_dir.hpp"

namespace pipewire_testing {

using vesk::testing::Process;
using vesk::testing::ScopedEnv;

// The PipeWire tools the library runs, handed to it for the life of the
// object: a test lets them reach the daemon it started, or look for one in
// an empty folder of its own.
class PipeWireTools : public vesk::testing::PeerTools {
public:
    PipeWireTools() : PeerTools({"pw-dump", "pw-metadata", "pw-play", "wpctl"}) {}
};

class PipeWirePeer {
public:
    PipeWirePeer()
    {
        ::chmod(dir_.path().c_str(), 0700);
        for (auto sub : {"run", "conf/pipewire/pipewire.conf.d", "dbus", "home", "state"})
            std::filesystem::create_directories(dir_.path() / sub);
        write_configuration();
        env_.emplace("XDG_RUNTIME_DIR", t() + "/run");
        config_.emplace("XDG_CONFIG_HOME", t() + "/conf");
        state_.emplace("XDG_STATE_HOME", t() + "/state");
        remote_.emplace("PIPEWIRE_REMOTE", std::nullopt);
        ok_ = start();
        // The PipeWire tools may reach the daemon started here, and no other
        // host program.
        tools_.emplace();
    }
    ~PipeWirePeer()
    {
        loopback_.stop();
        session_.stop();
        daemon_.stop();
        bus_.stop();
    }
    PipeWirePeer(const PipeWirePeer&) = delete;
    PipeWirePeer& operator=(const PipeWirePeer&) = delete;

    bool ready() const { return ok_; }
    // Freezes the PipeWire daemon: its socket still accepts, and nothing
    // is answered until `resume`.
    void pause() const { daemon_.pause(); }
    void resume() const { daemon_.resume(); }

private:
    std::string t() const { return dir_.path().string(); }

    void write_configuration() const
    {
        std::ofstream(t() + "/dbus/bus.conf") << fmt::format(
            R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path={}/dbus/bus.sock</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/><allow own="*"/><allow send_destination="*"/><allow receive_sender="*"/>
  </policy>
</busconfig>
)",
            t());
        std::ofstream(t() + "/conf/pipewire/pipewire.conf.d/test-nodes.conf") << R"(context.objects = [
  { factory = adapter
    args = { factory.name = support.null-audio-sink node.name = "test_sink" node.description = "Test Speakers"
             media.class = Audio/Sink audio.position = [ FL FR ] object.linger = true } }
  { factory = adapter
    args = { factory.name = support.null-audio-sink node.name = "test_sink2" node.description = "Test Headphones"
             media.class = Audio/Sink audio.position = [ FL FR ] object.linger = true } }
  { factory = adapter
    args = { factory.name = support.null-audio-sink node.name = "test_source" node.description = "Test Microphone"
             media.class = Audio/Source/Virtual audio.position = [ MONO ] object.linger = true } }
]
)";
    }

    std::map<std::string, std::string> child_env() const
    {
        return {{"XDG_RUNTIME_DIR", t() + "/run"},
                {"XDG_CONFIG_HOME", t() + "/conf"},
                {"XDG_STATE_HOME", t() + "/state"},
                {"HOME", t() + "/home"},
                {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + t() + "/dbus/bus.sock"}};
    }

    bool start()
    {
        bus_ = Process({"dbus-daemon", "--config-file=" + t() + "/dbus/bus.conf", "--nofork", "--nopidfile"}, {},
                       t() + "/bus.log");
        if (!bus_.wait_until([&] { return std::filesystem::exists(t() + "/dbus/bus.sock"); })) {
            ADD_FAILURE() << "dbus-daemon did not start; scripts/setup installs it";
            return false;
        }
        daemon_ = Process({"pipewire"}, child_env(), t() + "/pipewire.log");
        if (!daemon_.wait_until([&] { return std::filesystem::exists(t() + "/run/pipewire-0"); })) {
            ADD_FAILURE() << "pipewire did not start; see " << t() << "/pipewire.log";
            return false;
        }
        session_ = Process({"wireplumber"}, child_env(), t() + "/wireplumber.log");
        loopback_ = Process({"pw-loopback", "-n", "Test Loop"}, child_env(), t() + "/loopback.log");
        if (!session_.started() || !loopback_.started()) {
            ADD_FAILURE() << "wireplumber or pw-loopback could not be started";
            return false;
        }
        return true;
    }

    vesk::testing::TempDir dir_;
    std::optional<ScopedEnv> env_;
    std::optional<ScopedEnv> config_;
    std::optional<ScopedEnv> state_;
    std::optional<ScopedEnv> remote_;
    std::optional<PipeWireTools> tools_;
    Process bus_;
    Process daemon_;
    Process session_;
    Process loopback_;
    bool ok_ = false;
};

} // namespace pipewire_testing
