#pragma once

// The live state of the device that a device-local operation is checked
// against before its pane is asked to perform it. Read afresh for every
// check, on the operation executor's worker: nothing here is cached, and a
// read may wait on a service.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "media/audio.hpp"
#include "os_actions/battery.hpp"
#include "os_actions/bluez.hpp"
#include "os_actions/network.hpp"
#include "os_actions/printing.hpp"
#include "settings_store/hardware/display.hpp"

namespace os_actions {
struct Services;
}
namespace sim {
class Machine;
}

namespace settings::executor {

struct LocalUser {
    std::string name;
    std::uint64_t uid = 0;
};

// The people's accounts of this device and who is signed in.
struct LocalUsers {
    std::vector<LocalUser> users;
    std::optional<std::string> session_user;
};

class LiveState {
public:
    virtual ~LiveState() = default;

    // Error, none (no wired networking), or the wired device's state.
    virtual vesk::Result<std::optional<os_actions::network::WiredState>> wired() = 0;
    virtual vesk::Result<std::vector<os_actions::bluez::BluetoothDevice>> bluetooth_devices() = 0;
    virtual vesk::Result<bool> bluetooth_powered() = 0;
    // Error, none (no charge control), or the charge control in force.
    virtual vesk::Result<std::optional<os_actions::battery::ChargeCapability>> charge_capability() = 0;
    // The lists, or why the printing system could not tell them.
    virtual vesk::Result<std::vector<os_actions::printing::PrintQueue>> print_queues() = 0;
    virtual vesk::Result<std::vector<os_actions::printing::PrintJob>> print_jobs() = 0;
    // The graph, or why it cannot be read (the audio system did not answer,
    // or is not there).
    virtual vesk::Result<media::audio::AudioGraph> audio_graph() = 0;
    // None when the display hardware snapshot cannot be read.
    virtual std::optional<settings_store::hardware::DisplayHardwareSnapshot> display_snapshot() = 0;
    // The accounts as the account files list them; no service is asked.
    virtual vesk::Result<LocalUsers> local_users() = 0;
    // Whether the account logs in by itself, as the accounts service says.
    virtual vesk::Result<bool> automatic_login(const std::string& username) = 0;
};

// A state nobody has read: every answer is empty, and asking for one is
// noted. A check run against it first tells whether it needs the device at
// all: one that never asks is answered here and now, one that asks runs
// again, off the interface thread, against the live state.
class UnreadState final : public LiveState {
public:
    bool asked() const { return asked_; }

    vesk::Result<std::optional<os_actions::network::WiredState>> wired() override;
    vesk::Result<std::vector<os_actions::bluez::BluetoothDevice>> bluetooth_devices() override;
    vesk::Result<bool> bluetooth_powered() override;
    vesk::Result<std::optional<os_actions::battery::ChargeCapability>> charge_capability() override;
    vesk::Result<std::vector<os_actions::printing::PrintQueue>> print_queues() override;
    vesk::Result<std::vector<os_actions::printing::PrintJob>> print_jobs() override;
    vesk::Result<media::audio::AudioGraph> audio_graph() override;
    std::optional<settings_store::hardware::DisplayHardwareSnapshot> display_snapshot() override;
    vesk::Result<LocalUsers> local_users() override;
    vesk::Result<bool> automatic_login(const std::string& username) override;

private:
    vesk::Error unread();
    bool asked_ = false;
};

// Where the live state comes from in the running application. Every member
// may be absent (the machine could not be opened); the answers then say so
// or count as empty.
struct LiveSources {
    std::shared_ptr<const os_actions::Services> services;
    std::shared_ptr<media::audio::AudioEnumerator> audio;
    // Defaults to DisplayHardwareSnapshot::load.
    std::function<std::optional<settings_store::hardware::DisplayHardwareSnapshot>()> display_snapshot;
    std::function<vesk::Result<LocalUsers>()> local_users;
};

class ServicesLiveState final : public LiveState {
public:
    explicit ServicesLiveState(LiveSources sources);

    vesk::Result<std::optional<os_actions::network::WiredState>> wired() override;
    vesk::Result<std::vector<os_actions::bluez::BluetoothDevice>> bluetooth_devices() override;
    vesk::Result<bool> bluetooth_powered() override;
    vesk::Result<std::optional<os_actions::battery::ChargeCapability>> charge_capability() override;
    vesk::Result<std::vector<os_actions::printing::PrintQueue>> print_queues() override;
    vesk::Result<std::vector<os_actions::printing::PrintJob>> print_jobs() override;
    vesk::Result<media::audio::AudioGraph> audio_graph() override;
    std::optional<settings_store::hardware::DisplayHardwareSnapshot> display_snapshot() override;
    vesk::Result<LocalUsers> local_users() override;
    vesk::Result<bool> automatic_login(const std::string& username) override;

private:
    LiveSources sources_;
};

// The login accounts as the Users pane reads them: the system root's passwd
// and group, and the session's USER.
vesk::Result<LocalUsers> local_users_of();

// Every source over the services the application built, whichever machine
// they serve; without services every source reads as empty.
LiveSources live_sources_of(std::shared_ptr<const os_actions::Services> services);

} // namespace settings::executor
