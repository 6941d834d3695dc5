// Camera presence from the kernel's list in a fixture tree; the
// microphone's mute and users from a real private PipeWire.

#include <filesystem>

#include <gtest/gtest.h>

#include "base/testing/scoped_env.hpp"
#include "base/testing/temp_dir.hpp"
#include "media_pipewire/pipewire_media.hpp"
#include "pipewire_peer.hpp"
#include "system_backend/services.hpp"

namespace system_backend {
namespace {

using namespace os_actions::privacy;
using vesk::testing::eventually;

TEST(Privacy, TheMicrophoneFollowsTheAudioGraphAndCamerasTheKernel)
{
    vesk::testing::TempDir root;
    std::filesystem::create_directories(root.path() / "sys/class/video4linux/video0");
    vesk::testing::ScopedEnv system_root("VESK_SYSTEM_ROOT", root.path().string());
    pipewire_testing::PipeWirePeer peer;
    ASSERT_TRUE(peer.ready());
    auto services = system_services();
    // Ready when the loopback records from the default input.
    PrivacyStatus status;
    ASSERT_TRUE(eventually([&] {
        status = services.privacy->get_privacy_status();
        return !status.active_uses.empty() && status.mic_mute != MicMute::Unreported;
    })) << "the private PipeWire showed no recording stream";
    EXPECT_TRUE(status.camera_present);
    EXPECT_EQ(status.mic_mute, MicMute::Listening);
    EXPECT_EQ(status.active_uses.front().device, PrivacyDevice::Microphone);
    EXPECT_EQ(status.camera_switch, KillSwitch::NotReported);

    ASSERT_TRUE(media_pipewire::make_input_volume()->set_mute(true));
    EXPECT_TRUE(eventually([&] { return services.privacy->get_privacy_status().mic_mute == MicMute::Muted; }));
}

// No PipeWire: no microphone state is made up, and the reason is given.
TEST(Privacy, WithoutAudioTheMicrophoneIsSaidToBeUnreadable)
{
    vesk::testing::TempDir empty;
    vesk::testing::ScopedEnv system_root("VESK_SYSTEM_ROOT", empty.path().string());
    vesk::testing::ScopedEnv runtime_dir("XDG_RUNTIME_DIR", empty.path().c_str());
    vesk::testing::ScopedEnv remote("PIPEWIRE_REMOTE", nullptr);
    // The PipeWire tools look for their daemon in this empty folder of the
    // test's, and find none there.
    pipewire_testing::PipeWireTools tools;
    auto status = system_services().privacy->get_privacy_status();
    EXPECT_FALSE(status.camera_present);
    EXPECT_EQ(status.mic_mute, MicMute::Unreported);
    EXPECT_TRUE(status.active_uses.empty());
    ASSERT_TRUE(status.audio_problem.has_value());
    EXPECT_EQ(*status.audio_problem, "Sound is unavailable on this device");
}

} // namespace
} // namespace system_backend
