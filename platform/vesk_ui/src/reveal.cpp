#include "vesk_ui/reveal.hpp"

#include <atomic>
#include <utility>

namespace vesk_ui {

namespace {

// Widgets are made on the interface thread, though a test may build a tree
// on one thread and run it on another: the counts are atomic, and a count
// shared by several windows only costs one of them a walk it did not need.
std::atomic<std::uint64_t> outstanding_reveals{0};
std::atomic<std::uint64_t> focus_move_count{0};

} // namespace

RevealRequest& RevealRequest::operator=(const RevealRequest& other)
{
    if (this != &other) {
        withdraw();
        wanted_ = other.wanted_;
    }
    return *this;
}

RevealRequest::RevealRequest(RevealRequest&& other) noexcept
    : wanted_(std::exchange(other.wanted_, false)), counted_(std::exchange(other.counted_, false))
{
}

RevealRequest& RevealRequest::operator=(RevealRequest&& other) noexcept
{
    if (this != &other) {
        withdraw();
        wanted_ = std::exchange(other.wanted_, false);
        counted_ = std::exchange(other.counted_, false);
    }
    return *this;
}

RevealRequest::~RevealRequest() { withdraw(); }

void RevealRequest::laid_out()
{
    if (wanted_ && !counted_) {
        counted_ = true;
        outstanding_reveals.fetch_add(1, std::memory_order_relaxed);
    }
}

bool RevealRequest::take()
{
    const bool was = wanted_;
    withdraw();
    return was;
}

void RevealRequest::withdraw()
{
    wanted_ = false;
    if (std::exchange(counted_, false))
        outstanding_reveals.fetch_sub(1, std::memory_order_relaxed);
}

bool RevealRequest::any_outstanding() { return outstanding_reveals.load(std::memory_order_relaxed) > 0; }

std::uint64_t focus_moves() { return focus_move_count.load(std::memory_order_relaxed); }

void note_focus_moved() { focus_move_count.fetch_add(1, std::memory_order_relaxed); }

} // namespace vesk_ui
