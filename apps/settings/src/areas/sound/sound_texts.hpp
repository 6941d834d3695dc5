#pragma once

// The sentences of the Sound pane that more than one part of it uses.

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "base/result.hpp"
#include "media/audio.hpp"

namespace settings::areas::sound {

inline constexpr std::string_view default_route = "Default";
inline constexpr std::string_view stream_ended = "That audio stream has ended.";
inline constexpr std::string_view route_device_gone =
    "That audio device is no longer available; the stream stays where it was.";
inline constexpr std::string_view output_device_gone = "That output device is no longer available.";
inline constexpr std::string_view input_device_gone = "That input device is no longer available.";
inline constexpr std::string_view card_gone = "That sound card is no longer available.";
inline constexpr std::string_view mono_unavailable =
    "Mono output is not available: the audio system of this device cannot combine the channels.";
inline constexpr std::string_view page_closed = "The Sound page was closed before the change finished.";
inline constexpr std::string_view no_audio_service = "The audio service is not available.";
inline constexpr std::string_view sound_unavailable = "Sound is unavailable on this device";
inline constexpr std::string_view not_carried_out =
    "Settings could not carry out this sound request; nothing was changed.";

// The outcome of a change that failed: what could not be done and why, or
// the audio system's time-out alone, which is already a whole sentence.
inline std::string failure_text(std::string_view what_failed, const vesk::Error& error)
{
    if (error.kind == vesk::ErrorKind::TimedOut)
        return error.text;
    return std::string(what_failed) + error.text;
}

// A fraction as a whole percentage, halves away from zero.
inline long percent_of(double fraction) { return std::lround(fraction * 100.0); }
// A level beside its slider, in the words of the sentences about it: "40%".
inline std::string level_label(double fraction) { return fmt::format("{}%", percent_of(fraction)); }

inline std::string output_volume_text(double volume)
{
    return fmt::format("Output volume set to {}%.", percent_of(volume));
}
inline std::string input_level_text(double level) { return fmt::format("Input level set to {}%.", percent_of(level)); }
inline std::string balance_text(double balance)
{
    return fmt::format("Output balance set to {}%.", percent_of(balance));
}

// What a request for the value in force is answered.
inline std::string output_volume_already_text(double volume)
{
    return fmt::format("Output volume is already {}%.", percent_of(volume));
}
inline std::string input_level_already_text(double level)
{
    return fmt::format("Input level is already {}%.", percent_of(level));
}
inline std::string balance_already_text(double balance)
{
    return fmt::format("Output balance is already {}%.", percent_of(balance));
}
inline std::string mono_already_text(bool mono) { return fmt::format("Mono output is already {}.", mono ? "on" : "off"); }

// Why a balance or mono choice was only stored: the audio system cannot
// apply it, or did not answer.
enum class StoredOnly : std::uint8_t { NotOffered, NotAnswering };

inline std::string_view stored_only_reason(StoredOnly why)
{
    return why == StoredOnly::NotOffered ? "the sound service of this device does not apply it"
                                         : "it will be applied when the sound service answers";
}

inline std::string balance_stored_text(double balance, StoredOnly why)
{
    return fmt::format("Output balance saved as {}%; {}.", percent_of(balance), stored_only_reason(why));
}

inline std::string mono_stored_text(bool mono, StoredOnly why)
{
    return fmt::format("Mono output saved as {}; {}.", mono ? "on" : "off", stored_only_reason(why));
}

} // namespace settings::areas::sound
