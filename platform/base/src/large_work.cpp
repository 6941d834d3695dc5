#include "base/large_work.hpp"

#include <malloc.h>

#include "base/interface_thread.hpp"

namespace vesk {

LargeWork::~LargeWork()
{
    if (large())
        (void)give_back_freed_memory();
}

bool give_back_freed_memory()
{
    if (on_interface_thread())
        return false;
    // Trims every arena, not only this thread's, and releases the free pages
    // inside each heap as well as its top.
    return ::malloc_trim(0) != 0;
}

} // namespace vesk
