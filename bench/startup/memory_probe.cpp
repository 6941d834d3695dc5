#include "memory_probe.hpp"

#include <cstring>
#include <thread>

namespace startup_bench {

namespace {

constexpr int frame_width = 1280;
constexpr int frame_height = 800;
constexpr int bytes_per_pixel = 4;
// What the first search keystroke repaints: the side bar's list, about
// 244 x 640 pixels near the window's left edge.
constexpr int rect_left = 10;
constexpr int rect_top = 128;
constexpr int rect_width = 244;
constexpr int rect_height = 640;

using Clock = std::chrono::steady_clock;

} // namespace

PixelWriteProbe::PixelWriteProbe() : frame_(std::size_t{frame_width} * frame_height * bytes_per_pixel, 0) {}

std::size_t PixelWriteProbe::bytes_written() const
{
    return std::size_t{rect_width} * rect_height * bytes_per_pixel;
}

double PixelWriteProbe::write_rectangle()
{
    // A new value each time, so no write is of what is already there.
    ++value_;
    const auto start = Clock::now();
    const std::size_t stride = std::size_t{frame_width} * bytes_per_pixel;
    unsigned char* row = frame_.data() + rect_top * stride + std::size_t{rect_left} * bytes_per_pixel;
    for (int y = 0; y < rect_height; ++y, row += stride)
        std::memset(row, value_, std::size_t{rect_width} * bytes_per_pixel);
    // The compiler may not drop writes it can see are never read.
    asm volatile("" : : "r"(frame_.data()) : "memory");
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

MemoryProbe PixelWriteProbe::measure(std::chrono::milliseconds idle)
{
    // Untouched since the last run, the rectangle would have idled for the
    // whole run, not for `idle`.
    write_rectangle();
    std::this_thread::sleep_for(idle);
    MemoryProbe probe;
    probe.cold_ms = write_rectangle();
    probe.warm_ms = write_rectangle();
    return probe;
}

} // namespace startup_bench
