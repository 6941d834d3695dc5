/*
 * Plays image updates through the `updates` section of the machine's state, which the three
 * commands share. `systemctl` separates options from words, checks the unit name, then queries,
 * switches or starts the unit. A started update or rollback passes through recorded phases and
 * leaves its deployment in `staged`; a reboot is what turns `staged` into `booted`. `job` is an
 * object while such work is under way and null after it ends, and new work is refused while one is
 * found. The journal lines written on the way are what `journalctl` filters, while `bootc` prints
 * the deployments as JSON.
 */
#include <array>
#include <ctime>
#include <regex>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "sim/state_json.hpp"
#include "stand_in.hpp"

// "systemctl", "bootc" and "journalctl" over the machine's image-based
// updates: the update timer, the deployments (booted, staged, rollback),
// the update policy and the journal of the update units.
namespace sim::stand_in {

namespace {

constexpr std::string_view update_timer = "bootc-fetch-apply-updates.timer";
constexpr std::string_view update_service = "vesk-deployment-update.service";
constexpr std::string_view rollback_service = "vesk-deployment-rollback.service";
constexpr std::string_view confirm_timer = "vesk-rollback-confirm.timer";
// Ends in '@', so whatever follows it in a unit name is the template's instance.
constexpr std::string_view policy_prefix = "vesk-update-policy@";

// Timers the machine can switch, and the member of "updates" that holds
// whether each is enabled.
constexpr std::pair<std::string_view, std::string_view> switchable[] = {
    {update_timer, "automatic"},
    {confirm_timer, "rollback_confirm"},
};

// Units the machine knows but cannot switch: `is_enabled` reports them as static and
// `switch_timer` refuses them with its longer message.
constexpr std::string_view static_units[] = {
    "bootc-fetch-apply-updates.service",
    update_service,
    rollback_service,
};

// A policy action and what it sets in the policy.
struct PolicyAction {
    // The unit's instance, the part between '@' and ".service".
    std::string_view action;
    // Member of `updates.policy` to write. Actions with the same key replace one another's value:
    // "schedule-weekly" after "schedule-daily" leaves "weekly".
    std::string_view key;
    std::string_view value;
};
constexpr PolicyAction policy_actions[] = {
    {"schedule-system", "schedule", "system"}, {"schedule-daily", "schedule", "daily"},
    {"schedule-weekly", "schedule", "weekly"}, {"metered-allow", "metered", "allow"},
    {"metered-avoid", "metered", "avoid"},
};

// The whole name must match: a stem, an optional '@' with a possibly empty instance, and one of
// the listed suffixes. "vesk-update-policy@schedule-daily.service" passes; "../x.service" fails on
// the slash and "x" for want of a suffix.
bool valid_unit_name(std::string_view name)
{
    // Static, so the pattern is compiled once and not on each call.
    static const std::regex form(R"([A-Za-z0-9:_.-]+(@[A-Za-z0-9:_.-]*)?\.(service|timer|socket|target|path|mount))");
    // The length is tested first, which keeps the regex from running on very long input.
    return name.size() <= 255 && std::regex_match(name.begin(), name.end(), form);
}

// Cuts milliseconds down to whole seconds and formats them in UTC, which is why the offset can be
// a fixed "+0000". 0 gives "1970-01-01T00:00:00+0000", 24 characters that fit the 32-byte buffer
// with its terminator.
std::string iso_time(std::int64_t ms)
{
    std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    std::array<char, 32> text{};
    std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%S+0000", &parts);
    return text.data();
}

// Must be called from within a `machine.change`, as it edits the state handed to it. Entries are
// appended, so the newest is last, and `journalctl` relies on that order when it takes the tail.
// With 200 entries present, the next one pushes out the oldest.
void log_line(Json& state, std::string_view unit, std::string message)
{
    auto& journal = list_at(state["updates"], "journal");
    journal.push_back(Json{{"unit", unit}, {"time", iso_time(now_ms())}, {"message", std::move(message)}});
    // The journal keeps the recent past, as a rotated one does.
    while (journal.size() > 200)
        journal.erase(journal.begin());
}

// Gives no reason, just the pointer to the journal; `run_update` and `run_rollback` log theirs
// before returning this text.
std::string job_failed(std::string_view unit)
{
    return fmt::format("Job for {0} failed because the control process exited with error code.\nSee \"systemctl "
                       "status {0}\" and \"journalctl -xeu {0}\" for details.\n",
                       unit);
}

// One step of long work: the phase is kept in the machine, so a second
// program (journalctl, bootc status) run meanwhile sees how far it got.
vesk::Status phase(Machine& machine, std::string_view unit, std::string_view name, std::string message)
{
    // The job and its journal line go in with one change, so a reader does not find one without
    // the other. The job is not cleared here: the caller has to set it to null in its own closing
    // change, or later starts are refused as busy.
    VESK_TRY_VOID(machine.change("systemctl.phase", [&](Json& state) -> vesk::Status {
        auto& updates = state["updates"];
        updates["job"] = Json{{"unit", unit}, {"phase", name}, {"since_ms", now_ms()}};
        log_line(state, unit, std::move(message));
        return {};
    }));
    // The wait comes after the change has returned, so the phase is already recorded while the
    // step takes its time.
    machine.pause(machine.delays().system_step);
    return {};
}

std::string image_label(const Json& deployment)
{
    return fmt::format("{} ({})", text(deployment, "image"), text(deployment, "version"));
}

// Takes `available` to `staged` in three parts: a query that collects what is needed, the
// "fetching" and "staging" phases, and a closing change. An update to version 1.3 ends with 1.3 in
// `staged` and `available` null, while `booted` stays as it was until the reboot.
Answer run_update(Machine& machine)
{
    auto update = machine.query<Json>("systemctl.update", [](const Json& state) -> vesk::Result<Json> {
        const auto& updates = section_of(state, "updates");
        // A finished job is left as null rather than removed, so finding the member is not enough;
        // it must also be an object.
        if (auto job = updates.find("job"); job != updates.end() && job->is_object())
            return vesk::fail(fmt::format("{} is busy: {} is running", text(*job, "unit"), text(*job, "phase")));
        // Indexing a const Json with a key it lacks is undefined, hence `contains` first. A
        // missing member becomes null, so the type tests further down treat missing and null
        // alike.
        return Json{{"available", updates.contains("available") ? updates["available"] : Json()},
                    {"failure", updates.contains("update_failure") ? updates["update_failure"] : Json()}};
    });
    if (!update)
        return refused(1, update.error().text + "\n");
    const auto& available = (*update)["available"];
    // Having nothing to fetch is a success: one journal line, no phase and no job.
    if (!available.is_object()) {
        auto done = machine.change("systemctl.update", [](Json& state) -> vesk::Status {
            log_line(state, update_service, "No update available.");
            return {};
        });
        return done ? Answer{} : failed("systemctl", done.error());
    }
    if (auto started = phase(machine, update_service, "fetching", "Fetching " + image_label(available)); !started)
        return failed("systemctl", started.error());
    // A recorded failure strikes after the fetching phase. Its text goes to the journal and the
    // job is cleared, while `available` and `staged` are left alone, so the update can be started
    // again. The caller gets the general message with status 1.
    if (auto failure = (*update)["failure"]; failure.is_string()) {
        (void)machine.change("systemctl.update", [&](Json& state) -> vesk::Status {
            log_line(state, update_service, failure.get<std::string>());
            state["updates"]["job"] = nullptr;
            return {};
        });
        return refused(1, job_failed(update_service));
    }
    if (auto staging = phase(machine, update_service, "staging", "Staging deployment"); !staging)
        return failed("systemctl", staging.error());
    // Staging, emptying `available` and ending the job happen in one change, so no reader sees the
    // update in both places. A deployment staged earlier is replaced.
    auto done = machine.change("systemctl.update", [&](Json& state) -> vesk::Status {
        auto& updates = state["updates"];
        updates["staged"] = available;
        updates["available"] = nullptr;
        updates["job"] = nullptr;
        log_line(state, update_service, "Queued for next boot: " + image_label(available));
        return {};
    });
    return done ? Answer{} : failed("systemctl", done.error());
}

// Follows the same pattern as `run_update`, with the rollback deployment as the one to stage and a
// single phase. With 1.2 booted and 1.1 as rollback, it leaves 1.1 staged and 1.2 as rollback; the
// reboot then makes 1.1 the booted one and keeps 1.2 to return to.
Answer run_rollback(Machine& machine)
{
    auto rollback = machine.query<Json>("systemctl.rollback", [](const Json& state) -> vesk::Result<Json> {
        const auto& updates = section_of(state, "updates");
        if (auto job = updates.find("job"); job != updates.end() && job->is_object())
            return vesk::fail(fmt::format("{} is busy: {} is running", text(*job, "unit"), text(*job, "phase")));
        return updates.contains("rollback") ? updates["rollback"] : Json();
    });
    if (!rollback)
        return refused(1, rollback.error().text + "\n");
    // Unlike an update with nothing available, a missing rollback deployment is an error: it is
    // logged and the job reported as failed.
    if (!rollback->is_object()) {
        (void)machine.change("systemctl.rollback", [](Json& state) -> vesk::Status {
            log_line(state, rollback_service, "No rollback deployment to switch to.");
            return {};
        });
        return refused(1, job_failed(rollback_service));
    }
    if (auto started = phase(machine, rollback_service, "preparing", "Preparing rollback to " + image_label(*rollback));
        !started)
        return failed("systemctl", started.error());
    auto done = machine.change("systemctl.rollback", [&](Json& state) -> vesk::Status {
        auto& updates = state["updates"];
        // A machine without a booted deployment gets null as its rollback, which the next rollback
        // treats as having none.
        auto booted = updates.contains("booted") ? updates["booted"] : Json();
        updates["staged"] = *rollback;
        updates["rollback"] = booted;
        updates["job"] = nullptr;
        log_line(state, rollback_service, "Next boot: " + image_label(*rollback));
        return {};
    });
    return done ? Answer{} : failed("systemctl", done.error());
}

// The unit must begin with `policy_prefix` and end in ".service", as `start` checks; the two cuts
// below depend on it. "vesk-update-policy@schedule-daily.service" becomes "schedule-daily" and
// sets `policy.schedule` to "daily".
Answer run_policy(std::string_view unit, Machine& machine)
{
    auto instance = unit.substr(policy_prefix.size());
    instance.remove_suffix(std::string_view(".service").size());
    const PolicyAction* action = nullptr;
    for (const auto& known : policy_actions)
        if (known.action == instance)
            action = &known;
    // An empty or unknown instance matches no action and fails before the machine is touched.
    if (action == nullptr)
        return refused(1, job_failed(unit));
    auto done = machine.change("systemctl.update_policy", [&](Json& state) -> vesk::Status {
        state["updates"]["policy"][std::string(action->key)] = action->value;
        return {};
    });
    return done ? Answer{} : failed("systemctl", done.error());
}

// Firmware written to a device that needs a restart runs from this boot on.
void activate_installed_firmware(Json& state)
{
    // Each level is checked before it is entered, so a machine without firmware records is left as
    // it is and gains no empty section.
    auto firmware = state.find("firmware");
    if (firmware == state.end() || !firmware->is_object())
        return;
    if (auto devices = firmware->find("devices"); devices != firmware->end() && devices->is_array())
        for (auto& device : *devices)
            if (auto installed = device.find("installed_version"); installed != device.end()) {
                // The written version becomes the running one, then the pending member is erased,
                // so the next restart finds nothing to do for this device.
                device["version"] = *installed;
                device.erase("installed_version");
            }
    if (auto history = firmware->find("history"); history != firmware->end() && history->is_array())
        for (auto& entry : *history)
            if (flag(entry, "awaiting_restart")) {
                // The entry stops waiting and its text changes with it, so the history does not go
                // on asking for a restart that has happened.
                entry["awaiting_restart"] = false;
                entry["text"] = "Updated";
            }
}

// The machine restarts into its staged deployment, if any, and its devices
// run the firmware written to them.
Answer reboot(Machine& machine)
{
    auto delays = machine.delays();
    auto done = machine.change("systemctl.reboot", [&](Json& state) -> vesk::Status {
        auto& updates = state["updates"];
        // Without a staged deployment the machine comes back into the same one and `rollback` is
        // kept. With one, `booted` must move to `rollback` before it is overwritten, or the way
        // back would be lost.
        if (updates.contains("staged") && updates["staged"].is_object()) {
            updates["rollback"] = updates.contains("booted") ? updates["booted"] : Json();
            updates["booted"] = updates["staged"];
            updates["staged"] = nullptr;
        }
        // A restart ends whatever job was recorded, so one that was cut short does not keep later
        // updates and rollbacks refused as busy.
        updates["job"] = nullptr;
        state["os"]["booted_at_ms"] = now_ms();
        activate_installed_firmware(state);
        // A staged accelerator stack is part of the new boot.
        settle_models(state, delays);
        if (auto models = state.find("models"); models != state.end() && models->is_object())
            if (auto setup = models->find("accelerator_setup"); setup != models->end() && setup->is_object() &&
                                                                 text(section_of(*setup, "status"), "state") == "restart_required")
                (*setup)["status"] = Json{{"state", "active"}};
        return {};
    });
    return done ? Answer{} : failed("systemctl", done.error());
}

// Looks through the switchable timers, then the static units, then the policy template. The word
// always goes to the output, but "disabled" comes with status 1, so callers have to read the
// output to tell it from an error.
Answer is_enabled(std::string_view unit, Machine& machine)
{
    for (auto [name, member] : switchable)
        if (name == unit) {
            auto on = machine.query<bool>("systemctl.is_enabled", [&](const Json& state) -> vesk::Result<bool> {
                return flag(section_of(state, "updates"), member);
            });
            if (!on)
                return failed("systemctl", on.error());
            return *on ? printed("enabled\n") : Answer{"disabled\n", {}, 1};
        }
    for (auto name : static_units)
        if (name == unit)
            return printed("static\n");
    // The prefix alone decides here; the instance is not checked against `policy_actions`, as
    // `start` does through `run_policy`.
    if (unit.starts_with(policy_prefix))
        return printed("static\n");
    return refused(1, fmt::format("Failed to get unit file state for {}: No such file or directory\n", unit));
}

Answer switch_timer(bool enable, std::string_view unit, Machine& machine)
{
    for (auto [name, member] : switchable) {
        if (name != unit)
            continue;
        bool changed = false;
        auto done = machine.change("systemctl.enable", [&](Json& state) -> vesk::Status {
            auto& updates = state["updates"];
            // Compared before the write, since afterwards the old value is gone. A missing member
            // reads as off with `flag`, so the first enable counts as a change.
            changed = flag(updates, member) != enable;
            updates[std::string(member)] = enable;
            return {};
        });
        if (!done)
            return failed("systemctl", done.error());
        // Enabling an enabled timer succeeds without a word.
        if (!changed)
            return {};
        auto link = fmt::format("/etc/systemd/system/timers.target.wants/{}", unit);
        // The message goes to the error text although the status is 0, which is where systemctl
        // reports its symlinks.
        return Answer{{},
                      enable ? fmt::format("Created symlink {} → /usr/lib/systemd/system/{}.\n", link, unit)
                             : fmt::format("Removed \"{}\".\n", link),
                      0};
    }
    for (auto name : static_units)
        if (name == unit)
            return refused(1, fmt::format("The unit files have no installation config (WantedBy=, RequiredBy=, "
                                          "Also=,\nAlias= settings in the [Install] section, and DefaultInstance= for "
                                          "template\nunits). This means they are not meant to be enabled or disabled "
                                          "using systemctl.\nUnit {} is static.\n",
                                          unit));
    return refused(1, fmt::format("Failed to {} unit: Unit file {} does not exist.\n", enable ? "enable" : "disable", unit));
}

Answer start(std::string_view unit, Machine& machine)
{
    // Each branch runs the work to its end before answering. Other units, the timers among them,
    // get status 5.
    if (unit == update_service)
        return run_update(machine);
    if (unit == rollback_service)
        return run_rollback(machine);
    if (unit.starts_with(policy_prefix) && unit.ends_with(".service"))
        return run_policy(unit, machine);
    return refused(5, fmt::format("Failed to start {0}: Unit {0} not found.\n", unit));
}

// Builds one deployment entry of the status. A missing or non-object member gives null, which is
// how an absent staged or rollback deployment appears in the document.
Json deployment_of(const Json& updates, std::string_view key, const Json& documentation)
{
    auto it = updates.find(key);
    if (it == updates.end() || !it->is_object())
        return nullptr;
    Json labels = Json::object();
    // The label is added for a string only; otherwise `labels` stays an empty object rather than
    // holding a null.
    if (documentation.is_string())
        labels["org.opencontainers.image.documentation"] = documentation;
    // The JSON library turns a braced list into an object when its elements are pairs that begin
    // with a string; an element of another shape would make it an array.
    return Json{{"image",
                 {{"image", {{"image", text(*it, "image")}, {"transport", "registry"}}},
                  {"version", text(*it, "version")},
                  {"timestamp", text(*it, "timestamp")},
                  {"imageDigest", text(*it, "digest")},
                  {"labels", labels}}},
                {"cachedUpdate", nullptr},
                {"incompatible", false},
                {"pinned", false},
                {"store", "ostreeContainer"}};
}

} // namespace

Answer systemctl(const Args& args, Machine& machine)
{
    // The views point into `args`, which outlives them.
    std::vector<std::string_view> words;
    bool wait = false;
    bool now = false;
    // Options are accepted before, between or after the words. `wait` and `now` do no more than
    // decide which verbs are accepted below.
    for (const auto& arg : args) {
        if (arg == "--wait")
            wait = true;
        else if (arg == "--now")
            now = true;
        else if (arg.starts_with("-"))
            return refused(1, fmt::format("systemctl: unrecognized option '{}'\n", arg));
        else
            words.push_back(arg);
    }
    if (words.empty())
        return refused(1, "systemctl: a command verb is needed\n");
    auto verb = words[0];
    // `reboot` takes no unit, so it has to be matched before the check for two words.
    if (verb == "reboot" && words.size() == 1 && !wait && !now)
        return reboot(machine);
    if (words.size() != 2)
        return refused(1, fmt::format("Unknown command verb '{}', or the wrong number of arguments.\n", verb));
    auto unit = words[1];
    // The name is checked ahead of the verb, so a bad unit name is reported even when the verb is
    // unknown too.
    if (!valid_unit_name(unit))
        return refused(1, fmt::format("Invalid unit name \"{}\".\n", unit));
    if (verb == "is-enabled" && !wait && !now)
        return is_enabled(unit, machine);
    if ((verb == "enable" || verb == "disable") && !wait)
        return switch_timer(verb == "enable", unit, machine);
    if (verb == "start" && !now)
        return start(unit, machine);
    // Also reached by a known verb with an option it does not take, such as `is-enabled --now`.
    return refused(1, fmt::format("Unknown command verb '{}'.\n", verb));
}

Answer bootc(const Args& args, Machine& machine)
{
    bool status = !args.empty() && args[0] == "status";
    // Three spellings are accepted: "--format json" as two words, "--format=json" and "--json".
    bool json = args.size() == 3 && args[1] == "--format" && args[2] == "json";
    json = json || (args.size() == 2 && (args[1] == "--format=json" || args[1] == "--json"));
    if (!status)
        return refused(2, fmt::format("error: unrecognized subcommand '{}'\n\nUsage: bootc <COMMAND>\n",
                                      args.empty() ? "" : args[0]));
    if (!json)
        return refused(2, "error: bootc status is answered here only with --format json\n");
    auto document = machine.query<Json>("bootc.status", [](const Json& state) -> vesk::Result<Json> {
        const auto& updates = section_of(state, "updates");
        auto documentation = updates.contains("documentation") ? updates["documentation"] : Json();
        auto booted = deployment_of(updates, "booted", documentation);
        Json spec = Json::object();
        // The spec names the image the host follows, taken from the booted entry just built; with
        // nothing booted it stays an empty object.
        if (booted.is_object())
            spec["image"] = booted["image"]["image"];
        return Json{{"apiVersion", "org.containers.bootc/v1"},
                    {"kind", "BootcHost"},
                    {"metadata", {{"name", "host"}}},
                    {"spec", spec},
                    {"status",
                     {{"staged", deployment_of(updates, "staged", documentation)},
                      {"booted", booted},
                      {"rollback", deployment_of(updates, "rollback", documentation)},
                      {"rollbackQueued", false},
                      {"type", "bootcHost"}}}};
    });
    if (!document)
        return failed("bootc", document.error());
    return printed(document->dump(2) + "\n");
}

Answer journalctl(const Args& args, Machine& machine)
{
    // Left empty without "-u", which then lets the entries of all units through. If the option is
    // repeated, the last one counts.
    std::optional<std::string> unit;
    std::size_t lines = 10;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const auto& arg = args[i];
        // The option needs a word after it; a trailing "-u" or "-n" falls through to the
        // unrecognized option message.
        if ((arg == "-u" || arg == "--unit") && i + 1 < args.size()) {
            unit = args[++i];
            if (!valid_unit_name(*unit))
                return refused(1, fmt::format("Invalid unit name \"{}\".\n", *unit));
        } else if (arg == "-n" && i + 1 < args.size()) {
            const auto& count = args[++i];
            // Up to six digits and nothing else, so `std::stoul` can neither throw nor overflow;
            // the largest count is 999999.
            if (count.empty() || count.size() > 6 || count.find_first_not_of("0123456789") != std::string::npos)
                return refused(1, fmt::format("Failed to parse lines '{}'.\n", count));
            lines = std::stoul(count);
        } else if (arg != "--output=short-iso" && arg != "--no-pager") {
            return refused(1, fmt::format("journalctl: unrecognized option '{}'\n", arg));
        }
    }
    auto text_out = machine.query<std::string>("journalctl", [&](const Json& state) -> vesk::Result<std::string> {
        auto host = text(section_of(state, "machine"), "hostname", "vesk");
        std::vector<std::string> found;
        for (const auto& entry : list_at(section_of(state, "updates"), "journal"))
            if (entry.is_object() && (!unit || text(entry, "unit") == *unit)) {
                auto name = text(entry, "unit");
                // Units beginning with "bootc" log as "bootc[1423]"; others lose their suffix, so
                // "vesk-deployment-update.service" logs as "vesk-deployment-update[1311]".
                auto ident = name.starts_with("bootc") ? std::string("bootc[1423]") : name.substr(0, name.find('.')) + "[1311]";
                found.push_back(fmt::format("{} {} {}: {}\n", text(entry, "time"), host, ident, text(entry, "message")));
            }
        if (found.empty())
            return std::string("-- No entries --\n");
        std::string out;
        // The limit applies after the unit filter. 25 matches with 10 lines start at index 15; 3
        // matches start at 0, where the unsigned subtraction would otherwise wrap around.
        for (auto i = found.size() > lines ? found.size() - lines : 0; i < found.size(); ++i)
            out += found[i];
        return out;
    });
    if (!text_out)
        return failed("journalctl", text_out.error());
    return printed(*text_out);
}

} // namespace sim::stand_in
