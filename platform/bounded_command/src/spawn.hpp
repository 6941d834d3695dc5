#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "base/result.hpp"
#include "base/unique_fd.hpp"

namespace bounded_command::detail {

using vesk::UniqueFd;

// What else a command ends with besides its owner and the program's end.
enum class Tether : unsigned char {
    Owner,
    // The thread that started it (and so also a program that ends abruptly).
    StartingThread,
};

struct Spawned {
    pid_t pid = -1;
    UniqueFd stdout_read; // non-blocking
    UniqueFd stderr_read; // non-blocking
};

// Starts `executable` with `argv` (argv[0] first) and this process's
// environment, in a new process group led by the child, with default signal
// dispositions, an empty signal mask and no descriptors but 0, 1 and 2.
// Standard input is `stdin_bytes`, or /dev/null when none is given. Tied to
// the starting thread, the child is killed when that thread ends, and so
// when this program ends, however it ends.
vesk::Result<Spawned> spawn_process(const std::string& executable, const std::vector<std::string>& argv,
                                    const std::optional<std::string>& stdin_bytes, Tether tether);

} // namespace bounded_command::detail
