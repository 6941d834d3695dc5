#include "panes/devices_sync/mesh_model.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "actions/operation_encoding.hpp"
#include "base/interface_thread.hpp"
#include "base/overloaded.hpp"
#include "mesh/device_identity.hpp"
#include "panes/devices_sync/workspaces.hpp"
#include "panes/shared/form_fields.hpp"
#include "runtime/identity.hpp"
#include "settings_store/roaming_provenance.hpp"
#include "settings_store/settings_store.hpp"

namespace settings::panes::device_mesh {

namespace {

using vesk::Overloaded;

using vesk_relay::DeviceRole;
using vesk_relay::ReplicationPolicy;

constexpr auto refresh_period = std::chrono::seconds(2);
constexpr auto busy_poll = std::chrono::milliseconds(100);
constexpr std::string_view pending_marker = "__pending__";
// Requests waiting for the relay-administration tool; more are refused.
constexpr std::size_t relay_queue_limit = 8;
constexpr std::string_view unreadable_answer = "the home server tool gave an answer that could not be read";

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
    return secs.count() < 0 ? 0 : static_cast<std::uint64_t>(secs.count());
}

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

std::string operation_key_of(const actions::DeviceMeshOperation& operation)
{
    return actions::operation_key(actions::device_mesh_operation_id, operation);
}

vesk::Result<bounded_command::AsyncCommand> spawn(const bounded_command::PreparedCommand& command,
                                                  std::chrono::seconds limit)
{
    return bounded_command::spawn_prepared(command, std::nullopt, bounded_command::default_output_cap,
                                           std::chrono::duration_cast<std::chrono::milliseconds>(limit));
}

} // namespace

std::string personal_device_key(std::string_view action, const vesk_user_identity::PublicKey& key)
{
    return fmt::format("device_mesh.personal_device.{}.{}.edit", action, hex_of(key));
}

std::string home_peer_key(std::string_view action, std::string_view node_id)
{
    return fmt::format("device_mesh.home_peer.{}.{}.edit", action, node_id);
}

MeshEnvironment MeshEnvironment::from_environment()
{
    MeshEnvironment env;
    env.paths = vesk::SystemPaths::from_environment();
    env.relay_config_path = env.paths.resolve("/etc/vesk/relay.toml");
    auto folders = ::device_mesh::mesh_folders(env.paths);
    env.folders = folders ? vesk::Result<::device_mesh::MeshFolders>(*folders)
                          : vesk::Result<::device_mesh::MeshFolders>(vesk::fail(folders.error().text));
    env.workspace_state = workspace_state_path();
    env.settings_path = settings_store::settings_path();
    env.provenance_path = settings_store::roaming_provenance::path();
    return env;
}

MeshModel::MeshModel(MeshEnvironment environment) : env_(std::move(environment))
{
    auto loaded = vesk_relay::RelayConfig::load(env_.relay_config_path);
    if (loaded)
        relay_config_ = std::move(*loaded);
    else if (!loaded.error().is_not_found())
        config_unreadable_ = "Configuration could not be read: " + loaded.error().display();
    relay_health_ = ::device_mesh::relay_metrics(relay_config_, env_.paths, std::chrono::system_clock::now());
    workspaces_ = ::device_mesh::load_workspaces(relay_config_, env_.workspace_state);
    reload_home_peers();
    if (env_.folders) {
        auto devices = ::device_mesh::load_personal_devices(*env_.folders);
        if (devices)
            personal_devices_ = std::move(devices->devices);
        else if (!devices.error().is_not_found())
            device_list_error_ = devices.error().text;
        peer_last_seen_ = ::device_mesh::load_home_peer_health(env_.folders->identity_root);
    } else {
        device_list_error_ = env_.folders.error().text;
    }
    if (auto read = read_continuity(env_.settings_path))
        continuity_ = std::move(*read);
    else
        // Never shown as chosen: off is what the switches show, and the
        // stored choices are left as they are.
        continuity_unreadable_ = "Your saved Continuity choices could not be read: " + read.error().text +
                                 ". They are shown as off and left as they are.";
    if (env_.provenance_path) {
        auto read = ::device_mesh::load_roaming_provenance(*env_.provenance_path);
        provenance_ = std::move(read.provenance);
        provenance_error_ = std::move(read.error);
        provenance_mtime_ = read.modified;
    }
    refresh_deadline_ = Clock::now() + refresh_period;
}

MeshModel::~MeshModel() = default;

bool MeshModel::busy() const
{
    return setup_command_ || enrol_command_ || relay_admin_command_ || revoke_job_;
}

std::optional<Clock::time_point> MeshModel::next_wake() const
{
    if (busy())
        return Clock::now() + busy_poll;
    if (relay_config_.role != DeviceRole::Interactive)
        return refresh_deadline_;
    return std::nullopt;
}

void MeshModel::sync(collab_doc::Document& form, const FrameCells& cells,
                     const std::optional<DeviceMeshCommandCell>& command_cell)
{
    cells_ = &cells;
    poll_setup(cells);
    poll_enrolment();
    poll_relay_admin();
    poll_revocation();
    if (command_cell) {
        if (auto operation = command_cell->get()) {
            (void)command_cell->publish(std::nullopt);
            apply(*operation, cells);
        }
    }
    if (std::exchange(seed_form_, false))
        seed_form(form);
    pairing_buttons(form);
    revocation_rows(form);
    home_peer_rows(form);
    health(Clock::now());
}

// ---- operations -------------------------------------------------------

vesk::Status MeshModel::change(const actions::DeviceMeshOperation& operation)
{
    auto& config = relay_config_;
    return std::visit(
        Overloaded{
            [&](const actions::DeviceMeshOperation::SetRole& op) -> vesk::Status {
                auto role = role_of_label(op.role);
                if (!role)
                    return vesk::fail("unsupported device role");
                if (*role == config.role)
                    return {};
                if ((config.role == DeviceRole::Interactive) != (*role == DeviceRole::Interactive))
                    structure_dirty_ = true;
                config.role = *role;
                bool serving = *role != DeviceRole::Interactive;
                config.always_reachable = serving;
                config.inbound_relay = serving;
                for (auto& binding : config.bindings)
                    binding.available = serving;
                if (*role == DeviceRole::AlwaysOn) {
                    if (config.bindings.empty())
                        for (const auto& workspace : workspaces_)
                            config.bindings.push_back({ReplicationPolicy::Full, {}, workspace.id, true});
                    config.full_content_replication = true;
                    for (auto& binding : config.bindings)
                        binding.policy = ReplicationPolicy::Full;
                } else {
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
    // Devices & Sync still carries its changes out on the interface thread:
    // the device's records, the Continuity settings and the simulated
    // machine are written here.
    vesk::FileAccessLeftOnInterfaceThread left("the changes of Devices & Sync");
    const std::string key = operation_key_of(operation);
    cells_ = &cells;
    if (apply_tool_operation(operation, key, cells))
        return;
    const auto config_before = relay_config_;
    auto changed = change(operation);
    if (!changed) {
        cells.report_outcome(key, Outcome::failure(changed.error().text));
        return;
    }
    structure_dirty_ = true;

    // Continuity choices are this user's own preference document: they are
    // saved here, and a failed save is the operation's failure.
    if (const auto* service = std::get_if<actions::DeviceMeshOperation::SetService>(&operation.value);
        service && service->service.starts_with("continuity.")) {
        std::optional<ContinuityCapability> capability;
        if (service->service != "continuity.enabled")
            capability = capability_named(std::string_view(service->service).substr(11));
        const bool enabled = service->enabled;
        auto stored = change_continuity(env_.settings_path, [&](ContinuityPrivacy& record) {
            if (capability)
                record.set(*capability, enabled);
            else
                record.enabled = enabled;
            push_audit_entry(record.audit, capability, enabled, unix_seconds());
        });
        if (!stored) {
            // The switches show the choices in force again, and say why.
            if (auto read = read_continuity(env_.settings_path))
                continuity_ = std::move(*read);
            continuity_message_ =
                widgets::Message::error("Continuity choices were not saved: " + stored.error().text + ".");
            cells.report_outcome(key, Outcome::failure(continuity_message_->text()));
            return;
        }
        continuity_ = std::move(*stored);
        continuity_message_.reset();
        continuity_unreadable_.reset();
        cells.report_outcome(key, Outcome::success(std::string(saved_message)));
        return;
    }

    // What is already so needs no administrator.
    if (relay_config_ == config_before) {
        cells.report_outcome(key, Outcome::success(std::string(saved_message)));
        return;
    }
    awaiting_apply_.push_back(key);
    if (setup_command_) {
        reapply_pending_ = true;
        say(widgets::Message::progress("Saving latest changes\u2026"));
        return;
    }
    start_setup(cells);
}

void MeshModel::answer(std::optional<std::string>& awaiting, const Outcome& outcome)
{
    if (auto key = std::exchange(awaiting, std::nullopt); key && cells_ != nullptr)
        cells_->report_outcome(*key, outcome);
}

bool MeshModel::apply_tool_operation(const actions::DeviceMeshOperation& operation, const std::string& key,
                                     const FrameCells& cells)
{
    using O = actions::DeviceMeshOperation;
    auto fail = [&](std::string text) { cells.report_outcome(key, Outcome::failure(std::move(text))); };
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
        if (peer->label == op->label) {
            cells.report_outcome(key, Outcome::success("Home server renamed"));
            return true;
        }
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
        pending_removals_.erase(op->device_node_id);
        request_relay_admin({op->device_node_id, "home-peer-remove", std::nullopt, key});
        return true;
    }
    if (const auto* op = std::get_if<O::RevokeDevice>(&operation.value)) {
        const std::string wanted = fmt::format("device_mesh.personal_device.revoke.{}.edit", op->device);
        auto device = std::ranges::find_if(
            personal_devices_, [&](const auto& d) { return personal_device_key("revoke", d.device_public_key) == wanted; });
        if (device == personal_devices_.end()) {
            fail("no trusted device has that key");
            return true;
        }
        if (op->reason != "Retired" && op->reason != "Lost" && op->reason != "Stolen" && op->reason != "Compromised") {
            fail("unsupported revocation reason");
            return true;
        }
        if (device->this_device) {
            fail("use another trusted device to revoke the device you are using");
            return true;
        }
        if (device->revoked) {
            cells.report_outcome(key, Outcome::success(device->label + " can no longer access your workspaces"));
            return true;
        }
        if (revoke_job_ || !env_.folders) {
            fail(revoke_job_ ? "a revocation is already running; wait for it to end" : env_.folders.error().text);
            return true;
        }
        start_revocation(device->device_public_key, device->label, reason_of(op->reason));
        if (revoke_job_)
            awaiting_revoke_ = key;
        else
            fail(message_ ? message_->text() : std::string("the revocation could not start"));
        return true;
    }
    return false;
}

void MeshModel::start_setup(const FrameCells& cells)
{
    auto started = [&]() -> vesk::Result<bounded_command::AsyncCommand> {
        if (!env_.folders)
            return vesk::fail(env_.folders.error().text);
        auto json = VESK_TRY(system_setup_json(env_.folders->identity_root, relay_config_));
        return spawn(setup_command(env_.paths, std::move(json)), setup_limit);
    }();
    if (!started) {
        say(widgets::Message::error("could not start system setup: " + started.error().text));
        finish_apply(cells, status());
        return;
    }
    setup_command_ = std::move(*started);
    say(widgets::Message::progress("Saving changes\u2026"));
}

void MeshModel::finish_apply(const FrameCells& cells, const std::optional<std::string>& failure)
{
    // A refused or failed apply changed nothing on the system: show what
    // the system has, not the change that was asked for.
    if (failure)
        reload_relay_config();
    for (const auto& key : std::exchange(awaiting_apply_, {}))
        cells.report_outcome(key, failure ? Outcome::failure(*failure) : Outcome::success(std::string(saved_message)));
    structure_dirty_ = true;
}

void MeshModel::reload_relay_config()
{
    auto loaded = vesk_relay::RelayConfig::load(env_.relay_config_path);
    relay_config_ = loaded ? std::move(*loaded) : vesk_relay::RelayConfig::defaults();
    refresh_deadline_ = Clock::now();
}

void MeshModel::poll_setup(const FrameCells& cells)
{
    if (!setup_command_)
        return;
    auto polled = setup_command_->try_wait();
    if (polled && !*polled)
        return;
    setup_command_.reset();
    structure_dirty_ = true;
    if (!polled) {
        say(widgets::Message::error("Not saved: " + polled.error().text));
        reapply_pending_ = false;
        finish_apply(cells, status());
        return;
    }
    const auto& output = **polled;
    if (output.exit_status != 0) {
        say(widgets::Message::error(
            "Not saved: " + command_output_text(output.stderr_bytes, "administrator approval was not granted")));
        reapply_pending_ = false;
        finish_apply(cells, status());
        return;
    }
    if (std::exchange(reapply_pending_, false)) {
        start_setup(cells);
        return;
    }
    say(widgets::Message::success("Saved"));
    finish_apply(cells, std::nullopt);
}

// ---- pairing --------------------------------------------------------------

std::vector<std::uint64_t> MeshModel::pairing_workspace_ids() const
{
    std::vector<std::uint64_t> ids;
    for (const auto& binding : relay_config_.bindings)
        ids.push_back(binding.workspace_id);
    if (ids.empty())
        for (const auto& workspace : workspaces_)
            ids.push_back(workspace.id);
    return ids;
}

void MeshModel::start_pairing(PairingKind kind)
{
    if (enrol_command_)
        return;
    structure_dirty_ = true;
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
        auto started = command ? spawn(*command, approval_limit)
                               : vesk::Result<bounded_command::AsyncCommand>(vesk::fail(command.error().text));
        if (!started) {
            say(widgets::Message::error("Could not start pairing: " + started.error().text));
            return;
        }
        enrol_command_ = std::move(*started);
        discovering_ = false;
        say(widgets::Message::progress(fmt::format("Approving {} with code {}\u2026", pair_candidate_->label,
                                                   pair_candidate_->verification_code)));
        return;
    }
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
    auto polled = enrol_command_->try_wait();
    if (polled && !*polled)
        return;
    enrol_command_.reset();
    structure_dirty_ = true;
    bool discovery = std::exchange(discovering_, false);
    // The button that pairs again, by the name it shows.
    const std::string retry = pairing_kind_ == PairingKind::HomeServer ? ". Choose Pair home server to try again."
                                                                       : ". Choose Add device to try again.";
    if (!polled) {
        say(widgets::Message::error("Pairing stopped: " + polled.error().text + retry));
        answer(awaiting_enrol_, Outcome::failure(status()));
        return;
    }
    const auto& output = **polled;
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
        answer(awaiting_enrol_, Outcome::success(status()));
        return;
    }
    reload_home_peers();
    refresh_health(Clock::now());
    if (pairing_kind_ == PairingKind::PersonalDevice && env_.folders) {
        auto devices = ::device_mesh::load_personal_devices(*env_.folders);
        if (devices) {
            personal_devices_ = std::move(devices->devices);
            device_list_error_.reset();
        } else {
            device_list_error_ = devices.error().text;
        }
    }
    say(widgets::Message::success(pairing_kind_ == PairingKind::PersonalDevice ? "Personal device added"
                                                                               : "Home server paired"));
    pair_candidate_.reset();
    answer(awaiting_enrol_, Outcome::success(status()));
}

// ---- home peers -----------------------------------------------------------

void MeshModel::reload_home_peers()
{
    home_peers_ = env_.folders ? ::device_mesh::load_home_peers(env_.folders->identity_root) : std::vector<HomePeer>{};
}

const HomePeer* MeshModel::find_peer(const std::string& node_id) const
{
    auto found = std::ranges::find(home_peers_, node_id, &HomePeer::device_node_id);
    return found == home_peers_.end() ? nullptr : &*found;
}

void MeshModel::request_relay_admin(RelayRequest request)
{
    if (!relay_admin_command_ && run_relay_admin(request))
        return;
    if (relay_admin_command_) {
        // The slot is busy: the request waits its turn rather than being lost.
        if (std::ranges::find(relay_queue_, request) != relay_queue_.end())
            return;
        if (relay_queue_.size() >= relay_queue_limit) {
            peer_status_[request.node_id] = "Offline \u00b7 too many requests are waiting; try again shortly";
            structure_dirty_ = true;
            return;
        }
        relay_queue_.push_back(std::move(request));
        peer_status_[relay_queue_.back().node_id] = "Connecting\u2026";
        structure_dirty_ = true;
    }
}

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
    auto command = [&]() -> vesk::Result<bounded_command::AsyncCommand> {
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
    awaiting_relay_ = request.awaiting;
    relay_admin_peer_ = request.node_id;
    relay_admin_retry_ = false;
    peer_status_[request.node_id] = "Connecting\u2026";
    return true;
}

void MeshModel::poll_relay_admin()
{
    if (!relay_admin_command_)
        return;
    auto polled = relay_admin_command_->try_wait();
    if (polled && !*polled)
        return;
    relay_admin_command_.reset();
    structure_dirty_ = true;
    std::string peer = relay_admin_peer_.value_or("");
    relay_admin_peer_.reset();
    const bool retry = std::exchange(relay_admin_retry_, false);
    // A peer shown as offline keeps its last-seen time when it has one.
    auto offline = [&](const std::string& reason) {
        auto seen = peer_last_seen_.find(peer);
        if (seen == peer_last_seen_.end())
            return "Offline \u00b7 " + reason;
        return last_seen_label(seen->second, unix_millis(std::chrono::system_clock::now()));
    };
    if (!polled) {
        if (!retry)
            peer_status_[peer] = "Offline \u00b7 " + polled.error().text;
        answer(awaiting_relay_, Outcome::failure(polled.error().text));
    } else if ((*polled)->exit_status != 0) {
        answer(awaiting_relay_,
               Outcome::failure(command_output_text((*polled)->stderr_bytes, "the home server is not reachable")));
        if (!retry)
            peer_status_[peer] = offline(command_output_text((*polled)->stderr_bytes, "not reachable"));
    } else if (auto status = peer_status_from_output((*polled)->stdout_bytes)) {
        // The retry of removals is for no one peer: it leaves no status and
        // no last-seen time, and never a marker in the health file.
        answer(awaiting_relay_, Outcome::success(*status == "Removed" ? "Home server removed" : "Home server renamed"));
        if (!retry) {
            peer_status_[peer] = *status;
            peer_last_seen_[peer] = unix_millis(std::chrono::system_clock::now());
            if (env_.folders)
                (void)::device_mesh::write_home_peer_health(env_.folders->identity_root, peer_last_seen_,
                                                            env_.folders->system_root);
        }
    } else {
        // Ended without a readable answer: the peer must not stay
        // "Connecting…", and the request it answered fails.
        answer(awaiting_relay_, Outcome::failure(std::string(unreadable_answer)));
        if (!retry)
            peer_status_[peer] = offline(std::string(unreadable_answer));
    }
    // Whatever the tool did or refused, the list shows the registrations
    // as they are now (a peer removed meanwhile disappears).
    reload_home_peers();
    while (!relay_queue_.empty() && !relay_admin_command_) {
        auto next = std::move(relay_queue_.front());
        relay_queue_.pop_front();
        run_relay_admin(next);
    }
}

void MeshModel::home_peer_rows(collab_doc::Document& form)
{
    const auto peers = home_peers_;
    for (const auto& peer : peers) {
        const std::string& id = peer.device_node_id;
        if (fields::take_flag(form, home_peer_key("rename", id))) {
            auto name = fields::read_text(form, home_peer_key("name", id));
            if (name && vesk_relay::home_peer::valid_home_peer_label(*name))
                request_relay_admin({id, "home-peer-rename", *name, std::nullopt});
        }
        // The step's question goes with the step, answered or backed out of.
        const auto drop_question = [&] {
            if (message_ && message_->kind() == widgets::MessageKind::Progress)
                say(std::nullopt);
        };
        if (fields::take_flag(form, home_peer_key("cancel_remove", id))) {
            pending_removals_.erase(id);
            drop_question();
            structure_dirty_ = true;
        }
        if (fields::take_flag(form, home_peer_key("remove", id))) {
            if (pending_removals_.erase(id) > 0) {
                drop_question();
                request_relay_admin({id, "home-peer-remove", std::nullopt, std::nullopt});
            } else {
                pending_removals_.insert(id);
                say(widgets::Message::progress("Review the file-copy warning, then choose Revoke & remove to stop " +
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
        if (fields::take_flag(form, personal_device_key("cancel", key))) {
            pending_revocations_.erase(key);
            structure_dirty_ = true;
        }
        if (!fields::take_flag(form, personal_device_key("revoke", key)))
            continue;
        structure_dirty_ = true;
        if (pending_revocations_.erase(key) > 0) {
            if (revoke_job_ || !env_.folders)
                continue;
            start_revocation(key, device.label, reason_of(fields::read_text(form, personal_device_key("reason", key))));
        } else if (!device.this_device && !device.revoked) {
            pending_revocations_.insert(key);
        }
    }
}

void MeshModel::start_revocation(const vesk_user_identity::PublicKey& key, const std::string& label,
                                 vesk_user_identity::RevocationReason reason)
{
    auto folders = *env_.folders;
    auto job = ::device_mesh::MeshJob<RevokeResult>::start(
        [folders, key, reason] {
            auto revoked = ::device_mesh::revoke_device(folders, key, reason);
            return RevokeResult{std::move(revoked), ::device_mesh::load_personal_devices(folders)};
        },
        wake_);
    if (!job) {
        say(widgets::Message::error("Could not revoke " + label + ": " + job.error().text));
        return;
    }
    revoke_job_ = std::move(*job);
    revoking_ = Revocation{key, label};
}

void MeshModel::poll_revocation()
{
    if (!revoke_job_)
        return;
    auto result = revoke_job_->try_take();
    if (!result)
        return;
    revoke_job_.reset();
    structure_dirty_ = true;
    auto revoking = std::exchange(revoking_, std::nullopt);
    auto& [revoked, devices] = *result;
    if (!revoked) {
        say(widgets::Message::error("Could not revoke " + (revoking ? revoking->label : std::string("the device")) +
                                    ": " + revoked.error().text));
        answer(awaiting_revoke_, Outcome::failure(revoked.error().text));
        return;
    }
    personal_devices_ = devices ? std::move(devices->devices) : std::vector<::device_mesh::PersonalDevice>{};
    device_list_error_.reset();
    if (revoking)
        say(widgets::Message::success(revoking->label + " can no longer access your workspaces"));
    answer(awaiting_revoke_, Outcome::success(status()));
}

// ---- form -------------------------------------------------------------------

void MeshModel::seed_form(collab_doc::Document& form)
{
    for (const auto& peer : home_peers_) {
        fields::replace_text(form, home_peer_key("name", peer.device_node_id), peer.label);
        for (auto action : {"rename", "remove", "cancel_remove"})
            fields::put_bool(form, home_peer_key(action, peer.device_node_id), false);
    }
    for (const auto& device : personal_devices_) {
        fields::put_bool(form, personal_device_key("revoke", device.device_public_key), false);
        fields::put_bool(form, personal_device_key("cancel", device.device_public_key), false);
        fields::replace_text(form, personal_device_key("reason", device.device_public_key), "Retired");
    }
    fields::put_bool(form, approve_home_server_key, false);
    fields::put_bool(form, approve_device_key, false);
}

void MeshModel::pairing_buttons(collab_doc::Document& form)
{
    if (fields::take_flag(form, approve_home_server_key))
        start_pairing(PairingKind::HomeServer);
    if (fields::take_flag(form, approve_device_key))
        start_pairing(PairingKind::PersonalDevice);
}

// ---- health -------------------------------------------------------------------

void MeshModel::refresh_health(Clock::time_point now)
{
    auto health = ::device_mesh::relay_metrics(relay_config_, env_.paths, std::chrono::system_clock::now());
    if (health != relay_health_) {
        relay_health_ = health;
        structure_dirty_ = true;
    }
    if (env_.provenance_path) {
        auto modified = ::device_mesh::modification_time(*env_.provenance_path);
        if (modified != provenance_mtime_) {
            auto read = ::device_mesh::load_roaming_provenance(*env_.provenance_path);
            provenance_ = std::move(read.provenance);
            provenance_error_ = std::move(read.error);
            provenance_mtime_ = read.modified;
            structure_dirty_ = true;
        }
    }
    refresh_deadline_ = now + refresh_period;
}

void MeshModel::health(Clock::time_point now)
{
    if (now < refresh_deadline_)
        return;
    refresh_health(now);
    if (relay_admin_command_ || !env_.folders)
        return;
    if (::device_mesh::has_pending_removals(env_.folders->identity_root)) {
        auto started = spawn(retry_removals_command(env_.paths, env_.folders->identity_root), relay_admin_limit);
        if (started) {
            relay_admin_command_ = std::move(*started);
            relay_admin_peer_ = std::string(pending_marker);
            relay_admin_retry_ = true;
        }
        return;
    }
    if (home_peers_.empty())
        return;
    const auto& peer = home_peers_[status_round_ % home_peers_.size()];
    ++status_round_;
    run_relay_admin({peer.device_node_id, "home-peer-status", std::nullopt, std::nullopt});
}

} // namespace settings::panes::device_mesh
