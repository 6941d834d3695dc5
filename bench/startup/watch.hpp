#pragma once

// Starts a windowed program and times it from outside, as a user waits for
// it: the X server tells when its window maps and when it repaints (DAMAGE),
// /proc tells how much memory it held. Clicks go in through XTEST, as from a
// real pointer.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

#include "base/result.hpp"

namespace startup_bench {

// An X server of our own (Xvfb) for the length of a measurement.
class VirtualDisplay {
public:
    // Starts Xvfb on a free display number at the given screen size and
    // waits until it accepts clients.
    static vesk::Result<VirtualDisplay> start(int width, int height);
    VirtualDisplay(VirtualDisplay&&) noexcept;
    VirtualDisplay& operator=(VirtualDisplay&&) = delete;
    ~VirtualDisplay();

    const std::string& name() const { return name_; } // ":7"

private:
    VirtualDisplay(pid_t pid, std::string name) : pid_(pid), name_(std::move(name)) {}
    pid_t pid_ = -1;
    std::string name_;
};

// How long the repaints of what comes before a timed click or keystroke (the
// pointer moving there, Ctrl+F) are let pass; the window idles after them.
inline constexpr std::chrono::milliseconds idle_before_input{400};

struct RunPlan {
    std::vector<std::string> argv;
    std::chrono::milliseconds quiet{1000}; // settled: this long without a repaint
    std::chrono::milliseconds hold{2000};  // memory is read this long after the map
    // A click at this point of the screen once the start has settled and the
    // memory was read (none when x < 0): the pointer moves there, repaints
    // are let pass (`idle_before_input`), then the button is held for 30 ms.
    // The run fails when the click leaves the top of the content area as it
    // was (the section did not change).
    int click_x = -1;
    int click_y = -1;
    // Then (when set) Ctrl+F and, once its repaints passed, one letter typed
    // into the search field: the keystroke's first repaint, its last one,
    // and how many separate repaints it took.
    bool type_in_search = false;
    // Then each of these runs in turn (the program's action host, for
    // instance), each followed by its repaints, and the memory is read again.
    struct Visit {
        std::string name; // how a failure names it: "settings.section:sound"
        std::function<vesk::Status()> run;
    };
    std::vector<Visit> visits;
    // When set, after each visit's repaints have passed the window is left
    // alone this long with the pointer still, and what the process did
    // meanwhile is counted (RunFigures::idle).
    std::chrono::milliseconds idle_after_each{0};
};

// What the process did while nobody touched it after one visit.
struct IdleFigures {
    std::string visit;
    double start_ms = 0.0; // the page's own start: asked -> 2 s without a repaint or wake-up
    int repaints = 0;      // repaints (bursts 3 ms apart or more) of its window
    long wakeups = 0;      // context switches of all its threads
    long loop_wakeups = 0; // of its main thread, the event loop
    double cpu_ms = 0.0;
};

struct RunFigures {
    double map_ms = -1;          // exec -> window mapped
    double settle_ms = -1;       // exec -> last repaint before `quiet`
    long hwm_hold_kb = -1;       // peak resident memory `hold` after the map
    double click_first_ms = -1;  // button down -> first repaint
    double click_settle_ms = -1; // button down -> last repaint before `quiet`
    double click_release_settle_ms = -1; // button up -> last repaint before `quiet`
    long hwm_visits_kb = -1;     // peak resident memory after the visits
    long rss_visits_kb = -1;     // resident memory once the visits' repaints passed
    long anon_visits_kb = -1;    // of it, anonymous memory (the heap, not the mapped program)
    double key_first_ms = -1;    // key down -> first repaint
    double key_settle_ms = -1;   // key down -> last repaint before 1 s of quiet
    int key_repaints = -1;       // repaints (bursts 3 ms apart or more) the keystroke brought
    std::vector<IdleFigures> idle; // one per visit, with RunPlan::idle_after_each
};

class Watcher {
public:
    // Connects to the display named by DISPLAY.
    static vesk::Result<Watcher> open();
    Watcher(Watcher&&) noexcept;
    Watcher& operator=(Watcher&&) = delete;
    ~Watcher();

    // Runs the plan once; the program is ended afterwards. A program that
    // ends on its own before the plan is through fails the run, with how it
    // ended.
    vesk::Result<RunFigures> run(const RunPlan& plan);

private:
    struct Impl;
    explicit Watcher(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace startup_bench
