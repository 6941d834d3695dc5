#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "sim/machine.hpp"
#include "sim/system_root.hpp"
#include "stand_in.hpp"

namespace {

void write_all(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        auto n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

} // namespace

// Called under the name of the program it stands in for (a link), or as
// "vesk-sim-tool <program> <arguments>".
int main(int argc, char** argv)
{
    std::string program = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "";
    int first = 1;
    if (program == "vesk-sim-tool") {
        if (argc < 2) {
            write_all(2, "usage: vesk-sim-tool PROGRAM [ARGUMENTS...]\n");
            return 2;
        }
        program = argv[1];
        first = 2;
    }
    sim::stand_in::Args args(argv + first, argv + argc);

    auto state_file = sim::Machine::default_state_file();
    if (!state_file) {
        write_all(2, program + ": " + state_file.error().text + "\n");
        return 1;
    }
    auto machine = sim::Machine::open(*state_file);
    if (!machine) {
        write_all(2, program + ": " + machine.error().text + "\n");
        return 1;
    }
    // A change made here shows in the simulated system files at once, also
    // while no Settings window is open to follow it.
    if (const char* root = std::getenv("VESK_SYSTEM_ROOT"); root != nullptr && *root == '/')
        (void)(*machine)->publish_system_root(root);

    auto answer = sim::stand_in::run(program, args, **machine);
    write_all(1, answer.out);
    write_all(2, answer.err);
    return answer.status;
}
