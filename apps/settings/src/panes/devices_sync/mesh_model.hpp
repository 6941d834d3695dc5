#pragma once

// The state of the Devices & Sync pane and everything it does: the
// operations of "settings.device-mesh-operation", the privileged system
// setup, pairing, revocation, home-peer administration and the health
// refresh. Decided on the user-interface thread; every file is read and
// written on the page's worker, the desktop's tools run as child processes
// watched beside it, and the fleet's signing and writing run on a one-shot
// worker. Each of them wakes the page when its answer is in: a page waiting
// for one sleeps until then.

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "actions/device_mesh_operation.hpp"
#include "base/system_paths.hpp"
#include "bounded_command/watched_command.hpp"
#include "collab_doc/document.hpp"
#include "mesh/device_fleet.hpp"
#include "mesh/mesh_files.hpp"
#include "mesh/mesh_job.hpp"
#include "mesh/mesh_status.hpp"
#include "mesh/pair_candidate.hpp"
#include "mesh/relay_config.hpp"
#include "operation_status.hpp"
#include "widgets/message.hpp"
#include "panes/shared/device_local_frame.hpp"
#include "panes/devices_sync/continuity.hpp"
#include "panes/devices_sync/mesh_commands.hpp"
#include "panes/devices_sync/mesh_reading.hpp"
#include "panes/shared/service_worker.hpp"

namespace settings::panes::device_mesh {

using ::device_mesh::RelayHealth;
using ::device_mesh::WorkspaceEntry;
using HomePeer = vesk_relay::home_peer::HomePeerRegistration;
using Clock = std::chrono::steady_clock;

// "device_mesh.personal_device.<action>.<64 hex digits>.edit"
std::string personal_device_key(std::string_view action, const vesk_user_identity::PublicKey& key);
// "device_mesh.home_peer.<action>.<node id>.edit"
std::string home_peer_key(std::string_view action, std::string_view node_id);

inline constexpr std::string_view approve_home_server_key = "device_mesh.approve_enrollment.edit";
inline constexpr std::string_view approve_device_key = "device_mesh.approve_personal_device.edit";
inline constexpr std::string_view saved_message = "Device & Sync settings saved on this device.";

class MeshModel {
public:
    explicit MeshModel(MeshEnvironment environment);
    ~MeshModel();
    MeshModel(const MeshModel&) = delete;
    MeshModel& operator=(const MeshModel&) = delete;

    void set_wake(std::function<void()> wake);

    // One synchronisation: finished commands, the waiting operation, the
    // form's buttons, the health refresh.
    void sync(collab_doc::Document& form, const FrameCells& cells,
              const std::optional<DeviceMeshCommandCell>& command_cell);

    // Applies one operation and publishes its outcome when it is known.
    void apply(const actions::DeviceMeshOperation& operation, const FrameCells& cells);

    bool take_rebuild() { return std::exchange(structure_dirty_, false); }
    // A tool, a revocation or a look at the files is under way.
    bool busy() const;
    // Until the files' first reading is in, the page shows nothing of them.
    bool awaits_first_reading() const { return !first_reading_in_; }

    // What the view reads.
    const vesk_relay::RelayConfig& relay_config() const { return relay_config_; }
    // What the last press came to, or the work under way.
    const std::optional<widgets::Message>& message() const { return message_; }
    std::string status() const { return message_ ? message_->text() : std::string(); }
    // Why the relay configuration does not read, for as long as the page
    // shows.
    const std::optional<std::string>& config_unreadable() const { return config_unreadable_; }
    const std::vector<WorkspaceEntry>& workspaces() const { return workspaces_; }
    const std::vector<HomePeer>& home_peers() const { return home_peers_; }
    const std::vector<::device_mesh::PersonalDevice>& personal_devices() const { return personal_devices_; }
    const std::optional<std::string>& device_list_error() const { return device_list_error_; }
    const ContinuityPrivacy& continuity() const { return continuity_; }
    // Why the last continuity choice was not saved.
    const std::optional<widgets::Message>& continuity_message() const { return continuity_message_; }
    std::optional<std::string> continuity_error() const { return widgets::text_of(continuity_message_); }
    // Why the stored choices could not be read when the pane was built.
    const std::optional<std::string>& continuity_unreadable() const { return continuity_unreadable_; }
    const std::optional<settings_store::roaming_provenance::RoamingProvenance>& provenance() const { return provenance_; }
    const std::optional<std::string>& provenance_error() const { return provenance_error_; }
    RelayHealth relay_health() const { return relay_health_; }
    const std::optional<::device_mesh::PairCandidate>& pair_candidate() const { return pair_candidate_; }
    PairingKind pairing_kind() const { return pairing_kind_; }
    bool enrolling() const { return enrol_command_.has_value(); }
    bool saving() const { return setup_command_.has_value(); }
    // A Continuity choice is on its way to settings.json: the switches show
    // what was asked until the answer comes.
    bool saving_continuity() const { return continuity_changes_out_ > 0; }
    // settings.json was read again: the continuity choices are looked at on
    // the files' worker (a choice of the page's own on its way is kept).
    void follow_stored_continuity();
    const std::map<std::string, std::string>& peer_status() const { return peer_status_; }
    const ::device_mesh::HomePeerHealth& peer_last_seen() const { return peer_last_seen_; }
    bool revocation_pending(const vesk_user_identity::PublicKey& key) const { return pending_revocations_.contains(key); }
    bool removal_pending(const std::string& node_id) const { return pending_removals_.contains(node_id); }

private:
    struct RelayRequest {
        std::string node_id;
        std::string verb;
        std::optional<std::string> label;
        // The operation that waits for this request's outcome, if any.
        std::optional<std::string> awaiting;
        bool operator==(const RelayRequest&) const = default;
    };
    struct Revocation {
        vesk_user_identity::PublicKey key{};
        std::string label;
    };
    using RevokeResult = std::pair<::device_mesh::MeshResult<::device_mesh::RevokeOutcome>,
                                   ::device_mesh::MeshResult<::device_mesh::PersonalDevices>>;
    using FilesWorker = ServiceWorker<MeshModel&, const FrameCells&>;
    // What runs once a look's reading is taken, with the scope of the job
    // that read it.
    using AfterLook = std::function<void(MeshModel&, const FrameCells&, const JobScope&)>;

    void poll_setup(const FrameCells& cells);
    void poll_enrolment();
    void poll_relay_admin();
    void poll_revocation();
    void start_revocation(const vesk_user_identity::PublicKey& key, const std::string& label,
                          vesk_user_identity::RevocationReason reason);
    void seed_form(collab_doc::Document& form);
    void pairing_buttons(collab_doc::Document& form);
    void revocation_rows(collab_doc::Document& form);
    void home_peer_rows(collab_doc::Document& form);
    void health(Clock::time_point now);
    void health_round();
    // The round's work has ended; `checked_a_peer`: it asked one home
    // server how it is.
    void end_health_round(bool checked_a_peer);

    vesk::Status change(const actions::DeviceMeshOperation& operation);
    // The operations that run one of the desktop's tools (pairing, home
    // servers, revocation): started here, answered when the work ends.
    bool apply_tool_operation(const actions::DeviceMeshOperation& operation, const std::string& key,
                              const FrameCells& cells);
    void answer(std::optional<std::string>& awaiting, const Outcome& outcome);
    void say(std::optional<widgets::Message> message)
    {
        message_ = std::move(message);
        structure_dirty_ = true;
    }
    // Decides a change of the relay configuration on the configuration as
    // last read, and saves it when it changes anything. `read`: the job that
    // just read the configuration the system holds, which alone answers a
    // change already in force; without it the change joins the save on its
    // way and is answered by it.
    void change_relay_config(const actions::DeviceMeshOperation& operation, const std::string& key,
                             const FrameCells& cells, const std::optional<JobScope>& read);
    void start_setup(const FrameCells& cells);
    // Answers every change the save held; a failure after the page read
    // the configuration again.
    void finish_apply(const FrameCells& cells, const Outcome& outcome);
    void start_pairing(PairingKind kind);
    void request_relay_admin(RelayRequest request);
    bool run_relay_admin(const RelayRequest& request);
    // Asks the worker to read what `what` names, then runs `then`; looks
    // asked while one is out are read together after it.
    void look(MeshLook what, AfterLook then = {});
    void post_look(const FrameCells* cells);
    void take_reading(MeshReading reading, const MeshLook& what, const FrameCells& cells);
    void take_health(const MeshReading& reading, const FrameCells& cells);
    void save_continuity(const actions::DeviceMeshOperation::SetService& service, const std::string& key);
    void record_peer_seen(const std::string& peer, std::uint64_t seen);
    vesk::Result<bounded_command::WatchedCommand> spawn(const bounded_command::PreparedCommand& command,
                                                        std::chrono::seconds limit) const;
    bool relay_slot_busy() const { return relay_admin_command_.has_value() || relay_settling_; }
    std::vector<std::uint64_t> pairing_workspace_ids() const;
    const HomePeer* find_peer(const std::string& node_id) const;

    MeshEnvironment env_;
    std::function<void()> wake_;
    // Every read and write of the page's files, in the order asked. A
    // write asked for is made even when the page has gone.
    FilesWorker files_{FilesWorker::frame_interval, FilesWorker::Queued::Run};
    bool look_out_ = false;
    MeshLook look_waiting_;
    std::vector<AfterLook> after_look_waiting_;
    bool first_reading_in_ = false;
    int continuity_changes_out_ = 0;

    std::optional<bounded_command::WatchedCommand> setup_command_;
    std::optional<bounded_command::WatchedCommand> enrol_command_;
    std::optional<bounded_command::WatchedCommand> relay_admin_command_;
    // The relay tool has ended and the registrations are read again before
    // the next request runs.
    bool relay_settling_ = false;
    std::optional<::device_mesh::MeshJob<RevokeResult>> revoke_job_;
    std::optional<Revocation> revoking_;

    vesk_relay::RelayConfig relay_config_;
    // Why the last reading of the relay configuration failed; the page then
    // shows the defaults, and no change is made on them.
    std::optional<std::string> relay_config_error_;
    std::optional<widgets::Message> message_;
    std::optional<std::string> config_unreadable_;
    std::vector<WorkspaceEntry> workspaces_;
    std::vector<HomePeer> home_peers_;
    std::vector<::device_mesh::PersonalDevice> personal_devices_;
    std::optional<std::string> device_list_error_;
    ContinuityPrivacy continuity_;
    std::optional<widgets::Message> continuity_message_;
    std::optional<std::string> continuity_unreadable_;
    std::optional<settings_store::roaming_provenance::RoamingProvenance> provenance_;
    std::optional<std::string> provenance_error_;
    std::optional<std::filesystem::file_time_type> provenance_mtime_;
    RelayHealth relay_health_ = RelayHealth::Offline;
    std::optional<::device_mesh::PairCandidate> pair_candidate_;
    std::optional<std::string> relay_admin_peer_;
    bool relay_admin_retry_ = false;
    // The relay tool running was started by the health refresh.
    bool relay_admin_for_health_ = false;
    // A health refresh is under way, from its look at the files to the
    // end of the tool it started.
    bool health_round_out_ = false;
    // The last look at the files found home-server removals waiting.
    bool removals_pending_ = false;
    std::deque<RelayRequest> relay_queue_;
    std::map<std::string, std::string> peer_status_;
    ::device_mesh::HomePeerHealth peer_last_seen_;
    std::set<vesk_user_identity::PublicKey> pending_revocations_;
    std::set<std::string> pending_removals_;
    std::size_t status_round_ = 0;
    Clock::time_point refresh_deadline_;
    // Operations whose success waits for the privileged apply to end.
    std::vector<std::string> awaiting_apply_;
    // Operations waiting for the enrolment, relay-administration and
    // revocation work they started.
    std::optional<std::string> awaiting_enrol_;
    std::optional<std::string> awaiting_relay_;
    std::optional<std::string> awaiting_revoke_;
    const FrameCells* cells_ = nullptr;

    bool seed_form_ = true;
    bool structure_dirty_ = false;
    bool reapply_pending_ = false;
    bool discovering_ = false;
    PairingKind pairing_kind_ = PairingKind::HomeServer;
};

} // namespace settings::panes::device_mesh
