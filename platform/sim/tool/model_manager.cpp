/*
 * Answers the command lines of a simulated model manager from JSON state held by the machine, plus
 * a small version reply for another tool. model_manager checks the verb and passes it to a
 * handler, which edits the state inside changing. No timer runs: a job keeps its start time, and
 * settle_models recomputes its phase from the clock before each verb or snapshot works on the
 * state. The snapshot then joins the settled entries with their catalogue packages by id.
 */
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "sim/state_json.hpp"
#include "stand_in.hpp"

// "vesk-model-manager": local models and the accelerator stack. Long work
// (a download and install, staging the accelerator) is recorded with its
// start time and moves through its phases as time passes, so successive
// snapshots show progress.
namespace sim::stand_in {

namespace {

// Durations count in units of delays.system_step: an install is ready after 4 + 2 = 6 steps, and
// the accelerator wants its restart after 1 + 2 = 3.
constexpr int download_steps = 4;
constexpr int install_steps = 2;
constexpr int queued_steps = 1;
constexpr int staging_steps = 2;

// The result points into the catalogue inside models, so it must not outlive a change to that
// list. With duplicate ids the first wins, and an unknown id gives nullptr.
const Json* package_of(const Json& models, std::string_view id)
{
    for (const auto& package : list_at(models, "catalogue"))
        if (package.is_object() && text(package, "id") == id)
            return &package;
    return nullptr;
}

Json package_record(const Json& package)
{
    Json out = Json::object();
    for (auto key : {"id", "name", "description", "source", "revision", "license", "license_url"})
        out[key] = text(package, key);
    // Clamping comes before the cast because a negative size would wrap to a huge unsigned number;
    // a missing size becomes 0.
    for (auto key : {"download_bytes", "installed_bytes"})
        out[key] = static_cast<std::uint64_t>(std::max<std::int64_t>(0, optional_int(package, key).value_or(0)));
    out["vision"] = flag(package, "vision");
    out["face_recognition"] = flag(package, "face_recognition");
    return out;
}

// Where work started at `started_ms` stands now, in steps of `step_ms`.
double steps_done(const Json& job, std::int64_t step_ms)
{
    // A step of zero or less means no waiting: the huge count lies past each phase limit and
    // avoids dividing by zero.
    if (step_ms <= 0)
        return 1e9;
    auto started = optional_int(job, "started_ms").value_or(0);
    // A start time ahead of the clock counts as 0 steps, so callers never see a negative count. A
    // job begun 3000 ms ago with a 2000 ms step gives 1.5.
    return static_cast<double>(std::max<std::int64_t>(0, now_ms() - started)) / static_cast<double>(step_ms);
}

// Derives the phase from elapsed steps alone, so the same input gives the same phase. With 1000
// bytes in total, 1 step reports 250 downloaded, 5 steps report 50 percent while unpacking, and 6
// or more report ready.
Json install_phase(const Json& package, double steps)
{
    auto total = static_cast<std::uint64_t>(std::max<std::int64_t>(0, optional_int(package, "download_bytes").value_or(0)));
    if (steps < download_steps) {
        auto done = static_cast<std::uint64_t>(static_cast<double>(total) * steps / download_steps);
        // The cap keeps rounding in the double arithmetic from reporting more bytes than the
        // total.
        return Json{{"state", "downloading"}, {"downloaded_bytes", std::min(done, total)}, {"total_bytes", total}};
    }
    steps -= download_steps;
    if (steps < install_steps)
        return Json{{"state", "installing"},
                    {"percent", static_cast<unsigned>(steps * 100 / install_steps)},
                    {"message", steps < 1 ? "Verifying the download" : "Unpacking the model"}};
    return Json{{"state", "ready"}, {"running", false}, {"endpoint", nullptr}};
}

// Below 1 step the work is queued, below 3 it is staging, and after that it waits for a restart,
// the last state reached here.
Json accelerator_state(double steps)
{
    if (steps < queued_steps)
        return Json{{"state", "queued"}};
    if (steps < queued_steps + staging_steps)
        return Json{{"state", "staging"}};
    return Json{{"state", "restart_required"}};
}

Json& models_of(Json& state) { return state["models"]; }

// The pointer refers to an element of the array itself, so erasing from the list or appending to
// it can leave it dangling.
Json* entry_of(Json& state, std::string_view id)
{
    for (auto& entry : list_at(models_of(state), "models"))
        if (entry.is_object() && text(entry, "id") == id)
            return &entry;
    return nullptr;
}

Json snapshot_of(const Json& models)
{
    Json out = Json::object();
    const auto& hardware = section_of(models, "hardware");
    // The two optional sizes are tested with contains first, because operator[] on a const object
    // requires the key to exist; an absent size is reported as null.
    out["hardware"] = Json{{"fit", text(hardware, "fit", "unsupported")},
                           {"memory_gib", std::clamp<std::int64_t>(optional_int(hardware, "memory_gib").value_or(0), 0, 65535)},
                           {"accelerator", text(hardware, "accelerator")},
                           {"accelerator_memory_gib", hardware.contains("accelerator_memory_gib") ? hardware["accelerator_memory_gib"] : Json()},
                           {"free_storage_gib", hardware.contains("free_storage_gib") ? hardware["free_storage_gib"] : Json()},
                           {"reason", text(hardware, "reason")}};
    // The state stores a bare package id, which is expanded to the full record here; an id not in
    // the catalogue yields null.
    const Json* recommended = models.contains("recommendation") && models["recommendation"].is_string()
                                  ? package_of(models, models["recommendation"].get<std::string>())
                                  : nullptr;
    out["recommendation"] = recommended != nullptr ? package_record(*recommended) : Json();
    Json list = Json::array();
    for (const auto& entry : list_at(models, "models")) {
        const Json* package = entry.is_object() ? package_of(models, text(entry, "id")) : nullptr;
        // An entry without a catalogue package or a phase is left out of the output but stays in
        // the state.
        if (package == nullptr || !entry.contains("phase"))
            continue;
        list.push_back(Json{{"package", package_record(*package)}, {"phase", entry["phase"]}});
    }
    out["models"] = std::move(list);
    auto setup = models.find("accelerator_setup");
    // A setup that has no status yet is shown as available, the same default stage_accelerator
    // uses.
    if (setup != models.end() && setup->is_object())
        out["accelerator_setup"] = Json{{"boot_pack_id", text(*setup, "boot_pack_id")},
                                        {"status", setup->contains("status") ? (*setup)["status"] : Json{{"state", "available"}}}};
    else
        out["accelerator_setup"] = nullptr;
    return out;
}

// Callers return this before opening a change, so a malformed command leaves the state untouched.
Answer usage(std::string_view error)
{
    return refused(2, fmt::format("error: {}\n\nUsage: vesk-model-manager <COMMAND> [OPTIONS]\n", error));
}

Answer changing(Machine& machine, const std::function<vesk::Status(Json&)>& fn)
{
    auto delays = machine.delays();
    auto done = machine.change("model_manager", [&](Json& state) -> vesk::Status {
        // Settling first lets the verb judge the phase as of now. Otherwise start would refuse a
        // model whose install time has passed but which no snapshot has looked at since.
        settle_models(state, delays);
        return fn(state);
    });
    if (!done)
        return failed("vesk-model-manager", done.error());
    return {};
}

Answer install(const Args& args, Machine& machine)
{
    // The options are accepted in this one order. The size test stands first so that the indexing
    // after it stays within the arguments.
    bool shape = args.size() == 6 && args[1] == "--model" && args[3] == "--revision" && args[5] == "--accept-license";
    if (!shape) {
        if (std::find(args.begin(), args.end(), "--accept-license") == args.end())
            return usage("the model's licence must be accepted with --accept-license");
        return usage("install takes --model <ID> --revision <REVISION> --accept-license");
    }
    const auto& id = args[2];
    const auto& revision = args[4];
    return changing(machine, [&](Json& state) -> vesk::Status {
        auto& models = models_of(state);
        const Json* package = package_of(models, id);
        if (package == nullptr)
            return vesk::fail(fmt::format("unknown model package '{}'", id));
        if (text(*package, "revision") != revision)
            return vesk::fail(fmt::format("the package '{}' has no revision '{}'", id, revision));
        Json* entry = entry_of(state, id);
        // Only a failed install may be begun again; for other states a repeated command succeeds
        // without resetting progress.
        if (entry != nullptr && text(section_of(*entry, "phase"), "state") != "error")
            return {}; // already installed or on its way: nothing more to do
        Json job = {{"kind", "install"}, {"started_ms", now_ms()}};
        // Zero steps gives a download at 0 bytes, so the entry has a valid phase before the next
        // settling.
        Json fresh = {{"id", id}, {"phase", install_phase(*package, 0)}, {"job", job}};
        // A failed entry is overwritten in place, which keeps one entry per id.
        if (entry != nullptr)
            *entry = std::move(fresh);
        else
            list_at(models, "models").push_back(std::move(fresh));
        return {};
    });
}

Answer model_verb(const Args& args, Machine& machine)
{
    if (args.size() != 3 || args[1] != "--model")
        return usage(fmt::format("{} takes --model <ID>", args[0]));
    const auto& verb = args[0];
    const auto& id = args[2];
    return changing(machine, [&](Json& state) -> vesk::Status {
        Json* entry = entry_of(state, id);
        if (entry == nullptr)
            return vesk::fail(fmt::format("no model '{}' is installed", id));
        // Removal comes before the ready check, so a model still downloading can be removed, and
        // its job goes with it.
        if (verb == "remove") {
            auto& list = list_at(models_of(state), "models");
            // The entry is matched by address to obtain the iterator erase needs. The loop must
            // stop right after, since erasing invalidates both the iterator and entry.
            for (auto it = list.begin(); it != list.end(); ++it)
                if (&*it == entry) {
                    list.erase(it);
                    break;
                }
            return {};
        }
        auto& phase = (*entry)["phase"];
        if (text(phase, "state") != "ready")
            return vesk::fail(fmt::format("the model '{}' is not ready yet", id));
        // The dispatcher lets only start, stop and remove through, and remove has already
        // returned, so false means stop.
        bool start = verb == "start";
        if (flag(phase, "running") == start)
            return {};
        phase["running"] = start;
        if (start) {
            // The gateway serves the model under its package id, which is
            // what Settings checks before it registers the endpoint.
            phase["endpoint"] = Json{{"url", "http://127.0.0.1:11435/v1"}, {"model_id", id}};
        } else {
            phase["endpoint"] = nullptr;
        }
        return {};
    });
}

Answer stage_accelerator(const Args& args, Machine& machine)
{
    if (args.size() != 1)
        return usage("stage-accelerator takes no options");
    return changing(machine, [&](Json& state) -> vesk::Status {
        auto& models = models_of(state);
        auto setup = models.find("accelerator_setup");
        if (setup == models.end() || !setup->is_object())
            return vesk::fail("no signed accelerator stack matches this device");
        auto now = text(section_of(*setup, "status"), "state", "available");
        // Queued, staging and restart_required count as success and keep their progress; an error
        // may be staged again from the beginning.
        if (now != "available" && now != "error")
            return {}; // already set up or on its way
        (*setup)["status"] = Json{{"state", "queued"}};
        (*setup)["job"] = Json{{"started_ms", now_ms()}};
        return {};
    });
}

} // namespace

// Phases are recomputed from the stored start time rather than advanced, so frequent calls do not
// speed up the work.
void settle_models(Json& state, const Delays& delays)
{
    auto models = state.find("models");
    if (models == state.end() || !models->is_object())
        return;
    auto step = delays.system_step.count();
    for (auto& entry : list_at(*models, "models")) {
        if (!entry.is_object())
            continue;
        const Json* package = package_of(*models, text(entry, "id"));
        if (package == nullptr)
            continue;
        if (!entry.contains("job")) {
            // A download recorded without its job (the seed's, or one a
            // crash cut short) goes on from where it stood, as the model
            // manager resumes verified files; it never hangs at one size.
            const auto& phase = section_of(entry, "phase");
            if (text(phase, "state") != "downloading")
                continue;
            const auto total = std::max<std::int64_t>(1, optional_int(*package, "download_bytes").value_or(1));
            const auto done = std::clamp<std::int64_t>(optional_int(phase, "downloaded_bytes").value_or(0), 0, total);
            // This inverts the download formula of install_phase: 250 of 1000 bytes is 1 step, so
            // with a 2000 ms step the start is set 2000 ms back and the phase below reports about
            // 250 bytes again.
            const double steps = static_cast<double>(done) / static_cast<double>(total) * download_steps;
            entry["job"] = Json{{"kind", "install"},
                                {"started_ms", now_ms() - static_cast<std::int64_t>(steps * static_cast<double>(step))}};
        }
        entry["phase"] = install_phase(*package, steps_done(entry["job"], step));
        // The job must go once the model is ready. While it remained, each settling would rebuild
        // the phase and reset running and endpoint after a start.
        if (text(entry["phase"], "state") == "ready")
            entry.erase("job");
    }
    auto setup = models->find("accelerator_setup");
    if (setup != models->end() && setup->is_object() && setup->contains("job")) {
        (*setup)["status"] = accelerator_state(steps_done((*setup)["job"], step));
        // Without its job the status is no longer recomputed, so restart_required stays as stored.
        if (text((*setup)["status"], "state") == "restart_required")
            setup->erase("job");
    }
}

Answer model_manager(const Args& args, Machine& machine)
{
    if (args.empty())
        return usage("a command is required");
    const auto& verb = args[0];
    if (verb == "snapshot") {
        if (args.size() != 3 || args[1] != "--format" || args[2] != "json")
            return usage("snapshot takes --format json");
        Json snapshot;
        auto delays = machine.delays();
        // Even a snapshot opens a change, because settling writes the new phases and drops
        // finished jobs. The output is built in the same callback, so it matches the settled
        // state.
        auto done = machine.change("model_manager.snapshot", [&](Json& state) -> vesk::Status {
            settle_models(state, delays);
            snapshot = snapshot_of(section_of(state, "models"));
            return {};
        });
        if (!done)
            return failed("vesk-model-manager", done.error());
        return printed(snapshot.dump() + "\n");
    }
    if (verb == "install")
        return install(args, machine);
    if (verb == "start" || verb == "stop" || verb == "remove")
        return model_verb(args, machine);
    if (verb == "stage-accelerator")
        return stage_accelerator(args, machine);
    return usage(fmt::format("unrecognized subcommand '{}'", verb));
}

// Answers from fixed text and ignores the machine; any extra argument leads to refusal.
Answer speech_dispatcher(const Args& args, Machine&)
{
    if (args.size() == 1 && (args[0] == "--version" || args[0] == "-v"))
        return printed("speech-dispatcher 0.11.5\n");
    return refused(1, "speech-dispatcher: only --version is answered on the simulated machine\n");
}

} // namespace sim::stand_in
