#pragma once

// Camera and microphone status on this machine: the cameras the kernel
// lists, and the microphone's mute and users from the session's audio graph.
// No service reports hardware kill switches or who uses a camera, so those
// stay not reported. Private to this library.

#include <memory>

#include "base/system_paths.hpp"
#include "media/audio.hpp"
#include "os_actions/audio.hpp"
#include "os_actions/privacy.hpp"

namespace system_backend {

class SystemPrivacy final : public os_actions::privacy::Privacy {
public:
    SystemPrivacy(vesk::SystemPaths paths, std::shared_ptr<media::audio::AudioEnumerator> graph,
                  std::shared_ptr<os_actions::audio::Audio> input)
        : paths_(std::move(paths)), graph_(std::move(graph)), input_(std::move(input))
    {
    }

    os_actions::privacy::PrivacyStatus get_privacy_status() override;

private:
    vesk::SystemPaths paths_;
    std::shared_ptr<media::audio::AudioEnumerator> graph_;
    std::shared_ptr<os_actions::audio::Audio> input_;
};

} // namespace system_backend
