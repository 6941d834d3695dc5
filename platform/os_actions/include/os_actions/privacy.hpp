#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Camera and microphone: kill switches, mute and who is using them now.
namespace os_actions::privacy {

enum class KillSwitch : std::uint8_t {
    NotReported = 0,
    Available = 1,
    SoftwareBlocked = 2,
    HardwareBlocked = 3,
};

enum class MicMute : std::uint8_t {
    Listening = 0,
    Muted = 1,
    Unreported = 2,
};

enum class PrivacyDevice : std::uint8_t {
    Camera,
    Microphone,
};

struct ActiveUse {
    std::string app;
    PrivacyDevice device = PrivacyDevice::Camera;

    friend bool operator==(const ActiveUse&, const ActiveUse&) = default;
};

struct PrivacyStatus {
    KillSwitch camera_switch = KillSwitch::NotReported;
    KillSwitch mic_switch = KillSwitch::NotReported;
    bool camera_present = false;
    MicMute mic_mute = MicMute::Unreported;
    std::vector<ActiveUse> active_uses;
    // Why the microphone's state and users could not be read (the audio
    // service absent or not answering); none when they were.
    std::optional<std::string> audio_problem;
};

class Privacy {
public:
    virtual ~Privacy() = default;
    // Never fails: what cannot be read is reported as not reported.
    virtual PrivacyStatus get_privacy_status() = 0;
};

} // namespace os_actions::privacy
