#include <malloc.h>

#include "lib.hpp"

int main()
{
    // The window's few workers allocate little and seldom: one malloc arena
    // serves them all, instead of one arena per thread, each touching its
    // own heap on its first allocation.
    mallopt(M_ARENA_MAX, 1);
    settings::app_main();
    return 0;
}
