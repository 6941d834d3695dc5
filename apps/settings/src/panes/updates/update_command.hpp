#pragma once

// The one runner every program of the update machinery goes through, and
// the decoders that turn what such a program printed into short, printable
// text for a sentence the user reads.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "bounded_command/bounded_command.hpp"

namespace settings::panes::updates {

// Every command's captured output is capped at one mebibyte per stream.
inline constexpr std::size_t output_cap = 1'048'576;

// Runs the program with no input under the cap and the limit. A command that
// cannot start, runs past its limit or writes past the cap fails with
// program + " command failed: " + the reason (of the runner's kind: a
// missing program is absent, one past its limit timed out); one that ran and exited
// non-zero is output with that status, for the caller to judge.
vesk::Result<bounded_command::Output> run_bounded(const std::string& program, const std::vector<std::string>& args,
                                                  std::uint64_t limit_seconds);

// Bytes as UTF-8 (invalid sequences as U+FFFD), control characters other than
// tab and line feed dropped, at most 512 characters, trimmed.
std::string decode_command_output(std::string_view bytes);

// What a person reads of a program's error output: its first line, cut after
// its first sentence; the whole output goes to the log when that leaves some
// of it out. Empty when the output is blank.
std::string command_error_sentence(std::string_view program, std::string_view bytes);

// At most `max_chars` characters of `text` (valid UTF-8), every control
// character dropped (U+0000..U+001F, U+007F..U+009F, tab and carriage return
// included); dropped characters do not count.
std::string strip_control_chars(std::string_view text, std::size_t max_chars);

// Surrounding blanks (space, tab, carriage return, line feed, vertical tab,
// form feed) removed.
std::string_view trim(std::string_view text);

} // namespace settings::panes::updates
