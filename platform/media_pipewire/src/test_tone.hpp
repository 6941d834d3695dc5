#pragma once

#include <chrono>
#include <string>

// A WAV file of a 440 Hz tone on one stereo channel and silence on the other.
namespace media_pipewire::detail {

std::string stereo_test_tone(bool left, std::chrono::milliseconds length);

} // namespace media_pipewire::detail
