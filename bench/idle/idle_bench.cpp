// vesk-idle-bench: what the application does while nobody touches it, on
// every page. On a 1280x800 X server of its own (or the display given) and
// in a fresh home, it opens each of the sections in turn through the action
// host, lets the page's own start pass (2 s without a repaint, then 2 s
// in which nothing woke the process: work the page shows, such as a download
// the machine finishes, is part of its start; at most 20 s), then leaves
// the window alone with the pointer still for the quiet spell (30 s) and
// counts the window's repaints (X DAMAGE) and the process's wake-ups (the
// context switches of all its threads, and of its event loop) and CPU time.
// Fails when any page repainted or woke the process.
//
//   vesk-idle-bench --app PATH --action PATH [--seconds N] [--display :N] [--only SLUG]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <optional>
#include <string>
#include <string_view>

#include "bounded_command/bounded_command.hpp"
#include "pane_id.hpp"
#include "../startup/watch.hpp"

namespace {

using startup_bench::RunPlan;

struct Options {
    std::string app;
    std::string action;
    int seconds = 30;
    std::optional<std::string> display;
    std::optional<std::string> only;
};

std::optional<Options> parse(int argc, char** argv)
{
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string_view name = argv[i];
        std::string value = argv[i + 1];
        if (name == "--app")
            options.app = value;
        else if (name == "--action")
            options.action = value;
        else if (name == "--seconds")
            options.seconds = std::max(1, std::atoi(value.c_str()));
        else if (name == "--display")
            options.display = value;
        else if (name == "--only")
            options.only = value;
        else
            return std::nullopt;
    }
    if (argc % 2 == 0 || options.app.empty() || options.action.empty())
        return std::nullopt;
    return options;
}

// A fresh home and runtime folder: the application starts as on a first run
// and its action host answers only us.
std::optional<std::string> isolate_environment()
{
    char pattern[] = "/tmp/vesk-idle-bench-XXXXXX";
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

RunPlan::Visit open_section(const std::string& action, std::string_view slug)
{
    std::string resource = fmt::format("settings.section:{}", slug);
    return {std::string(slug), [action, resource]() -> vesk::Status {
                auto ran = bounded_command::run(action, {"--timeout", "20", "start", resource, "open"}, std::nullopt,
                                                bounded_command::default_output_cap, std::chrono::seconds(30));
                if (!ran)
                    return vesk::fail(fmt::format("could not run {}: {}", action, ran.error().text));
                if (ran->exit_status != 0)
                    return vesk::fail(fmt::format("{} ended with status {}: {}", action, ran->exit_status,
                                                  ran->stderr_bytes.empty() ? ran->stdout_bytes : ran->stderr_bytes));
                return {};
            }};
}

} // namespace

int main(int argc, char** argv)
{
    auto options = parse(argc, argv);
    if (!options) {
        std::fputs("usage: vesk-idle-bench --app PATH --action PATH [--seconds N] [--display :N] [--only SLUG]\n",
                   stderr);
        return 2;
    }
    auto home = isolate_environment();
    if (!home) {
        std::fputs("vesk-idle-bench: could not make a home folder\n", stderr);
        return 1;
    }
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
            fmt::print(stderr, "vesk-idle-bench: {}\n", started.error().text);
            return 1;
        }
        own_display.emplace(std::move(*started));
        ::setenv("DISPLAY", own_display->name().c_str(), 1);
    }
    auto watcher = startup_bench::Watcher::open();
    if (!watcher) {
        fmt::print(stderr, "vesk-idle-bench: {}\n", watcher.error().text);
        return 1;
    }

    RunPlan plan;
    plan.argv = {options->app};
    plan.idle_after_each = std::chrono::seconds(options->seconds);
    for (std::uint8_t i = 0; i < settings::PaneId::count; ++i) {
        const std::string_view slug = settings::PaneId(i).slug();
        if (!options->only || *options->only == slug)
            plan.visits.push_back(open_section(options->action, slug));
    }
    auto figures = watcher->run(plan);
    if (!figures) {
        fmt::print(stderr, "vesk-idle-bench: {}\n", figures.error().text);
        return 1;
    }
    int awake = 0;
    fmt::print("{:<22} {:>8} {:>8} {:>8} {:>12} {:>8}   ({} s each, pointer still)\n", "page", "start_ms", "repaints",
               "wakeups", "loop_wakeups", "cpu_ms", options->seconds);
    for (const auto& idle : figures->idle) {
        const bool quiet = idle.repaints == 0 && idle.wakeups == 0;
        awake += quiet ? 0 : 1;
        fmt::print("{:<22} {:>8.0f} {:>8} {:>8} {:>12} {:>8.0f}{}\n", idle.visit, idle.start_ms, idle.repaints,
                   idle.wakeups,
                   idle.loop_wakeups, idle.cpu_ms, quiet ? "" : "   AWAKE");
    }
    fmt::print("{} of {} pages idle\n", figures->idle.size() - awake, figures->idle.size());
    return awake == 0 ? 0 : 1;
}
