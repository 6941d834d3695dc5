#include "memory_warmer.hpp"

#include <cstdint>
#include <system_error>
#include <sys/mman.h>
#include <unistd.h>

namespace vesk_ui::launch {
namespace {

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

void touch_pages(void* memory, std::size_t bytes)
{
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE) > 0 ? ::sysconf(_SC_PAGESIZE) : 4096);
    const auto begin = reinterpret_cast<std::uintptr_t>(memory);
    const auto end = begin + bytes;
    const std::uintptr_t first = begin & ~(page - 1);
    // One call maps them all where the kernel offers it (5.14 and later).
    if (::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE) == 0)
        return;
    // Otherwise each page is written with the byte it holds: mapped for
    // writing, its contents unchanged.
    for (std::uintptr_t at = begin; at < end; at = (at & ~(page - 1)) + page) {
        auto* byte = reinterpret_cast<volatile unsigned char*>(at);
        *byte = *byte;
    }
}

} // namespace

MemoryWarmer::MemoryWarmer(void* memory, std::size_t bytes)
{
    if (memory == nullptr || bytes == 0)
        return;
    try {
        thread_ = std::thread([memory, bytes] { touch_pages(memory, bytes); });
    } catch (const std::system_error&) {
        // No thread: the first paint maps the pages itself, as it would.
    }
}

void MemoryWarmer::join()
{
    if (thread_.joinable())
        thread_.join();
}

} // namespace vesk_ui::launch
