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

// The work the desktop's tools do for the page: pairing a device or a home
// server, administering the home servers, revoking a personal device, and
// the health refresh that asks them how they are.

namespace settings::panes::device_mesh {

namespace {

constexpr auto refresh_period = std::chrono::seconds(2);
constexpr std::string_view pending_marker = "__pending__";
// Requests waiting for the relay-administration tool; more are refused.
constexpr std::size_t relay_queue_limit = 8;
constexpr std::string_view unreadable_answer = "the home server tool gave an answer that could not be read";

} // namespace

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
                               : vesk::Result<bounded_command::WatchedCommand>(vesk::fail(command.error().text));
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
    auto taken = JobAnswers::try_take(*enrol_command_);
    if (!taken)
        return;
    auto polled = std::move(taken->value);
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
    const auto& output = *polled;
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
        answer(awaiting_enrol_, taken->scope.done(status()));
        return;
    }
    // The list shows the new server or device before the pairing is said to
    // be done.
    const bool device = pairing_kind_ == PairingKind::PersonalDevice;
    refresh_deadline_ = Clock::now() + refresh_period;
    pair_candidate_.reset();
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
    auto found = std::ranges::find(home_peers_, node_id, &HomePeer::device_node_id);
    return found == home_peers_.end() ? nullptr : &*found;
}

void MeshModel::request_relay_admin(RelayRequest request)
{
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
    auto taken = JobAnswers::try_take(*relay_admin_command_);
    if (!taken)
        return;
    auto polled = std::move(taken->value);
    relay_admin_command_.reset();
    structure_dirty_ = true;
    std::string peer = relay_admin_peer_.value_or("");
    relay_admin_peer_.reset();
    const bool retry = std::exchange(relay_admin_retry_, false);
    const bool for_health = std::exchange(relay_admin_for_health_, false);
    // A peer shown as offline keeps its last-seen time when it has one.
    auto offline = [&](const std::string& reason) {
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
    look({.home_peers = true}, [awaiting = std::exchange(awaiting_relay_, std::nullopt), outcome = std::move(*outcome),
                                for_health, retry](MeshModel& model, const FrameCells&, const JobScope&) mutable {
        model.relay_settling_ = false;
        if (for_health)
            model.end_health_round(!retry);
        model.answer(awaiting, outcome);
        while (!model.relay_queue_.empty() && !model.relay_slot_busy()) {
            auto next = std::move(model.relay_queue_.front());
            model.relay_queue_.pop_front();
            model.run_relay_admin(next);
        }
    });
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
    auto result = JobAnswers::try_take(*revoke_job_);
    if (!result)
        return;
    revoke_job_.reset();
    structure_dirty_ = true;
    auto revoking = std::exchange(revoking_, std::nullopt);
    auto& [revoked, devices] = result->value;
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

// ---- health -------------------------------------------------------------------

void MeshModel::health(Clock::time_point now)
{
    // When the page opens, after the person's own changes, and whenever
    // something else wakes the window, at most once a period: never on a
    // timer. A round's own answers wake the window too, so the period
    // counts from the round's end.
    if (health_round_out_ || now < refresh_deadline_)
        return;
    health_round_out_ = true;
    // The files first; then one home server is asked how it is, or the
    // removals that wait are tried again.
    look({.health = true}, [](MeshModel& model, const FrameCells&, const JobScope&) { model.health_round(); });
}

void MeshModel::health_round()
{
    if (relay_slot_busy() || !env_.folders || (!removals_pending_ && home_peers_.empty())) {
        end_health_round(false);
        return;
    }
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
    if (peer == nullptr)
        peer = &home_peers_[status_round_++ % home_peers_.size()];
    run_relay_admin({peer->device_node_id, "home-peer-status", std::nullopt, std::nullopt});
    if (relay_admin_command_)
        relay_admin_for_health_ = true;
    else
        end_health_round(true);
}

void MeshModel::end_health_round(bool checked_a_peer)
{
    health_round_out_ = false;
    refresh_deadline_ = Clock::now() + refresh_period;
    // Each server is asked once as the page opens: the next one right away.
    if (checked_a_peer && std::ranges::any_of(home_peers_, [&](const HomePeer& peer) {
            return !peer_status_.contains(peer.device_node_id);
        }))
        refresh_deadline_ = Clock::now();
}

} // namespace settings::panes::device_mesh
