#pragma once

// The audio graph on the real machine, read by the Sound pane's worker and
// the executor's, and wanted by the catalogue, which is rebuilt on the
// interface thread and must not run the audio tools there. Every read made
// through this enumerator is remembered; the catalogue takes the last one
// (empty before the first), and an old one is read again in the background.

#include <memory>

#include "last_known_reading.hpp"
#include "media/audio.hpp"

namespace settings {

class RememberedAudioGraph final : public media::audio::AudioEnumerator {
public:
    explicit RememberedAudioGraph(std::shared_ptr<media::audio::AudioEnumerator> inner)
        : inner_(std::move(inner)), last_([inner = inner_] { return inner->enumerate(); }, media::audio::AudioGraph{})
    {
    }

    media::audio::AudioGraph enumerate() override
    {
        auto graph = inner_->enumerate();
        last_.post(graph);
        return graph;
    }

    // A graph that could not be read is not remembered: the catalogue keeps
    // the last one it had.
    vesk::Result<media::audio::AudioGraph> read() override
    {
        auto graph = inner_->read();
        if (graph)
            last_.post(*graph);
        return graph;
    }

    // Never waits for the audio tools.
    media::audio::AudioGraph last_known() const { return last_.get(); }

private:
    std::shared_ptr<media::audio::AudioEnumerator> inner_;
    LastKnownReading<media::audio::AudioGraph> last_;
};

} // namespace settings
