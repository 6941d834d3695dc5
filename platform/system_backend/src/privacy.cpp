#include "privacy.hpp"

#include <algorithm>
#include <filesystem>

namespace system_backend {

using namespace os_actions::privacy;

PrivacyStatus SystemPrivacy::get_privacy_status()
{
    PrivacyStatus out;
    std::error_code error;
    std::filesystem::directory_iterator cameras(paths_.resolve("/sys/class/video4linux"), error);
    out.camera_present = !error && cameras != std::filesystem::directory_iterator();

    auto graph = graph_->enumerate();
    if (graph.default_source() == nullptr) {
        // An empty graph is also what an audio service that is absent or
        // stuck gives: the microphone's own read tells which.
        if (graph.sinks.empty() && graph.sources.empty())
            if (auto state = input_->get_volume_state(); !state)
                out.audio_problem = state.error().text;
        return out;
    }
    if (auto state = input_->get_volume_state())
        out.mic_mute = state->muted ? MicMute::Muted : MicMute::Listening;
    else
        out.audio_problem = state.error().text;
    // The applications recording now; a muted stream hears nothing.
    for (const auto& stream : graph.recording_streams) {
        if (stream.muted || stream.app.empty())
            continue;
        ActiveUse use{stream.app, PrivacyDevice::Microphone};
        if (std::find(out.active_uses.begin(), out.active_uses.end(), use) == out.active_uses.end())
            out.active_uses.push_back(std::move(use));
    }
    return out;
}

} // namespace system_backend
