#pragma once

#include <string_view>

#include "base/result.hpp"
#include "media/audio.hpp"

// The audio graph in the JSON that pw-dump prints: nodes, devices and the
// "default" metadata (default nodes, stream targets).
namespace media_pipewire::detail {

vesk::Result<media::audio::AudioGraph> read_dump(std::string_view json);

} // namespace media_pipewire::detail
