/*
 * Runs the device-mesh page: button presses and queued operations become configuration changes,
 * tool commands and file jobs, and their results are folded back into the state the page shows.
 * Each sync call first collects finished file jobs and tools, then takes at most one operation,
 * then reads the buttons and may start a health round. Commands are polled, and file work goes to
 * a worker whose finish step is handed the model. An operation is answered under its own key,
 * often several passes later. Operations and buttons wait until the first reading of the files is
 * in.
 */
#include "panes/devices_sync/mesh_model.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "actions/operation_encoding.hpp"
#include "base/overloaded.hpp"
#include "mesh/device_identity.hpp"
#include "areas/devices_sync/workspaces.hpp"
#include "panes/shared/form_fields.hpp"
#include "panes/shared/job_answer.hpp"
#include "runtime/identity.hpp"
#include "settings_store/roaming_provenance.hpp"
#include "settings_store/settings_store.hpp"

namespace settings::panes::device_mesh {

namespace {

using vesk::Overloaded;

using vesk_relay::DeviceRole;
using vesk_relay::ReplicationPolicy;

// The pause between the end of one health round and the earliest start of the next. Passing it
// starts nothing by itself: health() looks at the deadline only when sync runs.
constexpr auto refresh_period = std::chrono::seconds(2);
// Stands in relay_admin_peer_ during a retry of removals, which belongs to no one peer.
// relay_admin_retry_ is set with it, and poll_relay_admin tests that flag before it writes a
// status or a last-seen time.
constexpr std::string_view pending_marker = "__pending__";
// Requests waiting for the relay-administration tool; more are refused.
constexpr std::size_t relay_queue_limit = 8;
constexpr std::string_view unreadable_answer = "the home server tool gave an answer that could not be read";

// Two lower-case digits a byte with the leading zero kept, so a byte of 10 becomes 0a. The revoke
// operation's device text is compared with this form and has to be lower case to match.
std::string hex_of(const vesk_user_identity::PublicKey& key)
{
    std::string out;
    for (auto byte : key)
        out += fmt::format("{:02x}", byte);
    return out;
}

std::optional<DeviceRole> role_of_label(std::string_view text)
{
    if (text == "Personal device")
        return DeviceRole::Interactive;
    if (text == "Always-on server")
        return DeviceRole::AlwaysOn;
    if (text == "Available while active")
        return DeviceRole::Hybrid;
    return std::nullopt;
}

std::optional<ReplicationPolicy> policy_of_label(std::string_view text)
{
    if (text == "On demand")
        return ReplicationPolicy::OnDemand;
    if (text == "Workspace state")
        return ReplicationPolicy::WorkspaceOnly;
    if (text == "Full workspace copy")
        return ReplicationPolicy::Full;
    return std::nullopt;
}

std::uint64_t unix_seconds()
{
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    // A clock set before the epoch gives 0; the cast alone would turn a negative count into a huge
    // number.
    return secs.count() < 0 ? 0 : static_cast<std::uint64_t>(secs.count());
}

// The form's path relies on the fallback: a reason field that is absent or holds another word
// revokes the device as Retired.
vesk_user_identity::RevocationReason reason_of(const std::optional<std::string>& text)
{
    using R = vesk_user_identity::RevocationReason;
    if (text == "Lost")
        return R::Lost;
    if (text == "Stolen")
        return R::Stolen;
    if (text == "Compromised")
        return R::Compromised;
    return R::Retired;
}

// The key that an operation's outcome is reported under. It is made once in apply and then carried
// along, since the answer may come in a later pass.
std::string operation_key_of(const actions::DeviceMeshOperation& operation)
{
    return actions::operation_key(actions::device_mesh_operation_id, operation);
}

// Stores `value` in `field`; answers whether that changed what is shown.
template <typename T>
bool take(T& field, T value)
{
    // An equal value is not stored again, so a reading that brought nothing new does not mark the
    // structure dirty.
    if (field == value)
        return false;
    field = std::move(value);
    return true;
}

} // namespace

// With the action "revoke" this begins device_mesh.personal_device.revoke. and ends in .edit, with
// the key's hex between. apply_tool_operation builds the same text from an operation to find its
// device, so the two formats must change together.
std::string personal_device_key(std::string_view action, const vesk_user_identity::PublicKey& key)
{
    return fmt::format("device_mesh.personal_device.{}.{}.edit", action, hex_of(key));
}

// The node id goes in unchanged. seed_form writes under these keys and home_peer_rows reads them
// back.
std::string home_peer_key(std::string_view action, std::string_view node_id)
{
    return fmt::format("device_mesh.home_peer.{}.{}.edit", action, node_id);
}

MeshModel::MeshModel(MeshEnvironment environment) : env_(std::move(environment))
{
    // The model is still usable without the folders: the reason is kept as the device list's
    // error, and the steps that need the identity root test env_.folders again.
    if (!env_.folders)
        device_list_error_ = env_.folders.error().text;
    // The health is refreshed as soon as the first reading is in.
    refresh_deadline_ = Clock::now();
    // Posts the first reading. Its answer is taken by a later sync, through files_.finish.
    look(MeshLook::everything());
}

// Queued writes still run when the page goes; their answers are dropped.
MeshModel::~MeshModel() = default;

// Commands and revocations started from now on are given this callback; one that is already
// running was started with the earlier one.
void MeshModel::set_wake(std::function<void()> wake)
{
    wake_ = std::move(wake);
    // Passed on from wake_, because the parameter has been moved from by now.
    files_.set_wake(wake_);
}

// Starts a tool with the default output cap, the caller's time limit and wake_, so that its end
// can bring about another sync. It only returns the command: the caller must keep it in one of the
// slots that the poll functions look at.
vesk::Result<bounded_command::WatchedCommand> MeshModel::spawn(const bounded_command::PreparedCommand& command,
                                                              std::chrono::seconds limit) const
{
    return bounded_command::WatchedCommand::start(command, std::nullopt, bounded_command::default_output_cap,
                                                  std::chrono::duration_cast<std::chrono::milliseconds>(limit), wake_);
}

// True while a tool, a revocation, a reading or another file job is out. Requests in relay_queue_
// are not counted by themselves.
bool MeshModel::busy() const
{
    return setup_command_ || enrol_command_ || relay_admin_command_ || revoke_job_ || look_out_ || files_.busy();
}

void MeshModel::sync(collab_doc::Document& form, const FrameCells& cells,
                     const std::optional<DeviceMeshCommandCell>& command_cell)
{
    // Set before anything else, since answer() and run_relay_admin() report through this pointer
    // and may be reached from the finish steps on the next line.
    cells_ = &cells;
    // File answers come before the polls: a finish step may deliver the first reading, start the
    // setup tool or let the next relay request run, and the rest of the pass then works on that
    // state.
    files_.finish(*this, cells);
    poll_setup(cells);
    poll_enrolment();
    poll_relay_admin();
    poll_revocation();
    // Operations wait for the files' first reading: they are decided on
    // what the page shows.
    if (command_cell && first_reading_in_) {
        // Before the first reading the cell is not touched at all, so an operation that arrives
        // early stays there for a later pass.
        if (auto operation = command_cell->get()) {
            (void)command_cell->publish(std::nullopt);
            // The cell was emptied first, so the next pass does not take the same operation again.
            apply(*operation, cells);
        }
    }
    // The flag is cleared only once the first reading is in, as the && stops before the exchange
    // until then. Seeding is thus put off until the peers and devices are known, not lost.
    if (first_reading_in_ && std::exchange(seed_form_, false))
        seed_form(form);
    if (!first_reading_in_)
        return;
    // Buttons are read after the seeding, which sets their flags to false. Health comes last, so a
    // home-server request made in this pass reaches the relay tool before a status check from a
    // round started here.
    pairing_buttons(form);
    revocation_rows(form);
    home_peer_rows(form);
    health(Clock::now());
}

// ---- files ------------------------------------------------------------------

void MeshModel::look(MeshLook what, AfterLook then)
{
    // While one reading is out, further wishes are merged and their steps queued in order. Two
    // looks, one for home peers and one for health, asked during a running reading give one more
    // reading of both, and then both steps run. A step therefore never runs on a reading that
    // began before it was asked for.
    look_waiting_ |= what;
    if (then)
        after_look_waiting_.push_back(std::move(then));
    if (!look_out_)
        post_look(cells_);
}

// Asks for the continuity section with no step afterwards. take_reading passes over the answer
// while a save from this page is still out.
void MeshModel::follow_stored_continuity()
{
    MeshLook what;
    what.continuity = true;
    look(what, {});
}

// The job works on copies of the environment, the shown configuration and the last provenance
// time, so it touches nothing of the model. The model changes only in the finish step that the job
// returns.
void MeshModel::post_look(const FrameCells*)
{
    // Both waiting lists are emptied before the job is posted, so that wishes arriving while it is
    // out collect afresh for the next one.
    const MeshLook what = std::exchange(look_waiting_, MeshLook{});
    auto then = std::exchange(after_look_waiting_, {});
    look_out_ = true;
    files_.post([env = env_, what, shown = relay_config_, seen = provenance_mtime_,
                 then = std::move(then)](const JobScope& read) mutable -> FilesWorker::Finish {
        auto reading = read_mesh(env, what, shown, seen);
        return [read, reading = std::move(reading), what, then = std::move(then)](MeshModel& model,
                                                                                  const FrameCells& cells) mutable {
            // Cleared before the steps run, so a look() made by one of them is posted at once
            // instead of waiting for another reading.
            model.look_out_ = false;
            model.take_reading(std::move(reading), what, cells);
            // The steps come after take_reading and in the order they were asked for. They see the
            // new state, and the read scope lets them answer an operation on the strength of this
            // reading.
            for (auto& step : then)
                step(model, cells, read);
            // Wishes that gathered while this reading was out go off now; otherwise they would sit
            // there until somebody called look() again.
            if (model.look_waiting_.any() || !model.after_look_waiting_.empty())
                model.post_look(&cells);
        };
    });
}

void MeshModel::take_reading(MeshReading reading, const MeshLook&, const FrameCells&)
{
    // A part of the reading that is empty leaves the shown value alone. The first reading marks
    // the structure dirty whatever it holds, even if each value equals the one already there.
    const bool first = !std::exchange(first_reading_in_, true);
    bool changed = first;
    if (reading.relay_config) {
        // Two layers: the outer optional says whether the configuration was part of this reading,
        // the inner result whether reading it worked. A good reading also clears an earlier error.
        relay_config_error_ = *reading.relay_config
                                  ? std::nullopt
                                  : std::optional<std::string>(reading.relay_config->error().text);
        if (*reading.relay_config) {
            changed |= take(relay_config_, std::move(**reading.relay_config));
        } else {
            // The defaults are only for show. With relay_config_error_ set, change_relay_config
            // refuses to build on them unless a setup run is already under way.
            changed |= take(relay_config_, vesk_relay::RelayConfig::defaults());
            if (first)
                config_unreadable_ = "Configuration could not be read: " + reading.relay_config->error().text;
        }
        // A later reading of the configuration makes a health round due at once. For the first one
        // the constructor has already set the deadline to now.
        if (!first)
            refresh_deadline_ = Clock::now();
    }
    if (reading.workspaces)
        changed |= take(workspaces_, std::move(*reading.workspaces));
    if (reading.home_peers)
        changed |= take(home_peers_, std::move(*reading.home_peers));
    if (reading.personal_devices) {
        auto& devices = *reading.personal_devices;
        if (devices) {
            changed |= take(personal_devices_, std::move(devices->devices));
            changed |= take(device_list_error_, std::optional<std::string>());
        } else if (!devices.error().is_not_found() || !first) {
            // Only a list that is not found on the first reading passes in silence. One that
            // disappears later, or fails in another way, is reported, and the devices read before
            // stay in the list.
            changed |= take(device_list_error_, std::optional<std::string>(devices.error().text));
        }
    }
    // Replaced without counting as a change. poll_relay_admin uses these times when it words the
    // status of a peer that did not answer.
    if (reading.peer_health)
        peer_last_seen_ = std::move(*reading.peer_health);
    // Skipped while a continuity save is out: the reading may be older than the press, and the
    // switch would jump back. The last save to finish puts the stored section on the page itself.
    if (reading.continuity && continuity_changes_out_ == 0) {
        if (*reading.continuity) {
            changed |= take(continuity_, std::move(**reading.continuity));
        } else {
            // Never shown as chosen: off is what the switches show, and the
            // stored choices are left as they are.
            continuity_unreadable_ = "Your saved Continuity choices could not be read: " +
                                     reading.continuity->error().text + ". They are shown as off and left as they are.";
            changed = true;
        }
    }
    if (reading.relay_health) {
        changed |= take(relay_health_, *reading.relay_health);
        // Makes the next health round retry the waiting removals instead of asking a server for
        // its status.
        removals_pending_ = reading.pending_removals;
    }
    if (reading.provenance) {
        provenance_ = std::move(reading.provenance->provenance);
        provenance_error_ = std::move(reading.provenance->error);
        // Given to the next read_mesh as the modification time already seen.
        provenance_mtime_ = reading.provenance->modified;
        // Nothing is compared here: a provenance part that is present at all counts as a change.
        changed = true;
    }
    if (changed)
        structure_dirty_ = true;
}

void MeshModel::record_peer_seen(const std::string& peer, std::uint64_t seen)
{
    if (!env_.folders)
        return;
    // The job gets its own copies of the folders, the peer and the time, because queued writes
    // still run when the model is gone.
    files_.post([folders = *env_.folders, peer, seen]() -> FilesWorker::Finish {
        // The record is a courtesy to the next opening: a change that fails
        // leaves the page as it is.
        (void)::device_mesh::record_home_peer_seen(folders.identity_root, peer, seen, folders.system_root);
        // An empty finish step: there is nothing to bring back to the model.
        return {};
    });
}

// ---- operations -------------------------------------------------------

vesk::Status MeshModel::change(const actions::DeviceMeshOperation& operation)
{
    // Edits the page's copy only; sending it to the system is left to change_relay_config. Each
    // handler refuses before its first edit, so a failed change leaves the configuration as it
    // was.
    auto& config = relay_config_;
    return std::visit(
        Overloaded{
            [&](const actions::DeviceMeshOperation::SetRole& op) -> vesk::Status {
                auto role = role_of_label(op.role);
                if (!role)
                    return vesk::fail("unsupported device role");
                // Choosing the role already in force must not reach the code below. An always-on
                // server whose policy was later set to On demand would otherwise be put back to
                // full copies.
                if (*role == config.role)
                    return {};
                if ((config.role == DeviceRole::Interactive) != (*role == DeviceRole::Interactive))
                    structure_dirty_ = true;
                config.role = *role;
                // AlwaysOn and Hybrid both count as serving: they turn on reachability, the
                // inbound relay and the availability of each binding, and Interactive turns all
                // three off.
                bool serving = *role != DeviceRole::Interactive;
                config.always_reachable = serving;
                config.inbound_relay = serving;
                for (auto& binding : config.bindings)
                    binding.available = serving;
                if (*role == DeviceRole::AlwaysOn) {
                    // With nothing bound yet, each workspace known to the page is bound with a
                    // full copy. With even one binding present none is added, and the loop below
                    // only sets the policy of those there are.
                    if (config.bindings.empty())
                        for (const auto& workspace : workspaces_)
                            config.bindings.push_back({ReplicationPolicy::Full, {}, workspace.id, true});
                    config.full_content_replication = true;
                    for (auto& binding : config.bindings)
                        binding.policy = ReplicationPolicy::Full;
                } else {
                    // Only the device-wide flag goes; the bindings keep the policies they have.
                    config.full_content_replication = false;
                }
                refresh_deadline_ = Clock::now();
                return {};
            },
            [&](const actions::DeviceMeshOperation::SetReplication& op) -> vesk::Status {
                auto policy = policy_of_label(op.replication);
                if (!policy)
                    return vesk::fail("unsupported replication policy");
                for (auto& binding : config.bindings)
                    binding.policy = *policy;
                // The flag follows the chosen policy even when there are no bindings to carry it.
                config.full_content_replication = *policy == ReplicationPolicy::Full;
                return {};
            },
            [&](const actions::DeviceMeshOperation::SetService& op) -> vesk::Status {
                const std::string& service = op.service;
                // The first four names edit the relay configuration. The continuity names are
                // merely checked here, since apply hands them to save_continuity, which writes
                // another document.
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
                // The workspace has to be known for switching off as well as on. This handler is
                // picked over the generic one above it, because an exact non-template match wins
                // whatever the order.
                bool known = std::ranges::any_of(workspaces_, [&](const auto& w) { return w.id == op.id; });
                if (!known)
                    return vesk::fail("workspace is no longer available on this device");
                // Switching on a workspace that is already bound falls through both branches; the
                // unchanged configuration is then recognised by the caller. A new binding starts
                // as On demand and is available at once if the role serves others.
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

// Sends an operation one of three ways: pairing, home-server and revocation operations to their
// own jobs, continuity choices to the settings file, and the rest into the relay configuration
// through the setup tool.
void MeshModel::apply(const actions::DeviceMeshOperation& operation, const FrameCells& cells)
{
    const std::string key = operation_key_of(operation);
    cells_ = &cells;
    if (apply_tool_operation(operation, key, cells))
        return;

    // Continuity choices are this user's own preference document: they are
    // saved beside the page, and a failed save is the operation's failure.
    if (const auto* service = std::get_if<actions::DeviceMeshOperation::SetService>(&operation.value);
        service && service->service.starts_with("continuity.")) {
        // For these names change() does no more than check the capability, so relay_config_ stays
        // untouched and no administrator is asked.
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
        change_relay_config(operation, key, cells, std::nullopt);
        return;
    }
    // The operation and its key are copied into the step, which runs in a later pass when the
    // reading is in. Nothing is edited before then, so the reading cannot wipe out this change.
    look({.relay_config = true}, [operation, key](MeshModel& model, const FrameCells& cells, const JobScope& read) {
        model.change_relay_config(operation, key, cells, read);
    });
}

// `read` is the scope of the fresh reading the change is decided on, or nullopt when the change
// joins a save under way. The key is answered at once for a refusal or for something already so;
// otherwise it waits for the setup run that carries the change.
void MeshModel::change_relay_config(const actions::DeviceMeshOperation& operation, const std::string& key,
                                    const FrameCells& cells, const std::optional<JobScope>& read)
{
    // After a failed read relay_config_ holds defaults, and saving those would replace the
    // settings the system really has.
    if (relay_config_error_ && !setup_command_) {
        cells.report_outcome(key, Outcome::failure("Configuration could not be read: " + *relay_config_error_ +
                                                   "; nothing was changed."));
        return;
    }
    // change() also succeeds when it alters nothing, so only a comparison with this copy shows
    // whether there is something to save.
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
    // The key joins those already waiting; finish_apply answers them together.
    awaiting_apply_.push_back(key);
    // The running tool was given its document at the start and cannot take up this change. The
    // flag makes poll_setup run it once more with the newest configuration: three changes during
    // one run lead to one further run, not three. The test is needed after a reading too, as an
    // earlier step of the same reading may have just started the tool.
    if (setup_command_) {
        reapply_pending_ = true;
        say(widgets::Message::progress("Saving latest changes\u2026"));
        return;
    }
    start_setup(cells);
}

void MeshModel::save_continuity(const actions::DeviceMeshOperation::SetService& service, const std::string& key)
{
    // Left empty for "continuity.enabled", the main switch; the code below takes an empty
    // capability to mean just that.
    std::optional<ContinuityCapability> capability;
    // Cuts off "continuity.", which is 11 characters long, and leaves the capability's name.
    if (service.service != "continuity.enabled")
        capability = capability_named(std::string_view(service.service).substr(11));
    const bool enabled = service.enabled;
    // One edit serves both the page's copy and the stored section, so the two cannot drift apart.
    // It captures values only and can go along with the job.
    const auto choose = [capability, enabled](ContinuityPrivacy& record) {
        if (capability)
            record.set(*capability, enabled);
        else
            record.enabled = enabled;
    };
    // The switch shows what was asked while the change is on its way.
    choose(continuity_);
    // Counts the saves under way. Above zero, readings leave the switches alone; each finish step
    // takes one off again, whether its save worked or not.
    ++continuity_changes_out_;
    structure_dirty_ = true;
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
        // Read only after a failed save, and still within the job, so that the finish step can set
        // the switches back without reading the file itself.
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
            // After two quick presses the first answer may hold a section without the second
            // choice, and showing it would flip that switch back for a moment. Only the answer
            // that brings the count to zero is shown.
            if (model.continuity_changes_out_ == 0)
                model.continuity_ = *stored;
            model.continuity_message_.reset();
            model.continuity_unreadable_.reset();
            cells.report_outcome(key, job.done(std::string(saved_message)));
        };
    });
}

// Takes the key out before reporting, so one operation is answered at most once. After a press in
// the form there is no key and nothing is reported.
void MeshModel::answer(std::optional<std::string>& awaiting, const Outcome& outcome)
{
    if (auto key = std::exchange(awaiting, std::nullopt); key && cells_ != nullptr)
        cells_->report_outcome(*key, outcome);
}

// Returns true when the operation was of one of these kinds, even if it was refused, and false
// when apply must go on with it. Refusals by the checks here are reported at once; a started
// command leaves its key waiting for the matching poll function.
bool MeshModel::apply_tool_operation(const actions::DeviceMeshOperation& operation, const std::string& key,
                                     const FrameCells& cells)
{
    using O = actions::DeviceMeshOperation;
    auto fail = [&](std::string text) { cells.report_outcome(key, Outcome::failure(std::move(text))); };
    // Reports the failure itself when the id is unknown, so a caller that gets a null pointer has
    // only to return.
    auto peer_of = [&](const std::string& id) -> const HomePeer* {
        const HomePeer* peer = find_peer(id);
        if (peer == nullptr)
            fail("no home server with that node id is registered on this device");
        return peer;
    };
    if (std::holds_alternative<O::PairHomeServer>(operation.value) ||
        std::holds_alternative<O::PairPersonalDevice>(operation.value)) {
        if (enrol_command_) {
            fail("pairing is already running; wait for it to end");
            return true;
        }
        auto kind = std::holds_alternative<O::PairHomeServer>(operation.value) ? PairingKind::HomeServer
                                                                              : PairingKind::PersonalDevice;
        start_pairing(kind);
        // start_pairing returns nothing. An empty slot afterwards means that it could not start,
        // and the text it left as the status becomes the reason.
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
        // At most one operation may wait on the relay tool, whether its command is running or
        // still queued. Presses in the form and status checks carry no key and do not count;
        // behind those the operation simply queues.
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
        // The operation needs no second press, so a confirmation left open in the form for this
        // server is dropped.
        pending_removals_.erase(op->device_node_id);
        request_relay_admin({op->device_node_id, "home-peer-remove", std::nullopt, key});
        return true;
    }
    if (const auto* op = std::get_if<O::RevokeDevice>(&operation.value)) {
        // The operation names the device by the hex text of its key. Comparing whole form keys
        // avoids having to parse that text back into bytes.
        const std::string wanted = fmt::format("device_mesh.personal_device.revoke.{}.edit", op->device);
        auto device = std::ranges::find_if(
            personal_devices_, [&](const auto& d) { return personal_device_key("revoke", d.device_public_key) == wanted; });
        if (device == personal_devices_.end()) {
            fail("no trusted device has that key");
            return true;
        }
        // Tested word by word, because reason_of would take an unknown word as Retired and the
        // device would be revoked for a reason nobody gave.
        if (op->reason != "Retired" && op->reason != "Lost" && op->reason != "Stolen" && op->reason != "Compromised") {
            fail("unsupported revocation reason");
            return true;
        }
        if (device->this_device) {
            fail("use another trusted device to revoke the device you are using");
            return true;
        }
        // Both must be tested before start_revocation, which reads env_.folders without looking
        // and fills revoke_job_.
        if (revoke_job_ || !env_.folders) {
            fail(revoke_job_ ? "a revocation is already running; wait for it to end" : env_.folders.error().text);
            return true;
        }
        start_revocation(device->device_public_key, device->label, reason_of(op->reason));
        // As with pairing, the slot tells whether the job started; if not, the reason is in
        // message_.
        if (revoke_job_)
            awaiting_revoke_ = key;
        else
            fail(message_ ? message_->text() : std::string("the revocation could not start"));
        return true;
    }
    return false;
}

// Sends the whole configuration rather than the last change, so one run carries whatever has
// gathered in relay_config_. The setup slot must be empty when this is called.
void MeshModel::start_setup(const FrameCells& cells)
{
    // The inner function gives absent folders, a document that cannot be made and a tool that does
    // not start one common result, and so one way to fail.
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
    // The keys are taken out now, before the reading that may follow. A change made in the
    // meantime collects its own keys and is not answered with this outcome.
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
    // No value means the tool is still running; a later pass asks again.
    auto taken = JobAnswers::try_take(*setup_command_);
    if (!taken)
        return;
    auto polled = std::move(taken->value);
    // Emptied before the result is looked at, since start_setup may fill the slot again below and
    // a change handled later in this pass tests it.
    setup_command_.reset();
    structure_dirty_ = true;
    if (!polled) {
        say(widgets::Message::error("Not saved: " + polled.error().text));
        // The second run is given up with the first: finish_apply answers the waiting keys and
        // reads back what the system holds, so there is nothing left to send.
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
    // The keys stay in awaiting_apply_ through the second run. A change is told as saved only when
    // the run with the newest configuration has ended well.
    if (std::exchange(reapply_pending_, false)) {
        start_setup(cells);
        return;
    }
    say(widgets::Message::success("Changes saved."));
    finish_apply(cells, taken->scope.done(std::string(saved_message)));
}

// ---- pairing --------------------------------------------------------------

std::vector<std::uint64_t> MeshModel::pairing_workspace_ids() const
{
    // The bound workspaces, or the known ones when none is bound. With 3 and 7 bound the result is
    // 3 and 7; with nothing bound and 3, 7 and 9 known it is those three.
    std::vector<std::uint64_t> ids;
    for (const auto& binding : relay_config_.bindings)
        ids.push_back(binding.workspace_id);
    if (ids.empty())
        for (const auto& workspace : workspaces_)
            ids.push_back(workspace.id);
    return ids;
}

// One button works in two steps. The first press looks for a device, poll_enrolment keeps the
// candidate it found, and the next press of the same kind asks for its approval. When either step
// cannot start, the reason becomes the message and enrol_command_ stays empty.
void MeshModel::start_pairing(PairingKind kind)
{
    if (enrol_command_)
        return;
    structure_dirty_ = true;
    // A candidate belongs to the kind it was found for. Pressing Add device after a home server
    // was found drops that server and starts a new search.
    if (pair_candidate_ && pairing_kind_ != kind)
        pair_candidate_.reset();
    if (pair_candidate_) {
        if (!env_.folders) {
            say(widgets::Message::error("Could not start pairing: " + env_.folders.error().text));
            return;
        }
        std::optional<std::filesystem::path> identity_dir;
        if (kind == PairingKind::PersonalDevice) {
            auto dir = runtime_identity::unix::identity_dir_from_env();
            if (!dir) {
                say(widgets::Message::error("Could not find your identity: " + dir.error().text));
                return;
            }
            identity_dir = *dir;
        }
        auto command = approval_command(env_.paths, kind, env_.folders->identity_root, identity_dir, *pair_candidate_,
                                        kind == PairingKind::HomeServer ? pairing_workspace_ids()
                                                                        : std::vector<std::uint64_t>{});
        // A refused command line is turned into the same kind of result as a failed start, so one
        // test below covers both.
        auto started = command ? spawn(*command, approval_limit)
                               : vesk::Result<bounded_command::WatchedCommand>(vesk::fail(command.error().text));
        if (!started) {
            say(widgets::Message::error("Could not start pairing: " + started.error().text));
            return;
        }
        enrol_command_ = std::move(*started);
        // Must match the command in the slot: poll_enrolment goes by this flag to tell the end of
        // a search from the end of an approval.
        discovering_ = false;
        say(widgets::Message::progress(fmt::format("Approving {} with code {}\u2026", pair_candidate_->label,
                                                   pair_candidate_->verification_code)));
        return;
    }
    // Setting it here is enough, because an approval is reached only with the kind its candidate
    // was found under. poll_enrolment chooses its wording by it.
    pairing_kind_ = kind;
    auto started = spawn(discovery_command(env_.paths, kind), discovery_limit);
    if (!started) {
        say(widgets::Message::error("Could not start nearby discovery: " + started.error().text));
        return;
    }
    enrol_command_ = std::move(*started);
    discovering_ = true;
    say(widgets::Message::progress(kind == PairingKind::HomeServer ? "Looking for your new home server\u2026"
                                                                    : "Looking for your new device\u2026"));
}

void MeshModel::poll_enrolment()
{
    if (!enrol_command_)
        return;
    auto taken = JobAnswers::try_take(*enrol_command_);
    if (!taken)
        return;
    auto polled = std::move(taken->value);
    enrol_command_.reset();
    structure_dirty_ = true;
    // Read and cleared together, so the flag does not outlast the command it describes.
    bool discovery = std::exchange(discovering_, false);
    // The button that pairs again, by the name it shows.
    const std::string retry = pairing_kind_ == PairingKind::HomeServer ? ". Choose Pair home server to try again."
                                                                       : ". Choose Add device to try again.";
    if (!polled) {
        say(widgets::Message::error("Pairing stopped: " + polled.error().text + retry));
        answer(awaiting_enrol_, Outcome::failure(status()));
        return;
    }
    const auto& output = *polled;
    // The candidate is kept, so after a failed approval the next press asks for approval again
    // instead of searching anew.
    if (output.exit_status != 0) {
        say(widgets::Message::error(
            "Device was not paired: " +
            command_output_text(output.stderr_bytes, "the pairing window closed or was cancelled") + retry));
        answer(awaiting_enrol_, Outcome::failure(status()));
        return;
    }
    if (discovery) {
        auto candidate = ::device_mesh::parse_pair_candidate(output.stdout_bytes);
        // The ids go on the approval's command line: only endpoint ids.
        if (!candidate || !check_candidate(*candidate)) {
            pair_candidate_.reset();
            say(widgets::Message::error("Nearby discovery returned an invalid identity"));
            answer(awaiting_enrol_, Outcome::failure(status()));
            return;
        }
        pair_candidate_ = std::move(*candidate);
        say(widgets::Message::progress(fmt::format("Found {}. Confirm code {} on both devices, then approve.",
                                                   pair_candidate_->label, pair_candidate_->verification_code)));
        // A pairing operation is answered as done when the search has found a device. The approval
        // takes a further operation or press.
        answer(awaiting_enrol_, taken->scope.done(status()));
        return;
    }
    // The list shows the new server or device before the pairing is said to
    // be done.
    const bool device = pairing_kind_ == PairingKind::PersonalDevice;
    // The look below reads the health files itself, so the next round can wait a full period.
    refresh_deadline_ = Clock::now() + refresh_period;
    // Forgotten once paired; otherwise the next press would ask to approve the same device again.
    pair_candidate_.reset();
    // The waiting key moves into the step, which leaves awaiting_enrol_ free for a pairing begun
    // before this reading is in. The list of personal devices is read again only if one was added.
    look({.home_peers = true, .personal_devices = device, .health = true},
         [device, awaiting = std::exchange(awaiting_enrol_, std::nullopt)](MeshModel& model, const FrameCells&,
                                                                           const JobScope& read) mutable {
             model.say(widgets::Message::success(device ? "Personal device added." : "Home server paired."));
             model.answer(awaiting, read.done(model.status()));
         });
}

// ---- home peers -----------------------------------------------------------

const HomePeer* MeshModel::find_peer(const std::string& node_id) const
{
    // The pointer leads into home_peers_ and holds only until a reading replaces that list, so it
    // must not be kept across passes.
    auto found = std::ranges::find(home_peers_, node_id, &HomePeer::device_node_id);
    return found == home_peers_.end() ? nullptr : &*found;
}

void MeshModel::request_relay_admin(RelayRequest request)
{
    // run_relay_admin returns true on each of its paths, failures included, so with a free slot
    // the request ends here and the code below is for a busy one.
    if (!relay_slot_busy() && run_relay_admin(request))
        return;
    if (relay_slot_busy()) {
        // The slot is busy: the request waits its turn rather than being lost.
        if (std::ranges::find(relay_queue_, request) != relay_queue_.end())
            return;
        if (relay_queue_.size() >= relay_queue_limit) {
            peer_status_[request.node_id] = "Offline \u00b7 too many requests are waiting; try again shortly";
            structure_dirty_ = true;
            return;
        }
        relay_queue_.push_back(std::move(request));
        // The request has just been moved from, so the id is read from the queued copy.
        peer_status_[relay_queue_.back().node_id] = "Connecting\u2026";
        structure_dirty_ = true;
    }
}

// Starts the tool for one request and fills the slot. True means the request is dealt with, not
// that it worked: a failure goes into the peer's status and to the waiting key, if there is one.
bool MeshModel::run_relay_admin(const RelayRequest& request)
{
    const HomePeer* peer = find_peer(request.node_id);
    if (peer == nullptr) {
        // Gone meanwhile: nothing left to do, and nothing left connecting.
        if (auto shown = peer_status_.find(request.node_id);
            shown != peer_status_.end() && shown->second == "Connecting\u2026")
            peer_status_.erase(shown);
        if (auto key = request.awaiting; key && cells_ != nullptr)
            cells_->report_outcome(*key, Outcome::failure("no home server with that node id is registered on this device"));
        return true;
    }
    structure_dirty_ = true;
    auto command = [&]() -> vesk::Result<bounded_command::WatchedCommand> {
        if (!env_.folders)
            return vesk::fail(env_.folders.error().text);
        auto prepared = VESK_TRY(relay_admin_command(env_.paths, request.verb, env_.folders->identity_root, *peer,
                                                     request.label));
        return spawn(prepared, relay_admin_limit);
    }();
    if (!command) {
        peer_status_[request.node_id] = "Offline \u00b7 " + command.error().text;
        if (auto key = request.awaiting; key && cells_ != nullptr)
            cells_->report_outcome(*key, Outcome::failure(command.error().text));
        return true;
    }
    relay_admin_command_ = std::move(*command);
    // These notes belong to the command in the slot, and poll_relay_admin takes them back when it
    // ends. relay_admin_for_health_ is left alone here: health_round sets it after this call.
    awaiting_relay_ = request.awaiting;
    relay_admin_peer_ = request.node_id;
    relay_admin_retry_ = false;
    peer_status_[request.node_id] = "Connecting\u2026";
    return true;
}

void MeshModel::poll_relay_admin()
{
    // A finished run is handled in order: its notes are taken out of the slot, its result becomes
    // a status and an outcome, and the list of home servers is read again. Only the step after
    // that reading answers the request and lets the next one run.
    if (!relay_admin_command_)
        return;
    auto taken = JobAnswers::try_take(*relay_admin_command_);
    if (!taken)
        return;
    auto polled = std::move(taken->value);
    relay_admin_command_.reset();
    structure_dirty_ = true;
    std::string peer = relay_admin_peer_.value_or("");
    // Cleared along with the two flags below, before the queue can start another command that sets
    // them anew.
    relay_admin_peer_.reset();
    const bool retry = std::exchange(relay_admin_retry_, false);
    const bool for_health = std::exchange(relay_admin_for_health_, false);
    // A peer shown as offline keeps its last-seen time when it has one.
    auto offline = [&](const std::string& reason) {
        // With a last-seen time known, the status shows only how long ago that was. The reason
        // then reaches just the waiting operation, through the outcome.
        auto seen = peer_last_seen_.find(peer);
        if (seen == peer_last_seen_.end())
            return "Offline \u00b7 " + reason;
        return last_seen_label(seen->second, unix_millis(std::chrono::system_clock::now()));
    };
    std::optional<Outcome> outcome;
    if (!polled) {
        if (!retry)
            peer_status_[peer] = "Offline \u00b7 " + polled.error().text;
        outcome = Outcome::failure(polled.error().text);
    } else if (polled->exit_status != 0) {
        outcome = Outcome::failure(command_output_text(polled->stderr_bytes, "the home server is not reachable"));
        if (!retry)
            peer_status_[peer] = offline(command_output_text(polled->stderr_bytes, "not reachable"));
    } else if (auto status = peer_status_from_output(polled->stdout_bytes)) {
        // The retry of removals is for no one peer: it leaves no status and
        // no last-seen time, and never a marker in the health file.
        outcome = taken->scope.done(*status == "Removed" ? "Home server removed." : "Home server renamed.");
        if (!retry) {
            peer_status_[peer] = *status;
            const auto seen = unix_millis(std::chrono::system_clock::now());
            // Kept here for the next offline label, and written to the file below for the next
            // time the page opens.
            peer_last_seen_[peer] = seen;
            record_peer_seen(peer, seen);
        }
    } else {
        // Ended without a readable answer: the peer must not stay
        // "Connecting…", and the request it answered fails.
        outcome = Outcome::failure(std::string(unreadable_answer));
        if (!retry)
            peer_status_[peer] = offline(std::string(unreadable_answer));
    }
    // Whatever the tool did or refused, the list shows the registrations
    // as they are now (a peer removed meanwhile disappears) before the
    // request is answered and the next one runs.
    relay_settling_ = true;
    // relay_settling_ spans the time from the tool's end to this step. The key and the outcome
    // travel with the step, so the notes of a later command cannot mix with them.
    look({.home_peers = true}, [awaiting = std::exchange(awaiting_relay_, std::nullopt), outcome = std::move(*outcome),
                                for_health, retry](MeshModel& model, const FrameCells&, const JobScope&) mutable {
        model.relay_settling_ = false;
        // A retry of removals asked no server how it is, so it does not count as a check.
        if (for_health)
            model.end_health_round(!retry);
        // Status checks, removal retries and presses in the form carry no key, so for them the
        // outcome's wording goes nowhere.
        model.answer(awaiting, outcome);
        // A request whose server is gone or whose tool does not start leaves the slot free, so the
        // loop goes on to the next one. It stops when a command runs or the queue is empty, and no
        // request is left behind a failed one.
        while (!model.relay_queue_.empty() && !model.relay_slot_busy()) {
            auto next = std::move(model.relay_queue_.front());
            model.relay_queue_.pop_front();
            model.run_relay_admin(next);
        }
    });
}

void MeshModel::home_peer_rows(collab_doc::Document& form)
{
    // The rows are walked on a copy, so the ids and labels used below do not depend on home_peers_
    // staying as it is while requests are made.
    const auto peers = home_peers_;
    for (const auto& peer : peers) {
        const std::string& id = peer.device_node_id;
        if (fields::take_flag(form, home_peer_key("rename", id))) {
            // A request from the form carries no key; how it went is seen in the server's status.
            auto name = fields::read_text(form, home_peer_key("name", id));
            if (name && vesk_relay::home_peer::valid_home_peer_label(*name))
                request_relay_admin({id, "home-peer-rename", *name, std::nullopt});
        }
        // The step's question goes with the step, answered or backed out of.
        const auto drop_question = [&] {
            if (message_ && message_->kind() == widgets::MessageKind::Progress)
                say(std::nullopt);
        };
        // Cancel is looked at before remove. With both flags up in one pass, the removal is asked
        // about again instead of being sent.
        if (fields::take_flag(form, home_peer_key("cancel_remove", id))) {
            pending_removals_.erase(id);
            drop_question();
            structure_dirty_ = true;
        }
        if (fields::take_flag(form, home_peer_key("remove", id))) {
            // The erase tells which press this is: the first finds no entry and only asks for
            // confirmation, the second finds the id and sends the removal.
            if (pending_removals_.erase(id) > 0) {
                drop_question();
                request_relay_admin({id, "home-peer-remove", std::nullopt, std::nullopt});
            } else {
                pending_removals_.insert(id);
                // What to do next, not work under way: nothing runs until
                // the removal is confirmed.
                say(widgets::Message::info("Review the file-copy warning, then choose Revoke & remove to stop " +
                                           peer.label + " permanently"));
            }
            structure_dirty_ = true;
        }
    }
}

// ---- personal devices -----------------------------------------------------

void MeshModel::revocation_rows(collab_doc::Document& form)
{
    const auto devices = personal_devices_;
    for (const auto& device : devices) {
        const auto& key = device.device_public_key;
        // Handled before the revoke flag for the same reason as in home_peer_rows: a cancel in the
        // same pass takes the confirmation back.
        if (fields::take_flag(form, personal_device_key("cancel", key))) {
            pending_revocations_.erase(key);
            structure_dirty_ = true;
        }
        if (!fields::take_flag(form, personal_device_key("revoke", key)))
            continue;
        structure_dirty_ = true;
        // Two presses here as well: the first puts the key into pending_revocations_, the second
        // finds it there and starts the job.
        if (pending_revocations_.erase(key) > 0) {
            if (revoke_job_ || !env_.folders)
                continue;
            // The reason is read at the confirming press, so a choice made between the two presses
            // counts.
            start_revocation(key, device.label, reason_of(fields::read_text(form, personal_device_key("reason", key))));
        } else if (!device.this_device && !device.revoked) {
            // The device in use and those already revoked never get this far, so a press on their
            // rows leads to no confirmation.
            pending_revocations_.insert(key);
        }
    }
}

// Needs env_.folders to hold a value and no other revocation to be running; both callers test
// this. If the job cannot start, the message says why and revoke_job_ stays empty.
void MeshModel::start_revocation(const vesk_user_identity::PublicKey& key, const std::string& label,
                                 vesk_user_identity::RevocationReason reason)
{
    auto folders = *env_.folders;
    auto job = ::device_mesh::MeshJob<RevokeResult>::start(
        [folders, key, reason] {
            auto revoked = ::device_mesh::revoke_device(folders, key, reason);
            // The list is loaded after the revocation and in the same job, so one answer brings
            // both the result and the devices as they stand then.
            return RevokeResult{std::move(revoked), ::device_mesh::load_personal_devices(folders)};
        },
        wake_);
    if (!job) {
        say(widgets::Message::error("Could not revoke " + label + ": " + job.error().text));
        return;
    }
    revoke_job_ = std::move(*job);
    // Remembered for the wording at the end of the job, so that the label need not be looked up in
    // a list that may have changed.
    revoking_ = Revocation{key, label};
}

void MeshModel::poll_revocation()
{
    if (!revoke_job_)
        return;
    auto result = JobAnswers::try_take(*revoke_job_);
    if (!result)
        return;
    revoke_job_.reset();
    structure_dirty_ = true;
    auto revoking = std::exchange(revoking_, std::nullopt);
    // These are references into result, which has to live until the last use of them below.
    auto& [revoked, devices] = result->value;
    // After a failure the shown list stays as it is; the one loaded beside the error is not used.
    if (!revoked) {
        say(widgets::Message::error("Could not revoke " + (revoking ? revoking->label : std::string("the device")) +
                                    ": " + revoked.error().text));
        answer(awaiting_revoke_, Outcome::failure(revoked.error().text));
        return;
    }
    personal_devices_ = devices ? std::move(devices->devices) : std::vector<::device_mesh::PersonalDevice>{};
    device_list_error_.reset();
    if (revoking)
        say(widgets::Message::success(revoking->label + " can no longer access your workspaces."));
    // The job read the record: a device revoked before it came is already
    // so, and the record was left as it was.
    answer(awaiting_revoke_, *revoked == ::device_mesh::RevokeOutcome::AlreadyRevoked ? result->scope.already(status())
                                                                                      : result->scope.done(status()));
}

// ---- form -------------------------------------------------------------------

void MeshModel::seed_form(collab_doc::Document& form)
{
    // Gives each row its starting values: the stored name, flags that are down and a reason. sync
    // calls this before it reads the buttons, so that no row acts on a press nobody made.
    for (const auto& peer : home_peers_) {
        fields::replace_text(form, home_peer_key("name", peer.device_node_id), peer.label);
        for (auto action : {"rename", "remove", "cancel_remove"})
            fields::put_bool(form, home_peer_key(action, peer.device_node_id), false);
    }
    for (const auto& device : personal_devices_) {
        fields::put_bool(form, personal_device_key("revoke", device.device_public_key), false);
        fields::put_bool(form, personal_device_key("cancel", device.device_public_key), false);
        // The same choice that reason_of falls back to, so an untouched field and an absent one
        // mean the same.
        fields::replace_text(form, personal_device_key("reason", device.device_public_key), "Retired");
    }
    fields::put_bool(form, approve_home_server_key, false);
    fields::put_bool(form, approve_device_key, false);
}

void MeshModel::pairing_buttons(collab_doc::Document& form)
{
    // If both buttons are pressed in one pass, the home server goes first. Once its command is
    // running, the second call returns without doing anything.
    if (fields::take_flag(form, approve_home_server_key))
        start_pairing(PairingKind::HomeServer);
    if (fields::take_flag(form, approve_device_key))
        start_pairing(PairingKind::PersonalDevice);
}

// ---- health -------------------------------------------------------------------

void MeshModel::health(Clock::time_point now)
{
    // When the page opens, after the person's own changes, and whenever
    // something else wakes the window, at most once a period: never on a
    // timer. A round's own answers wake the window too, so the period
    // counts from the round's end.
    if (health_round_out_ || now < refresh_deadline_)
        return;
    // Stays set until end_health_round. Each way out of health_round has to lead there, directly
    // or through the step after poll_relay_admin, or no further round would ever start.
    health_round_out_ = true;
    // The files first; then one home server is asked how it is, or the
    // removals that wait are tried again.
    look({.health = true}, [](MeshModel& model, const FrameCells&, const JobScope&) { model.health_round(); });
}

void MeshModel::health_round()
{
    // A request that holds the relay tool goes first: the round ends without asking anyone, and
    // does not queue behind it.
    if (relay_slot_busy() || !env_.folders || (!removals_pending_ && home_peers_.empty())) {
        end_health_round(false);
        return;
    }
    // Waiting removals come before status checks; a round that retries them asks no server.
    if (removals_pending_) {
        auto started = spawn(retry_removals_command(env_.paths, env_.folders->identity_root), relay_admin_limit);
        if (!started) {
            end_health_round(false);
            return;
        }
        relay_admin_command_ = std::move(*started);
        relay_admin_peer_ = std::string(pending_marker);
        relay_admin_retry_ = true;
        relay_admin_for_health_ = true;
        return;
    }
    // A server the page has not asked yet comes first, so none is left
    // saying it is being checked; then they take turns.
    const HomePeer* peer = nullptr;
    for (const auto& candidate : home_peers_)
        if (!peer_status_.contains(candidate.device_node_id)) {
            peer = &candidate;
            break;
        }
    // The counter only grows and the remainder picks the server: with three servers, counts 0 to 3
    // ask indexes 0, 1, 2 and 0. The list cannot be empty here, as the test at the top ended the
    // round if there was neither a removal nor a server.
    if (peer == nullptr)
        peer = &home_peers_[status_round_++ % home_peers_.size()];
    run_relay_admin({peer->device_node_id, "home-peer-status", std::nullopt, std::nullopt});
    // The return value does not tell whether a command started, so the slot is asked. With a
    // command running, poll_relay_admin ends the round; without one it has to end here.
    if (relay_admin_command_)
        relay_admin_for_health_ = true;
    else
        end_health_round(true);
}

// `checked_a_peer` is false when the round was given up or only retried removals. The full period
// then applies even if some servers were not asked yet; otherwise rounds would follow one another
// without a pause while the relay tool is busy.
void MeshModel::end_health_round(bool checked_a_peer)
{
    health_round_out_ = false;
    // With three servers on opening, the first two checks find one still without a status and make
    // the next round due now, and after the third this full period stands. A check that failed to
    // start also leaves a status, so it is not repeated at once.
    refresh_deadline_ = Clock::now() + refresh_period;
    // Each server is asked once as the page opens: the next one right away.
    if (checked_a_peer && std::ranges::any_of(home_peers_, [&](const HomePeer& peer) {
            return !peer_status_.contains(peer.device_node_id);
        }))
        refresh_deadline_ = Clock::now();
}

} // namespace settings::panes::device_mesh
