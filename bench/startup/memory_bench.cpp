// vesk-memory-bench: what the application holds at its peak and once large
// work is done, against a bare SDL2 + cairo window (the floor), on a
// 1280x800 X server of its own. Each machine below is started in turn, its
// page opened (and changed) through the action host; once the repaints have
// passed for a second the process's peak resident memory, its resident
// memory and the anonymous part of it (the heap) are read:
//   seed:          the seeded simulated machine, Users opened;
//   accounts:      50,000 more accounts on the simulated machine, Users opened;
//   networks:      20,000 Wi-Fi networks in the scan list, Network opened;
//   settings.json: a 4 MB settings.json (another program's members),
//                  Appearance opened and high contrast changed four times.
// Prints each run, then medians and ours / floor.
//
//   vesk-memory-bench --app PATH --floor PATH --action PATH [--runs N]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "bounded_command/bounded_command.hpp"
#include "sim/machine.hpp"
#include "watch.hpp"

namespace {

using startup_bench::RunPlan;

struct Options {
    std::string app;
    std::string floor;
    std::string action;
    int runs = 3;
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
        else if (name == "--runs")
            options.runs = std::max(1, std::atoi(value.c_str()));
        else
            return std::nullopt;
    }
    if (argc % 2 == 0 || options.app.empty() || options.floor.empty() || options.action.empty())
        return std::nullopt;
    return options;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    const auto middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// A request through the action host, as another desktop component makes it.
RunPlan::Visit action(const std::string& program, std::string resource, std::string verb)
{
    std::string name = fmt::format("{} {}", resource, verb);
    return {name, [program, resource, verb]() -> vesk::Status {
                auto ran = bounded_command::run(program, {"--timeout", "30", "start", resource, verb}, std::nullopt,
                                                bounded_command::default_output_cap, std::chrono::seconds(40));
                if (!ran)
                    return vesk::fail(fmt::format("could not run {}: {}", program, ran.error().text));
                if (ran->exit_status != 0)
                    return vesk::fail(fmt::format("{} ended with status {}: {}{}", program, ran->exit_status,
                                                  ran->stdout_bytes, ran->stderr_bytes));
                return {};
            }};
}

// The seed machine with `accounts` more users and `networks` networks in
// the scan list, as its state file.
std::string machine_state(std::size_t accounts, std::size_t networks)
{
    auto state = nlohmann::ordered_json::parse(sim::Machine::seed_text());
    auto& users = state["users"]["accounts"];
    for (std::size_t i = 0; i < accounts; ++i)
        users.push_back({{"name", fmt::format("user{}", i)},
                         {"full_name", fmt::format("User {}", i)},
                         {"uid", 2000 + i},
                         {"admin", false},
                         {"home", fmt::format("/home/user{}", i)},
                         {"shell", "/bin/bash"},
                         {"password", nullptr}});
    auto& scan = state["network"]["wifi_networks"];
    for (std::size_t i = scan.size(); i < networks; ++i)
        scan.push_back({{"ssid", fmt::format("Neighbour {:05}", i)},
                        {"security", i % 3 == 0 ? "open" : "wpa2"},
                        {"strength", static_cast<int>((i * 37) % 100)},
                        {"band", i % 2 == 0 ? "2.4 GHz" : "5 GHz"}});
    return state.dump(2);
}

// A settings.json of `megabytes` million bytes, nearly all of it another
// program's members beside Settings' own sections.
std::string large_settings(int megabytes)
{
    std::string text = R"({"version":1,"appearance":{"theme":"Dark","high_contrast":false},"zz_other_program":{)";
    const std::string padding(96, 'x');
    const std::size_t size = static_cast<std::size_t>(megabytes) * 1'000'000 - 200;
    for (int i = 0; text.size() < size; ++i)
        text += fmt::format("{}\"member_{}\":{{\"value\":{},\"note\":\"{}\"}}", i == 0 ? "" : ",", i, i, padding);
    return text + "}}";
}

struct Scenario {
    std::string name;
    std::string state_file;    // the simulated machine's state; empty: the seed
    std::string settings_file; // settings.json; empty: none
    std::vector<RunPlan::Visit> visits;
    std::string folder;        // its XDG_CONFIG_HOME and XDG_STATE_HOME beneath
};

void write(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Each run starts from the scenario's files as written, not from what the
// previous run left.
void lay_down(const Scenario& scenario)
{
    std::filesystem::remove_all(scenario.folder);
    const std::filesystem::path folder = scenario.folder;
    if (!scenario.state_file.empty())
        write(folder / "state" / "vesk" / "sim-machine.json", scenario.state_file);
    if (!scenario.settings_file.empty())
        write(folder / "config" / "vesk" / "settings.json", scenario.settings_file);
    std::filesystem::create_directories(folder / "config");
    std::filesystem::create_directories(folder / "state");
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (folder / "state").c_str(), 1);
}

std::optional<std::string> isolate_environment()
{
    char pattern[] = "/tmp/vesk-memory-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        return std::nullopt;
    const std::string root = pattern;
    for (auto [name, sub] : {std::pair{"HOME", "home"}, {"XDG_RUNTIME_DIR", "run"}, {"XDG_DATA_HOME", "data"},
                             {"XDG_CACHE_HOME", "cache"}}) {
        const std::string path = root + "/" + sub;
        std::filesystem::create_directories(path);
        ::setenv(name, path.c_str(), 1);
    }
    std::filesystem::permissions(root + "/run", std::filesystem::perms::owner_all);
    ::setenv("LANG", "C.UTF-8", 1);
    ::unsetenv("VESK_MACHINE");
    ::unsetenv("VESK_SIM_STATE");
    ::unsetenv("WAYLAND_DISPLAY");
    return root;
}

} // namespace

int main(int argc, char** argv)
{
    auto options = parse(argc, argv);
    if (!options) {
        std::fputs("usage: vesk-memory-bench --app PATH --floor PATH --action PATH [--runs N]\n", stderr);
        return 2;
    }
    auto home = isolate_environment();
    if (!home) {
        std::fputs("vesk-memory-bench: could not make a home folder\n", stderr);
        return 1;
    }
    struct Cleanup {
        std::string root;
        ~Cleanup() { std::filesystem::remove_all(root); }
    } cleanup{*home};

    auto display = startup_bench::VirtualDisplay::start(1280, 800);
    if (!display) {
        fmt::print(stderr, "vesk-memory-bench: {}\n", display.error().text);
        return 1;
    }
    ::setenv("DISPLAY", display->name().c_str(), 1);
    auto watcher = startup_bench::Watcher::open();
    if (!watcher) {
        fmt::print(stderr, "vesk-memory-bench: {}\n", watcher.error().text);
        return 1;
    }

    const std::string& act = options->action;
    const auto open = [&](std::string_view slug) { return action(act, fmt::format("settings.section:{}", slug), "open"); };
    std::vector<Scenario> scenarios{
        {"seed", "", "", {open("users")}, ""},
        {"accounts", machine_state(50'000, 0), "", {open("users")}, ""},
        {"networks", machine_state(0, 20'000), "", {open("network")}, ""},
        {"settings.json", "", large_settings(4), {open("appearance")}, ""},
    };
    for (int i = 0; i < 4; ++i)
        scenarios.back().visits.push_back(action(act, "settings.section:appearance", "high_contrast"));
    for (auto& scenario : scenarios)
        scenario.folder = fmt::format("{}/{}", *home, scenario.name);

    RunPlan floor;
    floor.argv = {options->floor};
    RunPlan ours;
    ours.argv = {options->app};

    // The first start on a fresh display starts its session bus, and the
    // first start after a build reads the program from disk: not counted.
    lay_down(scenarios.front());
    for (const RunPlan* plan : {&floor, &ours})
        if (auto warmed = watcher->run(*plan); !warmed) {
            fmt::print(stderr, "vesk-memory-bench: warm-up: {}\n", warmed.error().text);
            return 1;
        }

    std::map<std::string, std::vector<double>> figures;
    for (int run = 1; run <= options->runs; ++run) {
        auto measured = watcher->run(floor);
        if (!measured) {
            fmt::print(stderr, "vesk-memory-bench: run {} (floor): {}\n", run, measured.error().text);
            return 1;
        }
        fmt::print("floor VmHWM_kB={}\n", measured->hwm_hold_kb);
        figures["floor"].push_back(static_cast<double>(measured->hwm_hold_kb));
        for (const auto& scenario : scenarios) {
            lay_down(scenario);
            ours.visits = scenario.visits;
            auto ran = watcher->run(ours);
            if (!ran) {
                fmt::print(stderr, "vesk-memory-bench: run {} ({}): {}\n", run, scenario.name, ran.error().text);
                return 1;
            }
            fmt::print("{} VmHWM_kB={} VmRSS_kB_after={} RssAnon_kB_after={}\n", scenario.name, ran->hwm_visits_kb,
                       ran->rss_visits_kb, ran->anon_visits_kb);
            std::fflush(stdout);
            figures[scenario.name + ".peak"].push_back(static_cast<double>(ran->hwm_visits_kb));
            figures[scenario.name + ".after"].push_back(static_cast<double>(ran->rss_visits_kb));
            figures[scenario.name + ".anon"].push_back(static_cast<double>(ran->anon_visits_kb));
        }
    }

    constexpr double kib_per_mib = 1024.0;
    const double floor_kb = median(figures["floor"]);
    fmt::print("\nmedians of {} runs; floor (bare window) peak {:.1f} MiB\n", options->runs, floor_kb / kib_per_mib);
    fmt::print("{:14} {:>10} {:>11} {:>11} {:>11} {:>12}\n", "", "peak MiB", "peak/floor", "after MiB",
               "after/floor", "heap after");
    for (const auto& scenario : scenarios) {
        const double peak = median(figures[scenario.name + ".peak"]);
        const double after = median(figures[scenario.name + ".after"]);
        const double anon = median(figures[scenario.name + ".anon"]);
        fmt::print("{:14} {:10.1f} {:11.2f} {:11.1f} {:11.2f} {:12.1f}\n", scenario.name, peak / kib_per_mib,
                   peak / floor_kb, after / kib_per_mib, after / floor_kb, anon / kib_per_mib);
    }
    return 0;
}
