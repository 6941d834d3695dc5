#include "watch.hpp"

#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string_view>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace startup_bench {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double ms_between(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

vesk::Result<pid_t> spawn(const std::vector<std::string>& argv, const posix_spawn_file_actions_t* actions = nullptr)
{
    std::vector<char*> args;
    for (const auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    if (int error = ::posix_spawnp(&pid, args[0], actions, nullptr, args.data(), environ); error != 0)
        return vesk::fail(fmt::format("could not start {}: {}", argv[0], std::strerror(error)));
    return pid;
}

// Ends a child with SIGTERM, and with SIGKILL when it is still there after
// five seconds.
void end_child(pid_t pid)
{
    ::kill(pid, SIGTERM);
    const auto limit = Clock::now() + 5s;
    while (::waitpid(pid, nullptr, WNOHANG) == 0) {
        if (Clock::now() >= limit) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            return;
        }
        ::usleep(10'000);
    }
}

// How a child ended, as a sentence: "exited with status 1", "was killed by
// signal 11 (Segmentation fault)".
std::string how_it_ended(int status)
{
    if (WIFEXITED(status))
        return fmt::format("exited with status {}", WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return fmt::format("was killed by signal {} ({})", WTERMSIG(status), ::strsignal(WTERMSIG(status)));
    return fmt::format("ended with wait status {}", status);
}

std::string program_name(const std::vector<std::string>& argv)
{
    return std::filesystem::path(argv.at(0)).filename().string();
}

// A figure of /proc/PID/status in kB ("VmHWM", "VmRSS", "RssAnon").
long status_kb(pid_t pid, std::string_view field)
{
    std::ifstream status(fmt::format("/proc/{}/status", pid));
    for (std::string line; std::getline(status, line);)
        if (line.size() > field.size() && line.starts_with(field) && line[field.size()] == ':')
            return std::stol(line.substr(field.size() + 1));
    return -1;
}

long peak_resident_kb(pid_t pid) { return status_kb(pid, "VmHWM"); }

int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

} // namespace

vesk::Result<VirtualDisplay> VirtualDisplay::start(int width, int height)
{
    // Xvfb picks a free display number and writes it to this pipe once it
    // accepts clients.
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0)
        return vesk::fail(fmt::format("could not make a pipe: {}", std::strerror(errno)));
    constexpr int child_fd = 3;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, ready[1], child_fd);
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    auto pid = spawn({"Xvfb", "-displayfd", std::to_string(child_fd), "-screen", "0",
                      fmt::format("{}x{}x24", width, height), "-nolisten", "tcp"},
                     &actions);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(ready[1]);
    if (!pid) {
        ::close(ready[0]);
        return std::unexpected(pid.error());
    }
    VirtualDisplay display(*pid, {});
    std::string number;
    pollfd readable{.fd = ready[0], .events = POLLIN, .revents = 0};
    const auto limit = Clock::now() + 30s;
    while (number.find('\n') == std::string::npos && Clock::now() < limit) {
        if (::poll(&readable, 1, 1000) <= 0)
            continue;
        char buffer[16];
        ssize_t n = ::read(ready[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        number.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(ready[0]);
    if (number.find('\n') == std::string::npos)
        return vesk::fail("Xvfb did not start");
    display.name_ = fmt::format(":{}", number.substr(0, number.find('\n')));
    return display;
}

VirtualDisplay::VirtualDisplay(VirtualDisplay&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), name_(std::move(other.name_))
{
}

VirtualDisplay::~VirtualDisplay()
{
    if (pid_ > 0)
        end_child(pid_);
}

namespace {

// What a process has done so far: its CPU time and how often its threads
// were switched out (each wake-up ends in one).
struct Activity {
    long cpu_ticks = 0;
    // Per thread: a thread that started meanwhile counts from nothing.
    std::map<std::string, long> switches;
    long loop_switches = 0;

    long switches_since(const Activity& before) const
    {
        long total = 0;
        for (const auto& [thread, count] : switches) {
            const auto was = before.switches.find(thread);
            total += count - (was == before.switches.end() ? 0 : was->second);
        }
        return total;
    }
};

long switches_in(const std::filesystem::path& status)
{
    std::ifstream in(status);
    long total = 0;
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("voluntary_ctxt_switches:") || line.starts_with("nonvoluntary_ctxt_switches:"))
            total += std::atol(line.substr(line.find(':') + 1).c_str());
    return total;
}

Activity activity_of(pid_t pid)
{
    Activity activity;
    const std::filesystem::path proc = fmt::format("/proc/{}", pid);
    std::ifstream stat(proc / "stat");
    std::string line;
    std::getline(stat, line);
    // The fields after the command's closing parenthesis; utime and stime
    // are the 14th and 15th of the line.
    if (const auto close = line.rfind(')'); close != std::string::npos) {
        std::istringstream fields(line.substr(close + 2));
        std::string field;
        for (int at = 3; fields >> field; ++at)
            if (at == 14 || at == 15)
                activity.cpu_ticks += std::atol(field.c_str());
    }
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(proc / "task", error))
        activity.switches[task.path().filename().string()] = switches_in(task.path() / "status");
    activity.loop_switches = switches_in(proc / "task" / std::to_string(pid) / "status");
    return activity;
}

} // namespace

struct Watcher::Impl {
    Display* display = nullptr;
    Window root = 0;
    int damage_event = 0;
    Atom net_wm_pid = 0;

    // The watched window and its repaints since `mark`.
    Window window = 0;
    Damage damage = 0;
    pid_t pid = -1;
    // Set once the program was seen to end on its own (and was reaped).
    std::optional<int> end_status;
    std::optional<Clock::time_point> mapped;
    std::optional<Clock::time_point> first_repaint;
    std::optional<Clock::time_point> last_repaint;
    // Repaints since `forget_repaints`, a burst of damage counting once.
    int repaint_bursts = 0;

    ~Impl()
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }

    bool window_of(Window candidate, pid_t child) const
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        bool ours = false;
        if (XGetWindowProperty(display, candidate, net_wm_pid, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                               &after, &data) == Success &&
            data != nullptr) {
            ours = count == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == child;
            XFree(data);
        }
        return ours;
    }

    void handle(const XEvent& event, Clock::time_point at)
    {
        if (event.type == MapNotify && !mapped && !event.xmap.override_redirect && event.xmap.event == root &&
            window_of(event.xmap.window, pid)) {
            window = event.xmap.window;
            mapped = at;
            damage = XDamageCreate(display, window, XDamageReportNonEmpty);
        } else if (event.type == damage_event + XDamageNotify) {
            const auto& notify = reinterpret_cast<const XDamageNotifyEvent&>(event);
            XDamageSubtract(display, notify.damage, None, None);
            if (!last_repaint || at - *last_repaint >= 3ms)
                ++repaint_bursts;
            if (!first_repaint)
                first_repaint = at;
            last_repaint = at;
        }
    }

    // Whether the program has ended; it is reaped then, so its status is
    // kept here and its pid is never signalled again (it may be reused).
    bool ended()
    {
        int status = 0;
        if (!end_status && ::waitpid(pid, &status, WNOHANG) == pid)
            end_status = status;
        return end_status.has_value();
    }

    // Handles events until `done` answers true (then true) or `limit`
    // passes, or the program ends (then false).
    bool pump_until(Clock::time_point limit, const std::function<bool(Clock::time_point)>& done)
    {
        const int fd = ConnectionNumber(display);
        for (;;) {
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                handle(event, Clock::now());
            }
            const auto now = Clock::now();
            if (done(now))
                return true;
            if (now >= limit || ended())
                return false;
            XFlush(display);
            pollfd readable{.fd = fd, .events = POLLIN, .revents = 0};
            ::poll(&readable, 1, 5);
        }
    }

    // Waits until the window has not been repainted for `quiet` (counting
    // from `since` when nothing was repainted yet).
    bool wait_quiet(std::chrono::milliseconds quiet, Clock::time_point since, Clock::duration cap)
    {
        return pump_until(Clock::now() + cap, [&](Clock::time_point now) {
            return now - std::max(last_repaint.value_or(since), since) >= quiet;
        });
    }

    // The pixels of a strip across the top of the window's content area,
    // where a section's title is drawn: another section shows other ones.
    std::vector<char> content_strip() const
    {
        constexpr int left = 300, top = 0, width = 600, height = 120;
        XImage* image = XGetImage(display, window, left, top, width, height, AllPlanes, ZPixmap);
        if (image == nullptr)
            return {};
        std::vector<char> bytes(image->data, image->data + static_cast<std::ptrdiff_t>(image->bytes_per_line) * height);
        XDestroyImage(image);
        return bytes;
    }

    void forget_repaints()
    {
        first_repaint.reset();
        last_repaint.reset();
        repaint_bursts = 0;
    }

    void key(KeySym symbol, bool pressed)
    {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, symbol), pressed ? True : False, CurrentTime);
    }
};

vesk::Result<Watcher> Watcher::open()
{
    auto impl = std::make_unique<Impl>();
    impl->display = XOpenDisplay(nullptr);
    if (impl->display == nullptr)
        return vesk::fail("could not open the display named by DISPLAY");
    XSetErrorHandler(ignore_x_errors);
    int damage_error = 0;
    if (!XDamageQueryExtension(impl->display, &impl->damage_event, &damage_error))
        return vesk::fail("the display has no DAMAGE extension");
    int test_event = 0, test_error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(impl->display, &test_event, &test_error, &major, &minor))
        return vesk::fail("the display has no XTEST extension");
    impl->root = DefaultRootWindow(impl->display);
    impl->net_wm_pid = XInternAtom(impl->display, "_NET_WM_PID", False);
    XSelectInput(impl->display, impl->root, SubstructureNotifyMask);
    XSync(impl->display, False);
    return Watcher(std::move(impl));
}

Watcher::Watcher(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Watcher::Watcher(Watcher&&) noexcept = default;
Watcher::~Watcher() = default;

vesk::Result<RunFigures> Watcher::run(const RunPlan& plan)
{
    Impl& x = *impl_;
    if (x.damage != 0)
        XDamageDestroy(x.display, x.damage);
    x.window = 0;
    x.damage = 0;
    x.mapped.reset();
    x.end_status.reset();
    x.forget_repaints();
    const std::string name = program_name(plan.argv);

    const auto start = Clock::now();
    auto pid = spawn(plan.argv);
    if (!pid)
        return std::unexpected(pid.error());
    x.pid = *pid;
    struct Ender {
        Impl& x;
        ~Ender()
        {
            if (!x.ended())
                end_child(x.pid);
        }
    } ender{x};
    // The run's failure, saying how the program ended when it did.
    auto failed = [&](std::string what) -> vesk::Result<RunFigures> {
        if (x.ended())
            what += fmt::format("; {} {}", name, how_it_ended(*x.end_status));
        return vesk::fail(std::move(what));
    };

    RunFigures figures;
    if (!x.pump_until(start + 60s, [&](Clock::time_point) { return x.mapped.has_value(); }))
        return failed(fmt::format("{} showed no window", name));
    figures.map_ms = ms_between(start, *x.mapped);

    // Settled and held: the memory is read `hold` after the map.
    const auto held_at = *x.mapped + plan.hold;
    bool settled = x.pump_until(start + 60s, [&](Clock::time_point now) {
        if (figures.hwm_hold_kb < 0 && now >= held_at)
            figures.hwm_hold_kb = peak_resident_kb(x.pid);
        return figures.hwm_hold_kb >= 0 && x.last_repaint && now - *x.last_repaint >= plan.quiet;
    });
    if (!settled)
        return failed(fmt::format("{} did not settle", name));
    figures.settle_ms = ms_between(start, *x.last_repaint);

    if (plan.click_x >= 0) {
        XTestFakeMotionEvent(x.display, -1, plan.click_x, plan.click_y, CurrentTime);
        XFlush(x.display);
        // The hover repaints pass before the click is timed.
        x.pump_until(Clock::now() + idle_before_input, [](Clock::time_point) { return false; });
        x.forget_repaints();
        const auto before = x.content_strip();
        const auto down = Clock::now();
        XTestFakeButtonEvent(x.display, 1, True, CurrentTime);
        XFlush(x.display);
        x.pump_until(down + 30ms, [](Clock::time_point) { return false; });
        XTestFakeButtonEvent(x.display, 1, False, CurrentTime);
        XFlush(x.display);
        const auto up = Clock::now();
        if (!x.wait_quiet(plan.quiet, down, 15s) || !x.first_repaint)
            return failed("the click brought no repaint");
        // A click that only hovered or focused the row would time nothing.
        if (before.empty() || x.content_strip() == before)
            return failed("the click did not change the section");
        figures.click_first_ms = ms_between(down, *x.first_repaint);
        figures.click_settle_ms = ms_between(down, *x.last_repaint);
        figures.click_release_settle_ms = ms_between(up, *x.last_repaint);
    }

    if (plan.type_in_search) {
        x.key(XK_Control_L, true);
        x.key(XK_f, true);
        x.key(XK_f, false);
        x.key(XK_Control_L, false);
        XFlush(x.display);
        // The focus ring's repaints pass before the keystroke is timed.
        x.pump_until(Clock::now() + idle_before_input, [](Clock::time_point) { return false; });
        x.forget_repaints();
        const auto down = Clock::now();
        x.key(XK_w, true);
        x.key(XK_w, false);
        XFlush(x.display);
        if (!x.wait_quiet(plan.quiet, down, 15s) || !x.first_repaint)
            return failed("the keystroke brought no repaint");
        figures.key_first_ms = ms_between(down, *x.first_repaint);
        figures.key_settle_ms = ms_between(down, *x.last_repaint);
        figures.key_repaints = x.repaint_bursts;
    }

    if (!plan.visits.empty()) {
        for (std::size_t i = 0; i < plan.visits.size(); ++i) {
            const auto& visit = plan.visits[i];
            const std::string which = fmt::format("visit {} of {} ({})", i + 1, plan.visits.size(), visit.name);
            // A program that ended earlier leaves its socket behind, and the
            // visit would only report a refused connection.
            if (x.ended())
                return failed(fmt::format("{} had ended before {}", name, which));
            x.forget_repaints();
            const auto asked = Clock::now();
            if (auto done = visit.run(); !done)
                return failed(fmt::format("{} failed: {}", which, done.error().text));
            // The visit's repaints end before the next begins.
            if (!x.wait_quiet(300ms, asked, 10s) && x.ended())
                return failed(fmt::format("{} ended after {}", name, which));
            if (plan.idle_after_each > 0ms) {
                // The page's own start (its first readings, a fade) ends
                // first; then nothing may wake the process.
                if (!x.wait_quiet(2s, asked, 20s) && x.ended())
                    return failed(fmt::format("{} ended after {}", name, which));
                // Work the page shows going on (a download the machine
                // finishes) is part of its start too: the start ends with
                // two seconds in which nothing woke the process. A page that
                // never stops waking is measured all the same after 20 s.
                const auto still_by = Clock::now() + 20s;
                while (Clock::now() < still_by && !x.ended()) {
                    x.forget_repaints();
                    const Activity start_of_spell = activity_of(x.pid);
                    x.pump_until(Clock::now() + 2s, [](Clock::time_point) { return false; });
                    if (x.repaint_bursts == 0 && activity_of(x.pid).switches_since(start_of_spell) == 0)
                        break;
                }
                const double start_ms = ms_between(asked, Clock::now());
                x.forget_repaints();
                const Activity before = activity_of(x.pid);
                x.pump_until(Clock::now() + plan.idle_after_each, [](Clock::time_point) { return false; });
                const Activity after = activity_of(x.pid);
                figures.idle.push_back(IdleFigures{.visit = visit.name,
                                                   .start_ms = start_ms,
                                                   .repaints = x.repaint_bursts,
                                                   .wakeups = after.switches_since(before),
                                                   .loop_wakeups = after.loop_switches - before.loop_switches,
                                                   .cpu_ms = (after.cpu_ticks - before.cpu_ticks) * 1000.0 /
                                                             static_cast<double>(::sysconf(_SC_CLK_TCK))});
            }
        }
        if (!x.wait_quiet(plan.quiet, Clock::now(), 15s) && x.ended())
            return failed(fmt::format("{} ended after the last visit", name));
        figures.hwm_visits_kb = peak_resident_kb(x.pid);
        figures.rss_visits_kb = status_kb(x.pid, "VmRSS");
        figures.anon_visits_kb = status_kb(x.pid, "RssAnon");
    }
    return figures;
}

} // namespace startup_bench
