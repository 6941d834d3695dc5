#pragma once

// Touches a block of memory on a thread of its own, so the kernel maps its
// pages while this thread does other work. The window's pixel memory is
// shared with the display server and mapped page by page on first touch;
// warmed while the application is built, the first paint does not wait for
// a thousand page faults. The memory must stay valid and untouched by
// anyone else until `join` (or the destructor) returns.
#include <cstddef>
#include <thread>

namespace vesk_ui::launch {

class MemoryWarmer {
public:
    MemoryWarmer(void* memory, std::size_t bytes);
    MemoryWarmer(const MemoryWarmer&) = delete;
    MemoryWarmer& operator=(const MemoryWarmer&) = delete;
    ~MemoryWarmer() { join(); }

    // Waits until every page was touched.
    void join();

private:
    std::thread thread_;
};

} // namespace vesk_ui::launch
