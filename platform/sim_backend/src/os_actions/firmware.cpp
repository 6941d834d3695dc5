/*
 * Lists, refreshes and installs firmware updates held in the `firmware` section of the machine's
 * JSON state. A refresh turns `published` releases into offers in `updates`; an install takes
 * offers out again, moves the device version on and records the outcome in `history`. Installation
 * runs on its own thread and reports through an event queue, which the caller reads by way of
 * `InstallEvents`. The closed flag of that queue also tells the next start call that the previous
 * run is over.
 */
#include "sim_backend/firmware.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>

#include <fmt/format.h>

#include "os_actions/firmware_events.hpp"
#include "sim/machine.hpp"
#include "sim/state_json.hpp"

namespace os_actions::firmware {

namespace {

using sim::Json;

constexpr std::string_view no_service = "fwupd is not running";

vesk::Result<const Json*> section(const Json& state) { return sim::member(state, "firmware", no_service); }
vesk::Result<Json*> section(Json& state) { return sim::member(state, "firmware", no_service); }

// The fields are filled by position, so this order must match the one in `FirmwareUpdate`.
FirmwareUpdate to_update(const Json& entry)
{
    return FirmwareUpdate{sim::text(entry, "device_name"), sim::optional_text(entry, "current"),
                          sim::optional_text(entry, "new"), sim::optional_text(entry, "description"),
                          sim::texts_at(entry, "requirements")};
}

// Without a power section this is false, so an update that requires AC power fails.
bool on_ac(const Json& state)
{
    auto power = state.find("power");
    return power != state.end() && sim::flag(*power, "on_ac");
}

// Sleeps for one step of the installation; false when asked to stop.
bool step(std::stop_token stop, std::chrono::milliseconds duration)
{
    // With no delay configured there is nothing to wait for, but a stop request still counts.
    if (duration.count() <= 0)
        return !stop.stop_requested();
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    // Nothing notifies this condition and the predicate stays false, so the wait ends on the
    // timeout or on a stop request. That lets a stop cut a long step short.
    wake.wait_for(lock, stop, duration, [] { return false; });
    return !stop.stop_requested();
}

// Body of the installer thread. It takes its arguments by value, so the machine and queue stay
// alive while it runs. Updates are handled in order and the first failure ends the run; those
// before it stay installed. Each way out closes the queue, without which later installations would
// be refused as still running.
void install(std::stop_token stop, std::shared_ptr<sim::Machine> machine, std::vector<FirmwareUpdate> updates,
             std::shared_ptr<detail::EventQueue> queue)
{
    auto delay = machine->delays().firmware_step;
    queue->send(Preparing{updates.size()});
    bool restart_needed = false;
    for (std::size_t i = 0; i < updates.size(); ++i) {
        const auto& update = updates[i];
        // Each update gets an equal slice of the bar. For the second of three, base and share are
        // both 33, so "Writing" shows 33 + 13 = 46 and "Verifying" 33 + 29 = 62.
        auto base = static_cast<unsigned>(i * 100 / updates.size());
        auto share = static_cast<unsigned>(100 / updates.size());
        const std::pair<std::string_view, unsigned> phases[] = {{"Downloading", 0}, {"Writing", 40}, {"Verifying", 90}};
        for (auto [verb, at] : phases) {
            // A stop is honoured between phases. Once the last phase has passed, this device's
            // change is carried out before the next check.
            if (!step(stop, delay)) {
                queue->send(Failed{"The installation was stopped"});
                queue->close();
                return;
            }
            queue->send(Progress{fmt::format("{} {}…", verb, os_actions::firmware::firmware_of(update.device_name)),
                                 static_cast<std::uint8_t>(base + share * at / 100)});
        }
        std::optional<std::string> failure;
        // An update that fails still returns success from this callback, with the reason put in
        // `failure`, because its history entry has to be written. Only a missing section or offer
        // is returned as an error, and then no history is added.
        auto saved = machine->change("firmware.install.device", [&](Json& state) -> vesk::Status {
            auto firmware = VESK_TRY(section(state));
            auto& offered = sim::list_at(*firmware, "updates");
            Json* entry = sim::find_by(offered, "device_name", update.device_name);
            if (entry == nullptr)
                return vesk::fail(fmt::format("The device {} went away", update.device_name));
            // Copies the versions now, as the offer may be erased further down.
            auto history = Json{{"device_name", update.device_name},
                                {"text", "Updated"},
                                {"old", sim::optional_text(*entry, "current") ? Json((*entry)["current"]) : Json()},
                                {"new", sim::optional_text(*entry, "new") ? Json((*entry)["new"]) : Json()},
                                {"error", nullptr}};
            // A prepared error takes precedence over the power check. Power is looked at now and
            // not when the run started, so unplugging midway makes the remaining updates that need
            // AC fail.
            if (auto error = sim::optional_text(*entry, "install_error"))
                failure = *error;
            else if (sim::flag(*entry, "requires_ac") && !on_ac(state))
                failure = fmt::format("{} needs AC power during the update", update.device_name);
            if (failure) {
                history["text"] = "Update failed";
                history["error"] = *failure;
            } else {
                const bool needs_restart = sim::flag(*entry, "needs_restart");
                // One update that needs a restart is enough for the final event to ask for it.
                restart_needed = restart_needed || needs_restart;
                // Copied before the erase, which leaves `entry` no longer pointing at this offer.
                auto new_version = (*entry)["new"];
                offered.erase(std::find(offered.begin(), offered.end(), *entry));
                // A device that runs its new firmware only after a restart
                // keeps the old version until then (the restart stand-in
                // moves it on).
                if (needs_restart) {
                    history["text"] = "Waiting for a restart";
                    history["awaiting_restart"] = true;
                }
                // After the last use of `offered`: this may add a key to the
                // firmware object and move its lists.
                if (Json* device = sim::find_by(sim::list_at(*firmware, "devices"), "device_name", update.device_name))
                    (*device)[needs_restart ? "installed_version" : "version"] = new_version;
            }
            // Reached for both success and failure. The list is looked up here, after the edits
            // above, so the reference is fresh.
            sim::list_at(*firmware, "history").push_back(std::move(history));
            return {};
        });
        if (!saved)
            failure = saved.error().text;
        // Leaves the later updates unattempted and still on offer.
        if (failure) {
            queue->send(Failed{*failure});
            queue->close();
            return;
        }
    }
    // Sent explicitly, since the phases stop short of the end: a single update last reported 90.
    queue->send(Progress{"Installation complete", 100});
    queue->send(Finished{restart_needed});
    queue->close();
}

} // namespace

SimFirmware::SimFirmware(std::shared_ptr<sim::Machine> machine) : machine_(std::move(machine)) {}

SimFirmware::~SimFirmware()
{
    // jthread asks the installer to stop and joins it.
    std::lock_guard lock(mutex_);
    // Joining under the lock cannot deadlock on `mutex_`, as the installer has no access to it.
    // The stop request also wakes a step that is sleeping, so the join need not wait out the
    // delay.
    installer_ = std::jthread();
}

vesk::Status SimFirmware::refresh_firmware_metadata()
{
    VESK_TRY_VOID(machine_->read("firmware.refresh_firmware_metadata", [](const Json& state) -> vesk::Status {
        VESK_TRY_VOID(section(state));
        auto net = state.find("network");
        if (net != state.end() && sim::flag(*net, "airplane_mode"))
            return vesk::fail("Cannot download firmware metadata: no network connection");
        return {};
    }));
    // The checks come first, so being offline fails at once instead of after the wait.
    machine_->pause(machine_->delays().metadata_refresh);
    return machine_->change("firmware.refresh_firmware_metadata.complete", [](Json& state) -> vesk::Status {
        auto firmware = VESK_TRY(section(state));
        // Releases published since the last refresh become offers.
        auto published = sim::list_at(*firmware, "published");
        // `published` is a copy, so it stays intact if this lookup adds a key to the firmware
        // object. The search below also sees offers added in the same loop, so each device gets at
        // most one, and an offer already there is kept.
        auto& offered = sim::list_at(*firmware, "updates");
        for (const auto& release : published)
            if (sim::find_by(offered, "device_name", sim::text(release, "device_name")) == nullptr)
                offered.push_back(release);
        (*firmware)["published"] = Json::array();
        return {};
    });
}

vesk::Result<std::vector<FirmwareUpdate>> SimFirmware::get_firmware_updates()
{
    return machine_->query<std::vector<FirmwareUpdate>>(
        "firmware.get_firmware_updates", [](const Json& state) -> vesk::Result<std::vector<FirmwareUpdate>> {
            auto firmware = VESK_TRY(section(state));
            std::vector<FirmwareUpdate> out;
            for (const auto& entry : sim::list_at(*firmware, "updates"))
                out.push_back(to_update(entry));
            return out;
        });
}

vesk::Result<std::vector<FirmwareHistoryEntry>> SimFirmware::get_firmware_history()
{
    return machine_->query<std::vector<FirmwareHistoryEntry>>(
        "firmware.get_firmware_history", [](const Json& state) -> vesk::Result<std::vector<FirmwareHistoryEntry>> {
            auto firmware = VESK_TRY(section(state));
            std::vector<FirmwareHistoryEntry> out;
            // Stored order is kept; `install` appends, so its newest entry comes last.
            for (const auto& entry : sim::list_at(*firmware, "history"))
                out.push_back(FirmwareHistoryEntry{sim::text(entry, "device_name"), sim::text(entry, "text"),
                                                   sim::optional_text(entry, "old"), sim::optional_text(entry, "new"),
                                                   sim::optional_text(entry, "error"),
                                                   sim::flag(entry, "awaiting_restart")});
            return out;
        });
}

// Returns as soon as the thread is started; progress and failures then arrive as events. An error
// from here means that nothing was begun.
vesk::Result<InstallEvents> SimFirmware::start_firmware_install(const std::vector<FirmwareUpdate>& updates)
{
    if (updates.empty())
        return vesk::fail("No firmware updates to install");
    VESK_TRY_VOID(machine_->read("firmware.start_firmware_install", [&](const Json& state) -> vesk::Status {
        auto firmware = VESK_TRY(section(state));
        for (const auto& update : updates) {
            const Json* entry = sim::find_by(sim::list_at(*firmware, "updates"), "device_name", update.device_name);
            // The version must match too, so a caller holding an outdated list cannot install
            // something other than what was shown. One mismatch refuses the whole request.
            if (entry == nullptr || sim::optional_text(*entry, "new") != update.new_version)
                return vesk::fail(fmt::format("The update for {} is no longer offered", update.device_name));
        }
        return {};
    }));
    // Guards `running_` and `installer_`, so two callers cannot both find the slot free and start.
    std::lock_guard lock(mutex_);
    if (running_) {
        // The installer closes the queue from its own thread, so the flag is read under the
        // queue's own mutex.
        std::lock_guard queue_lock(running_->mutex);
        if (!running_->closed)
            return vesk::fail("A firmware installation is already running");
    }
    auto queue = std::make_shared<detail::EventQueue>();
    running_ = queue;
    // Assigning over a finished installer joins the old thread; its queue is already closed, so
    // that wait is short. The new thread gets its own copy of `updates`, and the caller's list may
    // go away.
    installer_ = std::jthread(install, machine_, updates, queue);
    return InstallEvents(queue);
}

} // namespace os_actions::firmware
