#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "base/result.hpp"
#include "base/unique_fd.hpp"

namespace bounded_command::detail {

using vesk::UniqueFd;

struct Spawned {
    pid_t pid = -1;
    UniqueFd stdout_read; // non-blocking
    UniqueFd stderr_read; // non-blocking
};

// Starts `executable` with `argv` (argv[0] first) and this process's
// environment, in a new process group led by the child, with default signal
// dispositions, an empty signal mask and no descriptors but 0, 1 and 2.
// Standard input is `stdin_bytes`, or /dev/null when none is given.
vesk::Result<Spawned> spawn_process(const std::string& executable, const std::vector<std::string>& argv,
                                    const std::optional<std::string>& stdin_bytes);

} // namespace bounded_command::detail
