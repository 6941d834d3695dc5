/*
 * Prints a message to stderr, flushes it and aborts, so the caller never continues.
 */
#include "base/panic.hpp"

#include <cstdio>
#include <cstdlib>

namespace vesk {

void panic(std::string_view text)
{
    std::fprintf(stderr, "panic: %.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(stderr);
    std::abort();
}

} // namespace vesk
