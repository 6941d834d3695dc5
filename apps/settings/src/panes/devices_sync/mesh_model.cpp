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

// The model's life and what each frame does: the files' readings taken in,
// the form seeded and its buttons kept. The operations, and the tools'
// work (pairing, home servers, revocation, health), have files of their own.

namespace settings::panes::device_mesh {

namespace {

std::string hex_of(const vesk_user_identity::PublicKey& key)
{
    std::string out;
    for (auto byte : key)
        out += fmt::format("{:02x}", byte);
    return out;
}

// Stores `value` in `field`; answers whether that changed what is shown.
template <typename T>
bool take(T& field, T value)
{
    if (field == value)
        return false;
    field = std::move(value);
    return true;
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

MeshModel::MeshModel(MeshEnvironment environment) : env_(std::move(environment))
{
    if (!env_.folders)
        device_list_error_ = env_.folders.error().text;
    // The health is refreshed as soon as the first reading is in.
    refresh_deadline_ = Clock::now();
    look(MeshLook::everything());
}

// Queued writes still run when the page goes; their answers are dropped.
MeshModel::~MeshModel() = default;

void MeshModel::set_wake(std::function<void()> wake)
{
    wake_ = std::move(wake);
    files_.set_wake(wake_);
}

vesk::Result<bounded_command::WatchedCommand> MeshModel::spawn(const bounded_command::PreparedCommand& command,
                                                              std::chrono::seconds limit) const
{
    return bounded_command::WatchedCommand::start(command, std::nullopt, bounded_command::default_output_cap,
                                                  std::chrono::duration_cast<std::chrono::milliseconds>(limit), wake_);
}

bool MeshModel::busy() const
{
    return setup_command_ || enrol_command_ || relay_admin_command_ || revoke_job_ || look_out_ || files_.busy();
}

void MeshModel::sync(collab_doc::Document& form, const FrameCells& cells,
                     const std::optional<DeviceMeshCommandCell>& command_cell)
{
    cells_ = &cells;
    files_.finish(*this, cells);
    poll_setup(cells);
    poll_enrolment();
    poll_relay_admin();
    poll_revocation();
    // Operations wait for the files' first reading: they are decided on
    // what the page shows.
    if (command_cell && first_reading_in_) {
        if (auto operation = command_cell->get()) {
            (void)command_cell->publish(std::nullopt);
            apply(*operation, cells);
        }
    }
    if (first_reading_in_ && std::exchange(seed_form_, false))
        seed_form(form);
    if (!first_reading_in_)
        return;
    pairing_buttons(form);
    revocation_rows(form);
    home_peer_rows(form);
    health(Clock::now());
}

// ---- files ------------------------------------------------------------------

void MeshModel::look(MeshLook what, AfterLook then)
{
    look_waiting_ |= what;
    if (then)
        after_look_waiting_.push_back(std::move(then));
    if (!look_out_)
        post_look(cells_);
}

void MeshModel::follow_stored_continuity()
{
    MeshLook what;
    what.continuity = true;
    look(what, {});
}

void MeshModel::post_look(const FrameCells*)
{
    const MeshLook what = std::exchange(look_waiting_, MeshLook{});
    auto then = std::exchange(after_look_waiting_, {});
    look_out_ = true;
    files_.post([env = env_, what, shown = relay_config_, seen = provenance_mtime_,
                 then = std::move(then)](const JobScope& read) mutable -> FilesWorker::Finish {
        auto reading = read_mesh(env, what, shown, seen);
        return [read, reading = std::move(reading), what, then = std::move(then)](MeshModel& model,
                                                                                  const FrameCells& cells) mutable {
            model.look_out_ = false;
            model.take_reading(std::move(reading), what, cells);
            for (auto& step : then)
                step(model, cells, read);
            if (model.look_waiting_.any() || !model.after_look_waiting_.empty())
                model.post_look(&cells);
        };
    });
}

void MeshModel::take_reading(MeshReading reading, const MeshLook&, const FrameCells&)
{
    const bool first = !std::exchange(first_reading_in_, true);
    bool changed = first;
    if (reading.relay_config) {
        relay_config_error_ = *reading.relay_config
                                  ? std::nullopt
                                  : std::optional<std::string>(reading.relay_config->error().text);
        if (*reading.relay_config) {
            changed |= take(relay_config_, std::move(**reading.relay_config));
        } else {
            changed |= take(relay_config_, vesk_relay::RelayConfig::defaults());
            if (first)
                config_unreadable_ = "Configuration could not be read: " + reading.relay_config->error().text;
        }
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
            changed |= take(device_list_error_, std::optional<std::string>(devices.error().text));
        }
    }
    if (reading.peer_health)
        peer_last_seen_ = std::move(*reading.peer_health);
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
        removals_pending_ = reading.pending_removals;
    }
    if (reading.provenance) {
        provenance_ = std::move(reading.provenance->provenance);
        provenance_error_ = std::move(reading.provenance->error);
        provenance_mtime_ = reading.provenance->modified;
        changed = true;
    }
    if (changed)
        structure_dirty_ = true;
}

void MeshModel::record_peer_seen(const std::string& peer, std::uint64_t seen)
{
    if (!env_.folders)
        return;
    files_.post([folders = *env_.folders, peer, seen]() -> FilesWorker::Finish {
        // The record is a courtesy to the next opening: a change that fails
        // leaves the page as it is.
        (void)::device_mesh::record_home_peer_seen(folders.identity_root, peer, seen, folders.system_root);
        return {};
    });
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

} // namespace settings::panes::device_mesh
