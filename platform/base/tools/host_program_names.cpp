// Prints the programs of base/host_programs.hpp, one a line: scripts/test
// makes the suite's loud PATH folder from them.
#include <cstdio>

#include "base/host_programs.hpp"

int main()
{
    for (auto name : vesk::host_programs)
        std::printf("%.*s\n", static_cast<int>(name.size()), name.data());
    return 0;
}
