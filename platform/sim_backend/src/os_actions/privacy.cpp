/*
 * Builds one privacy snapshot from two parts of the simulated state: the privacy section gives the
 * switches and camera users, and the audio section gives the microphone's mute and recording
 * applications. The switches are read first because a blocked device overrides what the rest of
 * the state says about it.
 */
#include "sim_backend/privacy.hpp"

#include <algorithm>

#include "sim/audio_state.hpp"
#include "sim/machine.hpp"
#include "sim/state_json.hpp"

namespace os_actions::privacy {

namespace {

using sim::Json;

KillSwitch switch_of(const Json& privacy, std::string_view key)
{
    auto value = sim::text(privacy, key);
    if (value == "available")
        return KillSwitch::Available;
    if (value == "software")
        return KillSwitch::SoftwareBlocked;
    if (value == "hardware")
        return KillSwitch::HardwareBlocked;
    // Missing or unrecognised text ends up here, and this value does not count as blocked below.
    return KillSwitch::NotReported;
}

void add_use(std::vector<ActiveUse>& uses, ActiveUse use)
{
    // An application with two recording streams is listed once. The whole record is compared, so
    // the same application can still appear once per device.
    if (std::find(uses.begin(), uses.end(), use) == uses.end())
        uses.push_back(std::move(use));
}

} // namespace

SimPrivacy::SimPrivacy(std::shared_ptr<sim::Machine> machine) : machine_(std::move(machine)) {}

PrivacyStatus SimPrivacy::get_privacy_status()
{
    auto status = machine_->query<PrivacyStatus>("privacy.get_privacy_status", [](const Json& state) -> vesk::Result<PrivacyStatus> {
        PrivacyStatus out;
        auto privacy = VESK_TRY(sim::member(state, "privacy", "no privacy service"));
        out.camera_switch = switch_of(*privacy, "camera_switch");
        out.mic_switch = switch_of(*privacy, "mic_switch");
        out.camera_present = sim::flag(*privacy, "camera_present");
        bool mic_blocked = out.mic_switch == KillSwitch::SoftwareBlocked || out.mic_switch == KillSwitch::HardwareBlocked;
        // The microphone's mute and users follow the audio graph: the
        // default source's mute, and the applications recording from it.
        if (auto audio = state.find("audio"); audio != state.end() && audio->is_object()) {
            const Json* source = sim::default_audio_node(state, "sources", "default_source");
            // A blocking switch reads as muted even if the source itself is not. With no default
            // source the field keeps its initial value.
            if (source != nullptr)
                out.mic_mute = sim::flag(*source, "muted") || mic_blocked ? MicMute::Muted : MicMute::Listening;
            // A stream without a "playback" entry is taken as playback, so it is not listed as
            // recording.
            if (!mic_blocked)
                for (const auto& stream : sim::list_at(*audio, "streams"))
                    if (!sim::flag(stream, "playback", true) && !sim::flag(stream, "muted"))
                        add_use(out.active_uses, ActiveUse{sim::text(stream, "app"), PrivacyDevice::Microphone});
        }
        bool camera_blocked =
            out.camera_switch == KillSwitch::SoftwareBlocked || out.camera_switch == KillSwitch::HardwareBlocked;
        if (out.camera_present && !camera_blocked)
            for (const auto& app : sim::list_at(*privacy, "camera_users"))
                if (app.is_string())
                    add_use(out.active_uses, ActiveUse{app.get<std::string>(), PrivacyDevice::Camera});
        return out;
    });
    // The return type carries no error, so a failed query yields a default-constructed status.
    return status ? *status : PrivacyStatus{};
}

} // namespace os_actions::privacy
