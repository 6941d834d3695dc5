#include <gtest/gtest.h>

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

#include "../src/memory_warmer.hpp"

namespace vesk_ui::launch {
namespace {

// Shared memory as the window's pixels are: mapped page by page on first
// touch. Warming it must leave every byte as it was, also where the block
// starts and ends inside a page.
TEST(MemoryWarmer, LeavesTheContentsAsTheyWere)
{
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t length = page * 5;
    void* mapped = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    auto* bytes = static_cast<unsigned char*>(mapped);
    // Written in some pages only, so others are first touched by the warmer.
    for (std::size_t i = page; i < 2 * page; ++i)
        bytes[i] = static_cast<unsigned char>(i * 7);
    bytes[length - 1] = 0xA5;

    const std::size_t begin = 100;
    const std::size_t end = length - 100;
    {
        MemoryWarmer warmer(bytes + begin, end - begin);
        warmer.join();
    }
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char expected =
            i == length - 1 ? 0xA5 : (i >= page && i < 2 * page ? static_cast<unsigned char>(i * 7) : 0);
        ASSERT_EQ(bytes[i], expected) << i;
    }
    ::munmap(mapped, length);
}

} // namespace
} // namespace vesk_ui::launch
