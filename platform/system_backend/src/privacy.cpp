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

    // The microphone's own read first: an audio service that is absent or
    // does not answer is named after one time-out, and the graph, which
    // would only time out again, is not asked for.
    auto state = input_->get_volume_state();
    if (!state && state.error().unreachable()) {
        out.audio_problem = state.error().text;
        return out;
    }
    auto graph = graph_->enumerate();
    if (graph.default_source() == nullptr) {
        // An empty graph is also what an audio service that went away
        // meanwhile gives.
        if (graph.sinks.empty() && graph.sources.empty() && !state)
            out.audio_problem = state.error().text;
        return out;
    }
    if (state)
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
