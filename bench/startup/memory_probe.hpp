#pragma once

// How dear memory is on this machine at the moment, measured beside the
// runs: a keystroke's repaint writes a side bar's worth of pixels that sat
// untouched while the window idled, and on a virtual machine whose neighbours
// evict its caches the same write can cost ten times more from one minute to
// the next. Printed with the figures, it tells a slow run of ours from a slow
// spell of the machine.

#include <chrono>
#include <cstddef>
#include <vector>

namespace startup_bench {

struct MemoryProbe {
    // Milliseconds to write the rectangle after `idle` without touching it,
    // and again at once.
    double cold_ms = 0.0;
    double warm_ms = 0.0;
};

class PixelWriteProbe {
public:
    PixelWriteProbe();
    // Writes the rectangle, as the window paints before it idles, waits
    // `idle`, then times the two writes.
    MemoryProbe measure(std::chrono::milliseconds idle);
    // The bytes one measurement writes.
    std::size_t bytes_written() const;

private:
    double write_rectangle();

    // A 1280 x 800 frame of 32-bit pixels, like the window's.
    std::vector<unsigned char> frame_;
    unsigned char value_ = 0;
};

} // namespace startup_bench
