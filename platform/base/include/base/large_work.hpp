#pragma once

#include <cstddef>

// Work over a large input (a file of megabytes, a list of tens of thousands
// of entries) allocates far more while it runs than it keeps: the text, the
// parsed tree, the copies in between. The allocator keeps what is freed for
// later allocations instead of handing it back, so without more the process
// would hold the peak of its largest work for as long as it runs.
namespace vesk {

// The input size from which work counts as large: below it, what the work
// frees is small beside the window itself and not worth the walk over the
// heap that giving it back costs.
inline constexpr std::size_t large_work_bytes = std::size_t{1} << 20;

// Spans one piece of work and gives the heap it freed back to the system
// when it ends, if the work was large. The interface thread never gives it
// back itself (the walk over the heap can take milliseconds): the next
// large work beside it does, for every thread's heap at once.
class LargeWork {
public:
    // `bytes`: the size of the input as far as it is known.
    explicit LargeWork(std::size_t bytes = 0) : bytes_(bytes) {}
    ~LargeWork();
    LargeWork(const LargeWork&) = delete;
    LargeWork& operator=(const LargeWork&) = delete;

    // The input turned out larger (a list read after its file).
    void grew_by(std::size_t bytes) { bytes_ += bytes; }
    bool large() const { return bytes_ >= large_work_bytes; }

private:
    std::size_t bytes_;
};

// Hands the heap every thread has freed back to the system; answers whether
// any was. Never on the interface thread: there it does nothing.
bool give_back_freed_memory();

} // namespace vesk
