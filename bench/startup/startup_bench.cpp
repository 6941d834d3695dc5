// vesk-startup-bench: the application's start against a bare SDL2 + cairo
// window (the floor), run after run in turn, on a 1280x800 X server of its
// own (or the display given). Prints the median of each figure and ours /
// floor, after one uncounted start of each:
//   exec -> window mapped; exec -> settled (last repaint before 1 s of quiet);
//   peak resident memory 2 s after the map;
//   one letter typed into the search field (after Ctrl+F) -> first repaint,
//   -> settled, and how many separate repaints it brought;
//   a click on the sidebar's Bluetooth row -> first repaint, and -> settled
//   (the button is held 30 ms: "settled" includes it), and from the button's
//   release -> settled;
//   peak resident memory after every section was opened once through the
//   action host, against the same process's figure at start;
//   and, once a run, what writing a side bar's pixels costs this machine
//   after the same idle as before the keystroke, cold and at once again.
// With --input-floor, a bare window that repaints one field per typed letter
// and one title per click takes the same keystroke and click, so that what
// the X server and the input path cost is told apart from ours.
//
// With --machine the application starts on that machine (VESK_MACHINE), the
// system one reaching whatever bus DBUS_SYSTEM_BUS_ADDRESS names.
//
//   vesk-startup-bench --app PATH --floor PATH --action PATH [--input-floor PATH] [--runs N] [--display :N]
//                      [--machine KIND]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fmt/format.h>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "bounded_command/bounded_command.hpp"
#include "memory_probe.hpp"
#include "pane_id.hpp"
#include "watch.hpp"

namespace {

using startup_bench::RunFigures;
using startup_bench::RunPlan;

struct Options {
    std::string app;
    std::string floor;
    std::string action;
    std::optional<std::string> input_floor;
    int runs = 3;
    std::optional<std::string> display;
    std::optional<std::string> machine;
};

std::optional<Options> parse(int argc, char** argv)
{
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string_view name = argv[i];
        std::string value = argv[i + 1];
        if (name == "--app")
            options.app = value;
        else if (name == "--floor")
            options.floor = value;
        else if (name == "--action")
            options.action = value;
        else if (name == "--input-floor")
            options.input_floor = value;
        else if (name == "--runs")
            options.runs = std::max(1, std::atoi(value.c_str()));
        else if (name == "--display")
            options.display = value;
        else if (name == "--machine")
            options.machine = value;
        else
            return std::nullopt;
    }
    if (argc % 2 == 0 || options.app.empty() || options.floor.empty() || options.action.empty())
        return std::nullopt;
    return options;
}

// A fresh home and runtime folder, so the application starts as on a first
// run and its action host answers only us.
std::optional<std::string> isolate_environment()
{
    char pattern[] = "/tmp/vesk-startup-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        return std::nullopt;
    const std::string root = pattern;
    for (auto [name, sub] : {std::pair{"HOME", "home"}, {"XDG_RUNTIME_DIR", "run"}, {"XDG_CONFIG_HOME", "config"},
                             {"XDG_STATE_HOME", "state"}, {"XDG_DATA_HOME", "data"}, {"XDG_CACHE_HOME", "cache"}}) {
        const std::string path = root + "/" + sub;
        std::filesystem::create_directories(path);
        ::setenv(name, path.c_str(), 1);
    }
    std::filesystem::permissions(root + "/run", std::filesystem::perms::owner_all);
    ::setenv("LANG", "C.UTF-8", 1);
    ::unsetenv("VESK_MACHINE");
    ::unsetenv("WAYLAND_DISPLAY");
    return root;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    const auto middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Opens a section through the action host, as another desktop component would.
RunPlan::Visit open_section(const std::string& action, std::string_view slug)
{
    std::string resource = fmt::format("settings.section:{}", slug);
    return {resource, [action, resource]() -> vesk::Status {
                auto ran = bounded_command::run(action, {"--timeout", "20", "start", resource, "open"}, std::nullopt,
                                                bounded_command::default_output_cap, std::chrono::seconds(30));
                if (!ran)
                    return vesk::fail(fmt::format("could not run {}: {}", action, ran.error().text));
                if (ran->exit_status != 0) {
                    std::string said = ran->stderr_bytes.empty() ? ran->stdout_bytes : ran->stderr_bytes;
                    while (!said.empty() && (said.back() == '\n' || said.back() == ' '))
                        said.pop_back();
                    return vesk::fail(fmt::format("{} ended with status {}: {}", action, ran->exit_status, said));
                }
                return {};
            }};
}

} // namespace

int main(int argc, char** argv)
{
    auto options = parse(argc, argv);
    if (!options) {
        std::fputs("usage: vesk-startup-bench --app PATH --floor PATH --action PATH [--input-floor PATH] [--runs N] "
                   "[--display :N] [--machine KIND]\n",
                   stderr);
        return 2;
    }
    auto home = isolate_environment();
    if (!home) {
        std::fputs("vesk-startup-bench: could not make a home folder\n", stderr);
        return 1;
    }
    if (options->machine)
        ::setenv("VESK_MACHINE", options->machine->c_str(), 1);
    struct Cleanup {
        std::string root;
        ~Cleanup() { std::filesystem::remove_all(root); }
    } cleanup{*home};

    std::optional<startup_bench::VirtualDisplay> own_display;
    if (options->display) {
        ::setenv("DISPLAY", options->display->c_str(), 1);
    } else {
        auto started = startup_bench::VirtualDisplay::start(1280, 800);
        if (!started) {
            fmt::print(stderr, "vesk-startup-bench: {}\n", started.error().text);
            return 1;
        }
        own_display.emplace(std::move(*started));
        ::setenv("DISPLAY", own_display->name().c_str(), 1);
    }
    auto watcher = startup_bench::Watcher::open();
    if (!watcher) {
        fmt::print(stderr, "vesk-startup-bench: {}\n", watcher.error().text);
        return 1;
    }

    RunPlan ours;
    ours.argv = {options->app};
    // After the start is timed: one letter into the search field.
    ours.type_in_search = true;
    RunPlan floor;
    floor.argv = {options->floor};
    // The middle of the Bluetooth row of the sidebar on a 1280x800 screen
    // (the grouped sidebar puts it under Network, at y 97 to 125); then every
    // section once.
    RunPlan click;
    click.argv = {options->app};
    click.click_x = 100;
    click.click_y = 111;
    for (std::uint8_t i = 0; i < settings::PaneId::count; ++i)
        click.visits.push_back(open_section(options->action, settings::PaneId(i).slug()));
    RunPlan input_floor;
    if (options->input_floor) {
        input_floor.argv = {*options->input_floor};
        input_floor.click_x = click.click_x;
        input_floor.click_y = click.click_y;
        input_floor.type_in_search = true;
    }
    std::vector<std::pair<const char*, RunPlan*>> plans{{"ours", &ours}, {"floor", &floor}, {"click", &click}};
    if (options->input_floor)
        plans.emplace_back("input_floor", &input_floor);

    // One start of each that is not counted: the first program on a fresh
    // display starts the session bus for it, the first start of the
    // application makes its simulated machine, and the first start after a
    // build reads the program from disk. Left in, all of it would fall on
    // whichever program happens to go first.
    for (auto [who, plan] : plans) {
        if (plan == &click)
            continue;
        if (auto warmed = watcher->run(*plan); !warmed) {
            fmt::print(stderr, "vesk-startup-bench: warm-up ({}): {}\n", who, warmed.error().text);
            return 1;
        }
    }

    std::map<std::string, std::vector<double>> figures;
    startup_bench::PixelWriteProbe probe;
    for (int run = 1; run <= options->runs; ++run) {
        for (auto [who, plan] : plans) {
            auto measured = watcher->run(*plan);
            if (!measured) {
                fmt::print(stderr, "vesk-startup-bench: run {} ({}): {}\n", run, who, measured.error().text);
                return 1;
            }
            const RunFigures& f = *measured;
            fmt::print("{} map_ms={:.1f} settle_ms={:.1f} VmHWM_kB_map+2000ms={}", who, f.map_ms, f.settle_ms,
                       f.hwm_hold_kb);
            if (plan->type_in_search)
                fmt::print(" key_first_repaint_ms={:.1f} key_settled_ms={:.1f} key_repaints={}", f.key_first_ms,
                           f.key_settle_ms, f.key_repaints);
            if (plan->click_x >= 0)
                fmt::print(" click_first_repaint_ms={:.1f} click_settled_ms={:.1f} release_settled_ms={:.1f}",
                           f.click_first_ms, f.click_settle_ms, f.click_release_settle_ms);
            if (!plan->visits.empty())
                fmt::print(" VmHWM_kB_after_sections={}", f.hwm_visits_kb);
            fmt::print("\n");
            std::fflush(stdout);
            auto row = [&](std::string_view key) -> std::vector<double>& {
                return figures[fmt::format("{}.{}", who, key)];
            };
            row("map").push_back(f.map_ms);
            row("settle").push_back(f.settle_ms);
            row("hwm").push_back(static_cast<double>(f.hwm_hold_kb));
            if (plan->type_in_search) {
                row("key_first").push_back(f.key_first_ms);
                row("key_settle").push_back(f.key_settle_ms);
                row("key_repaints").push_back(f.key_repaints);
            }
            if (plan->click_x >= 0) {
                row("click_first").push_back(f.click_first_ms);
                row("click_settle").push_back(f.click_settle_ms);
                row("release_settle").push_back(f.click_release_settle_ms);
            }
            if (!plan->visits.empty()) {
                row("sections_growth").push_back(static_cast<double>(f.hwm_visits_kb) / f.hwm_hold_kb);
                row("hwm_sections").push_back(static_cast<double>(f.hwm_visits_kb));
            }
        }
        // The same idle as before the keystroke is timed.
        const startup_bench::MemoryProbe machine = probe.measure(startup_bench::idle_before_input);
        fmt::print("machine pixel_write_cold_ms={:.3f} pixel_write_warm_ms={:.3f}\n", machine.cold_ms, machine.warm_ms);
        figures["machine.cold"].push_back(machine.cold_ms);
        figures["machine.warm"].push_back(machine.warm_ms);
    }

    auto m = [&](const char* key) { return median(figures[key]); };
    fmt::print("\nmedians of {} runs\n", options->runs);
    for (auto [key, label, unit] : {std::tuple{"map", "map_ms", "ms"}, {"settle", "settle_ms", "ms"},
                                    {"hwm", "VmHWM_kB_map+2000ms", "kB"}}) {
        const double o = m(fmt::format("ours.{}", key).c_str());
        const double f = m(fmt::format("floor.{}", key).c_str());
        fmt::print("{:22} ours {:9.1f} {}   floor {:9.1f} {}   ours/floor {:5.2f}\n", label, o, unit, f, unit, o / f);
    }
    // Beside the input floor's figure, the difference is what our own frame
    // adds to the way from the X server and back.
    auto input_row = [&](const char* label, std::string_view who, std::string_view key, std::string_view tail = {}) {
        const double o = m(fmt::format("{}.{}", who, key).c_str());
        fmt::print("{:22} ours {:9.1f} ms", label, o);
        if (options->input_floor) {
            const double f = m(fmt::format("input_floor.{}", key).c_str());
            fmt::print("   input floor {:9.1f} ms   ours - floor {:5.1f} ms", f, o - f);
        }
        fmt::print("{}\n", tail);
    };
    input_row("keystroke first repaint", "ours", "key_first");
    input_row("keystroke settled", "ours", "key_settle", fmt::format("   repaints {:.0f}", m("ours.key_repaints")));
    // The input floor repaints only when the button comes up, 30 ms after
    // it went down: beside our first repaint (the row's pressed look) its
    // figure compares nothing.
    fmt::print("{:22} ours {:9.1f} ms\n", "click first repaint", m("click.click_first"));
    input_row("click settled", "click", "click_settle");
    input_row("release -> settled", "click", "release_settle");
    fmt::print("{:22} ours {:9.1f} kB   at start {:9.1f} kB   after/start {:5.2f}\n", "VmHWM_kB_all_sections",
               m("click.hwm_sections"), m("click.hwm"), m("click.sections_growth"));
    auto [fastest, slowest] = std::ranges::minmax(figures["machine.cold"]);
    fmt::print("{:22} {} KB after {} ms idle {:6.3f} ms (runs {:.3f} to {:.3f})   at once again {:6.3f} ms\n",
               "machine pixel write", probe.bytes_written() / 1024, startup_bench::idle_before_input.count(),
               m("machine.cold"), fastest, slowest, m("machine.warm"));
    return 0;
}
