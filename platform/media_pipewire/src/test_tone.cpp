/*
 * Builds a whole 16-bit PCM WAV in memory: a 44-byte header, then interleaved left and right
 * samples, one side of them zero.
 */
#include "test_tone.hpp"

#include <cmath>
#include <cstdint>
#include <numbers>

namespace media_pipewire::detail {

namespace {

constexpr std::uint32_t rate = 48000;
constexpr std::uint16_t channels = 2;
constexpr std::uint16_t sample_bytes = 2;
constexpr double pitch = 440.0;
constexpr double amplitude = 0.25 * 32767.0;

// WAV numbers are little-endian, so the low byte goes first on any host: 0x1234 is written as
// 0x34, 0x12.
void put16(std::string& out, std::uint16_t v)
{
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>(v >> 8));
}

void put32(std::string& out, std::uint32_t v)
{
    put16(out, static_cast<std::uint16_t>(v & 0xffff));
    put16(out, static_cast<std::uint16_t>(v >> 16));
}

} // namespace

std::string stereo_test_tone(bool left, std::chrono::milliseconds length)
{
    // Rounds down to whole frames: 1000 ms gives 48000 frames and so 192000 data bytes.
    auto frames = static_cast<std::uint32_t>(static_cast<std::uint64_t>(length.count()) * rate / 1000);
    std::uint32_t data_bytes = frames * channels * sample_bytes;
    std::string out;
    out.reserve(44 + data_bytes);
    out += "RIFF";
    // The RIFF size leaves out its own first 8 bytes, hence 36 of the 44.
    put32(out, 36 + data_bytes);
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, channels);
    put32(out, rate);
    put32(out, rate * channels * sample_bytes);
    put16(out, channels * sample_bytes);
    put16(out, sample_bytes * 8);
    out += "data";
    put32(out, data_bytes);
    for (std::uint32_t i = 0; i < frames; ++i) {
        // The phase is computed from i each time, so rounding errors do not add up.
        auto sample = static_cast<std::int16_t>(amplitude * std::sin(2.0 * std::numbers::pi * pitch * i / rate));
        put16(out, static_cast<std::uint16_t>(left ? sample : 0));
        put16(out, static_cast<std::uint16_t>(left ? 0 : sample));
    }
    return out;
}

} // namespace media_pipewire::detail
