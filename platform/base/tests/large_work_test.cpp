// Large work gives the heap it freed back to the system when it ends; small
// work and the interface thread leave the heap as it is.

#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/interface_thread.hpp"
#include "base/large_work.hpp"

namespace {

constexpr long mib = 1024;

long anonymous_resident_kb()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("RssAnon:", 0) == 0)
            return std::stol(line.substr(8));
    return -1;
}

// Fills about 48 MiB of heap with small blocks, as a parse does, and frees
// all but one block in 64: the freed runs lie between live blocks, where
// freeing alone never hands them back. Answers how far the anonymous
// resident memory fell from the moment of the frees to the end of `work`.
long kb_given_back_at_the_end_of(std::size_t work_bytes, bool on_interface_thread)
{
    long fell = 0;
    std::thread worker([&] {
        std::optional<vesk::InterfaceThreadMark> mark;
        if (on_interface_thread)
            mark.emplace();
        constexpr std::size_t blocks = 192 * 1024;
        std::vector<std::unique_ptr<char[]>> heap(blocks);
        std::vector<std::unique_ptr<char[]>> kept;
        long after_frees = 0;
        {
            vesk::LargeWork work(work_bytes);
            for (auto& block : heap) {
                block = std::make_unique<char[]>(256);
                block[0] = 1;
            }
            for (std::size_t i = 0; i < blocks; i += 64)
                kept.push_back(std::move(heap[i]));
            heap.clear();
            heap.shrink_to_fit();
            after_frees = anonymous_resident_kb();
        }
        fell = after_frees - anonymous_resident_kb();
    });
    worker.join();
    return fell;
}

#if defined(__SANITIZE_ADDRESS__)
TEST(LargeWork, DISABLED_GivesBackWhatItFreedOnlyWhenLargeAndBesideTheInterfaceThread) {}
#else
TEST(LargeWork, GivesBackWhatItFreedOnlyWhenLargeAndBesideTheInterfaceThread)
{
    struct Case {
        const char* what;
        std::size_t work_bytes;
        bool on_interface_thread;
        bool given_back;
    };
    const Case cases[] = {
        {"small work", vesk::large_work_bytes - 1, false, false},
        {"large work on the interface thread", vesk::large_work_bytes, true, false},
        {"large work beside the interface thread", vesk::large_work_bytes, false, true},
    };
    for (const auto& c : cases) {
        const long fell = kb_given_back_at_the_end_of(c.work_bytes, c.on_interface_thread);
        if (c.given_back)
            EXPECT_GE(fell, 20 * mib) << c.what;
        else
            EXPECT_LT(fell, 4 * mib) << c.what;
    }
}
#endif

} // namespace
