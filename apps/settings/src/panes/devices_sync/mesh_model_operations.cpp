/*
 * Takes device-mesh operations and sees each one through to an outcome, reported under the key
 * derived from it. Control enters at `apply`, which offers the operation first to the tools
 * (pairing, home servers, revocation), then sends Continuity choices to the files' worker, and
 * treats the rest as edits of `relay_config_` that a setup command writes to the system. Setup
 * runs one at a time: edits made meanwhile collect in the page's copy, and `poll_setup` starts one
 * more run for them. Keys wait in the `awaiting_` members until the matching poll or callback
 * answers them.
 */
#include "panes/devices_sync/mesh_model.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "actions/operation_encoding.hpp"
#include "base/overloaded.hpp"
#include "mesh/device_identity.hpp"
#include "areas/devices_sync/workspaces.hpp"
#include "panes/devices_sync/mesh_labels.hpp"
#include "panes/shared/form_fields.hpp"
#include "panes/shared/job_answer.hpp"
#include "runtime/identity.hpp"
#include "settings_store/roaming_provenance.hpp"
#include "settings_store/settings_store.hpp"

// The operations of "settings.device-mesh-operation": each decided on what
// the page last read, its change saved on the files' worker or through the
// privileged setup, and answered when that work ends.

namespace settings::panes::device_mesh {

namespace {

using vesk::Overloaded;

using vesk_relay::DeviceRole;
using vesk_relay::ReplicationPolicy;

// A clock set before 1970 gives a negative count, which would wrap to a huge unsigned number, so
// it becomes 0.
std::uint64_t unix_seconds()
{
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    return secs.count() < 0 ? 0 : static_cast<std::uint64_t>(secs.count());
}

std::string operation_key_of(const actions::DeviceMeshOperation& operation)
{
    return actions::operation_key(actions::device_mesh_operation_id, operation);
}

} // namespace

// Edits the page's copy in memory only. Each refusal comes before the first write to `config`, so
// a failed status leaves the configuration as it was. Success does not mean that something
// changed: `change_relay_config` finds that out by comparing before and after.
vesk::Status MeshModel::change(const actions::DeviceMeshOperation& operation)
{
    auto& config = relay_config_;
    // A handler that names its operation type is preferred over the `const auto&` one wherever it
    // stands in the list, so the catch-all receives just the operations that have no handler here.
    return std::visit(
        Overloaded{
            [&](const actions::DeviceMeshOperation::SetRole& op) -> vesk::Status {
                auto role = role_of_label(op.role);
                if (!role)
                    return vesk::fail("unsupported device role");
                // Choosing the role already held must not run the resets below. An always-on
                // device whose inbound relay was switched off by hand keeps it off when always-on
                // is chosen again.
                if (*role == config.role)
                    return {};
                // True when exactly one of the old and new roles is Interactive, so a move between
                // two serving roles does not count.
                if ((config.role == DeviceRole::Interactive) != (*role == DeviceRole::Interactive))
                    structure_dirty_ = true;
                config.role = *role;
                // One flag drives reachability, the inbound relay and the availability of each
                // binding. It overrides what SetService chose earlier for `inbound_relay`.
                bool serving = *role != DeviceRole::Interactive;
                config.always_reachable = serving;
                config.inbound_relay = serving;
                for (auto& binding : config.bindings)
                    binding.available = serving;
                if (*role == DeviceRole::AlwaysOn) {
                    // Workspaces are bound for the person only when none is bound yet. With three
                    // workspaces and one binding, the list stays at one; with no bindings, all
                    // three are added.
                    if (config.bindings.empty())
                        for (const auto& workspace : workspaces_)
                            config.bindings.push_back({ReplicationPolicy::Full, {}, workspace.id, true});
                    config.full_content_replication = true;
                    for (auto& binding : config.bindings)
                        binding.policy = ReplicationPolicy::Full;
                } else {
                    config.full_content_replication = false;
                }
                // Brings the next health round forward: `health` waits while the time is before
                // this deadline, so the new role need not sit out the rest of the period.
                refresh_deadline_ = Clock::now();
                return {};
            },
            [&](const actions::DeviceMeshOperation::SetReplication& op) -> vesk::Status {
                auto policy = policy_of_label(op.replication);
                if (!policy)
                    return vesk::fail("unsupported replication policy");
                // Reaches the bindings that exist now. A workspace bound later through
                // SetWorkspace starts as OnDemand whatever was chosen here.
                for (auto& binding : config.bindings)
                    binding.policy = *policy;
                config.full_content_replication = *policy == ReplicationPolicy::Full;
                return {};
            },
            [&](const actions::DeviceMeshOperation::SetService& op) -> vesk::Status {
                const std::string& service = op.service;
                if (service == "inbound_relay")
                    config.inbound_relay = op.enabled;
                else if (service == "remote_control_relay")
                    config.remote_control_relay = op.enabled;
                else if (service == "app_serving")
                    config.app_serving = op.enabled;
                else if (service == "compute")
                    config.compute = op.enabled;
                else if (service == "continuity.enabled")
                    return {};
                else if (service.starts_with("continuity.")) {
                    // Stored by `apply` as the section stands when it is written.
                    if (!capability_named(std::string_view(service).substr(11)))
                        return vesk::fail("unsupported Continuity capability");
                } else {
                    return vesk::fail("unsupported device service");
                }
                return {};
            },
            [&](const auto&) -> vesk::Status { return vesk::fail("unsupported device-mesh operation"); },
            [&](const actions::DeviceMeshOperation::SetWorkspace& op) -> vesk::Status {
                bool known = std::ranges::any_of(workspaces_, [&](const auto& w) { return w.id == op.id; });
                if (!known)
                    return vesk::fail("workspace is no longer available on this device");
                // Enabling a workspace that is already bound matches neither branch below, so it
                // gets no second binding and keeps its policy.
                auto bound = std::ranges::find(config.bindings, op.id, &vesk_relay::WorkspaceBinding::workspace_id);
                if (op.enabled && bound == config.bindings.end())
                    config.bindings.push_back(
                        {ReplicationPolicy::OnDemand, {}, op.id, config.role != DeviceRole::Interactive});
                else if (!op.enabled)
                    config.remove_workspace(op.id);
                return {};
            },
        },
        operation.value);
}

void MeshModel::apply(const actions::DeviceMeshOperation& operation, const FrameCells& cells)
{
    const std::string key = operation_key_of(operation);
    // Kept as a bare pointer because `answer` is given no cells of its own. The object must still
    // be alive whenever `answer` reports through it.
    cells_ = &cells;
    if (apply_tool_operation(operation, key, cells))
        return;

    // Continuity choices are this user's own preference document: they are
    // saved beside the page, and a failed save is the operation's failure.
    if (const auto* service = std::get_if<actions::DeviceMeshOperation::SetService>(&operation.value);
        service && service->service.starts_with("continuity.")) {
        // For Continuity names this only validates and stores nothing. It has to come first,
        // because `save_continuity` reads an empty capability as the main switch, and an unknown
        // name would end up there.
        if (auto valid = change(operation); !valid) {
            cells.report_outcome(key, Outcome::failure(valid.error().text));
            return;
        }
        structure_dirty_ = true;
        save_continuity(*service, key);
        return;
    }

    // A save on its way already holds the page's earlier changes, and this
    // one joins them. Otherwise the change is decided on the configuration
    // as the system holds it now: another program may have changed it since
    // the page read it.
    if (setup_command_) {
        // No fresh reading goes along, which tells `change_relay_config` that it cannot claim the
        // system already holds the change.
        change_relay_config(operation, key, cells, std::nullopt);
        return;
    }
    // The operation and key are captured by value because the callback can run after `apply` has
    // returned. It uses the cells handed to it then, not the ones from this call.
    look({.relay_config = true}, [operation, key](MeshModel& model, const FrameCells& cells, const JobScope& read) {
        model.change_relay_config(operation, key, cells, read);
    });
}

void MeshModel::change_relay_config(const actions::DeviceMeshOperation& operation, const std::string& key,
                                    const FrameCells& cells, const std::optional<JobScope>& read)
{
    // While a setup is running, the page's copy is the base for further edits, so a failed reading
    // blocks a change only when no setup is out.
    if (relay_config_error_ && !setup_command_) {
        cells.report_outcome(key, Outcome::failure("Configuration could not be read: " + *relay_config_error_ +
                                                   "; nothing was changed."));
        return;
    }
    // A whole copy, compared by value after the edit, so choosing the replication policy already
    // in force starts no setup.
    const auto config_before = relay_config_;
    auto changed = change(operation);
    if (!changed) {
        cells.report_outcome(key, Outcome::failure(changed.error().text));
        return;
    }
    structure_dirty_ = true;

    // What the system already holds needs no administrator. Without a
    // reading of the system's own, the page's copy holds changes still on
    // their way: the save that carries them answers this one too.
    if (relay_config_ == config_before) {
        if (read)
            cells.report_outcome(key, read->already(std::string(saved_message)));
        else
            awaiting_apply_.push_back(key);
        return;
    }
    // The key must be waiting before `start_setup` is called: that call can fail at once, and
    // `finish_apply` then answers only the keys already in the list.
    awaiting_apply_.push_back(key);
    // Tested again here because a setup may have started since `apply` looked: of two operations
    // that both waited for a reading, the first can start the setup and the second then joins it.
    // The running command was given its JSON at the start and lacks this edit, so another run is
    // needed. Three edits during one run still cost a single extra run.
    if (setup_command_) {
        reapply_pending_ = true;
        say(widgets::Message::progress("Saving latest changes\u2026"));
        return;
    }
    start_setup(cells);
}

void MeshModel::save_continuity(const actions::DeviceMeshOperation::SetService& service, const std::string& key)
{
    // Stays empty for the main switch. The prefix "continuity." is 11 characters long, so
    // `substr(11)` leaves the bare capability name, which `apply` has already checked.
    std::optional<ContinuityCapability> capability;
    if (service.service != "continuity.enabled")
        capability = capability_named(std::string_view(service.service).substr(11));
    const bool enabled = service.enabled;
    // Captures by value because it is used twice: now on the page's copy, and later on the stored
    // record, after this function has returned.
    const auto choose = [capability, enabled](ContinuityPrivacy& record) {
        if (capability)
            record.set(*capability, enabled);
        else
            record.enabled = enabled;
    };
    // The switch shows what was asked while the change is on its way.
    choose(continuity_);
    // Counts the saves still out. Both endings of the finish step below must take one off, or the
    // page would never again adopt the stored section.
    ++continuity_changes_out_;
    structure_dirty_ = true;
    // The job works on captured copies and leaves the model alone; the model is touched only in
    // the finish function it returns.
    files_.post([path = env_.settings_path, capability, enabled, choose, key](const JobScope& job) -> FilesWorker::Finish {
        // Decided on the section as stored under the lock, not on the
        // page's copy.
        auto stored = change_continuity(path, [&](ContinuityPrivacy& record) {
            // A choice already in force is no change to record: the file
            // stays as it is.
            const ContinuityPrivacy before = record;
            choose(record);
            if (record != before)
                push_audit_entry(record.audit, capability, enabled, unix_seconds());
        });
        // Read again only after a failed save. It stays empty if that reading fails too, and the
        // finish step then simply reverses the press.
        std::optional<ContinuityPrivacy> in_force;
        if (!stored)
            if (auto read = read_continuity(path))
                in_force = std::move(*read);
        return [job, stored = std::move(stored), in_force = std::move(in_force), key, capability,
                enabled](MeshModel& model, const FrameCells& cells) {
            --model.continuity_changes_out_;
            model.structure_dirty_ = true;
            if (!stored) {
                // The switches show the choices in force again, and say why;
                // choices that do not read leave this switch as it was
                // before the press.
                if (in_force) {
                    model.continuity_ = *in_force;
                } else if (capability) {
                    model.continuity_.set(*capability, !enabled);
                } else {
                    model.continuity_.enabled = !enabled;
                }
                model.continuity_message_ =
                    widgets::Message::error("Continuity choices were not saved: " + stored.error().text + ".");
                cells.report_outcome(key, Outcome::failure(model.continuity_message_->text()));
                return;
            }
            // Only the last save out may replace the page's copy. If A and B are switched in quick
            // succession, A's result does not hold B yet, and adopting it would flip B back for a
            // moment. The count is 1 when A ends and 0 when B ends.
            if (model.continuity_changes_out_ == 0)
                model.continuity_ = *stored;
            model.continuity_message_.reset();
            // The section was just read and written under the lock, so an earlier note that it
            // could not be read no longer holds.
            model.continuity_unreadable_.reset();
            cells.report_outcome(key, job.done(std::string(saved_message)));
        };
    });
}

// The slot is emptied before the report, so a key is answered at most once, and calling this with
// an empty slot does nothing. The key is dropped even when there are no cells to report to.
void MeshModel::answer(std::optional<std::string>& awaiting, const Outcome& outcome)
{
    if (auto key = std::exchange(awaiting, std::nullopt); key && cells_ != nullptr)
        cells_->report_outcome(*key, outcome);
}

// Returns true when the operation is one of the tools' own, even if it was refused, and `apply`
// must then stop. False passes it on to be handled as a Continuity or configuration change.
bool MeshModel::apply_tool_operation(const actions::DeviceMeshOperation& operation, const std::string& key,
                                     const FrameCells& cells)
{
    using O = actions::DeviceMeshOperation;
    auto fail = [&](std::string text) { cells.report_outcome(key, Outcome::failure(std::move(text))); };
    // Reports the failure itself when the peer is unknown, so a caller that gets null only has to
    // return.
    auto peer_of = [&](const std::string& id) -> const HomePeer* {
        const HomePeer* peer = find_peer(id);
        if (peer == nullptr)
            fail("no home server with that node id is registered on this device");
        return peer;
    };
    if (std::holds_alternative<O::PairHomeServer>(operation.value) ||
        std::holds_alternative<O::PairPersonalDevice>(operation.value)) {
        // `start_pairing` returns silently while a command is running, and the test after it would
        // take the old command for a new one. Refusing here also keeps `awaiting_enrol_`, which
        // holds a single key, from being overwritten.
        if (enrol_command_) {
            fail("pairing is already running; wait for it to end");
            return true;
        }
        auto kind = std::holds_alternative<O::PairHomeServer>(operation.value) ? PairingKind::HomeServer
                                                                              : PairingKind::PersonalDevice;
        // The same operation serves both steps of pairing. Without a candidate it starts
        // discovery; once one is found, a second operation of the same kind approves it. The call
        // returns nothing, so whether a command now exists tells if it started.
        start_pairing(kind);
        if (!enrol_command_)
            fail(status());
        else
            awaiting_enrol_ = key;
        return true;
    }
    if (const auto* op = std::get_if<O::RenameHomePeer>(&operation.value)) {
        const HomePeer* peer = peer_of(op->device_node_id);
        if (peer == nullptr)
            return true;
        if (!vesk_relay::home_peer::valid_home_peer_label(op->label)) {
            fail("a home server's name is 1 to 64 characters, without control characters or spaces at either end");
            return true;
        }
        // `awaiting_relay_` has room for one key, so a second keyed change is refused, whether the
        // first is running or still queued. Requests without a key, such as health checks and the
        // page's own rows, do not count, and this one may wait behind them.
        if (awaiting_relay_ || std::ranges::any_of(relay_queue_, [](const auto& r) { return r.awaiting.has_value(); })) {
            fail("another home-server change is still running; try again when it ends");
            return true;
        }
        request_relay_admin({op->device_node_id, "home-peer-rename", op->label, key});
        return true;
    }
    if (const auto* op = std::get_if<O::RemoveHomePeer>(&operation.value)) {
        if (peer_of(op->device_node_id) == nullptr)
            return true;
        if (awaiting_relay_ || std::ranges::any_of(relay_queue_, [](const auto& r) { return r.awaiting.has_value(); })) {
            fail("another home-server change is still running; try again when it ends");
            return true;
        }
        // An operation skips the page's two-step confirmation. Clearing a half-made one keeps the
        // row from asking about a removal already requested.
        pending_removals_.erase(op->device_node_id);
        request_relay_admin({op->device_node_id, "home-peer-remove", std::nullopt, key});
        return true;
    }
    if (const auto* op = std::get_if<O::RevokeDevice>(&operation.value)) {
        // Devices are matched by the form key their revoke button carries, so the device text is
        // never decoded. For "ab" the key sought is "device_mesh.personal_device.revoke.ab.edit",
        // and `personal_device_key` must keep building that shape.
        const std::string wanted = fmt::format("device_mesh.personal_device.revoke.{}.edit", op->device);
        auto device = std::ranges::find_if(
            personal_devices_, [&](const auto& d) { return personal_device_key("revoke", d.device_public_key) == wanted; });
        if (device == personal_devices_.end()) {
            fail("no trusted device has that key");
            return true;
        }
        // The spelling must match exactly, case included: "Lost" is accepted and "lost" is
        // refused.
        if (op->reason != "Retired" && op->reason != "Lost" && op->reason != "Stolen" && op->reason != "Compromised") {
            fail("unsupported revocation reason");
            return true;
        }
        // A device that is already revoked is not turned away here; `poll_revocation` answers that
        // case as already done.
        if (device->this_device) {
            fail("use another trusted device to revoke the device you are using");
            return true;
        }
        // `start_revocation` dereferences `env_.folders` without testing it, so this check is its
        // precondition.
        if (revoke_job_ || !env_.folders) {
            fail(revoke_job_ ? "a revocation is already running; wait for it to end" : env_.folders.error().text);
            return true;
        }
        start_revocation(device->device_public_key, device->label, reason_of(op->reason));
        // `start_revocation` returns nothing: a job in place means it started, and otherwise it
        // has left its reason in `message_`.
        if (revoke_job_)
            awaiting_revoke_ = key;
        else
            fail(message_ ? message_->text() : std::string("the revocation could not start"));
        return true;
    }
    return false;
}

// Sends the whole of `relay_config_` as it stands now, not a single edit, which is how one run can
// carry several changes. Call it only when no setup is out, since the new command takes the place
// of `setup_command_`.
void MeshModel::start_setup(const FrameCells& cells)
{
    // Wrapped in a lambda so that `VESK_TRY` leaves only this block on an error, and missing
    // folders, JSON that cannot be built and a failed start share one failure path.
    auto started = [&]() -> vesk::Result<bounded_command::WatchedCommand> {
        if (!env_.folders)
            return vesk::fail(env_.folders.error().text);
        auto json = VESK_TRY(system_setup_json(env_.folders->identity_root, relay_config_));
        return spawn(setup_command(env_.paths, std::move(json)), setup_limit);
    }();
    if (!started) {
        say(widgets::Message::error("Could not start system setup: " + started.error().text));
        finish_apply(cells, Outcome::failure(status()));
        return;
    }
    setup_command_ = std::move(*started);
    say(widgets::Message::progress("Saving changes\u2026"));
}

void MeshModel::finish_apply(const FrameCells& cells, const Outcome& outcome)
{
    structure_dirty_ = true;
    // The waiting keys are taken out now, so operations that arrive while the reading below is out
    // begin a new list and are not given this outcome. The inner `cells` is the one passed when
    // the report runs, which may be later than this call.
    const auto report = [keys = std::exchange(awaiting_apply_, {}), outcome](MeshModel&, const FrameCells& cells) {
        for (const auto& key : keys)
            cells.report_outcome(key, outcome);
    };
    // A refused or failed apply changed nothing on the system: the page
    // shows what the system has, not the change that was asked for, before
    // the failure is told.
    if (!outcome.succeeded()) {
        look({.relay_config = true},
             [report](MeshModel& model, const FrameCells& cells, const JobScope&) { report(model, cells); });
        return;
    }
    report(*this, cells);
}

void MeshModel::poll_setup(const FrameCells& cells)
{
    if (!setup_command_)
        return;
    auto taken = JobAnswers::try_take(*setup_command_);
    if (!taken)
        return;
    auto polled = std::move(taken->value);
    // Cleared before the result is handled, because a set `setup_command_` means a save is
    // running: `change_relay_config` would queue behind it instead of starting one.
    setup_command_.reset();
    structure_dirty_ = true;
    if (!polled) {
        say(widgets::Message::error("Not saved: " + polled.error().text));
        // A failed run drops the follow-up as well. The edits waiting for it share this failure,
        // and the page returns to what the system holds.
        reapply_pending_ = false;
        finish_apply(cells, Outcome::failure(status()));
        return;
    }
    const auto& output = *polled;
    if (output.exit_status != 0) {
        say(widgets::Message::error(
            "Not saved: " + command_output_text(output.stderr_bytes, "administrator approval was not granted")));
        reapply_pending_ = false;
        finish_apply(cells, Outcome::failure(status()));
        return;
    }
    // A finished run is not answered while newer edits wait. If A started the run and B came
    // during it, the next run sends both, and both keys are answered when that one ends.
    if (std::exchange(reapply_pending_, false)) {
        start_setup(cells);
        return;
    }
    say(widgets::Message::success("Changes saved."));
    finish_apply(cells, taken->scope.done(std::string(saved_message)));
}

} // namespace settings::panes::device_mesh
