#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "media/audio.hpp"

// Running PipeWire's command-line tools, bounded, without a shell.
namespace media_pipewire::detail {

// A volume step finer than this is not a change anyone hears.
inline constexpr float volume_tolerance = 0.0005f;

// Fails with a sentence when the tool is missing, PipeWire cannot be
// reached, the tool reports an error or it does not finish in time.
vesk::Status run_tool(const std::string& program, const std::vector<std::string>& args, std::chrono::milliseconds limit);

// The same, answering what the tool printed on its standard output.
vesk::Result<std::string> run_tool_output(const std::string& program, const std::vector<std::string>& args,
                                          std::chrono::milliseconds limit);

// The graph as pw-dump prints it now.
vesk::Result<media::audio::AudioGraph> read_graph(std::chrono::milliseconds limit);

// Whether a program of that name is on PATH and may be run.
bool on_path(std::string_view program);

// Tool output cut to its first line and to what a message may hold.
std::string first_line(std::string_view text);

} // namespace media_pipewire::detail
