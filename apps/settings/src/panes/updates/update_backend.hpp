#pragma once

// The image-based update machinery as the Updates pane changes and reads it:
// the automatic-update timer, the deployments, the update policy and device
// firmware. Every operation runs one bounded program or a short series of
// firmware calls and holds no state, so the pane and its workers share one
// back end.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "base/system_paths.hpp"
#include "os_actions/firmware.hpp"

namespace settings::panes::updates {

// A state the machine may not report: on, off, or not known.
enum class TriState : std::uint8_t { On, Off, Undetermined };

// The three download schedules, as shown and as the operations carry them.
inline constexpr std::string_view schedule_labels[] = {"System schedule", "Daily", "Weekly"};
// The only actions the policy service unit is started with.
inline constexpr std::string_view policy_actions[] = {"schedule-system", "schedule-daily", "schedule-weekly",
                                                      "metered-allow", "metered-avoid"};

inline constexpr std::string_view update_timer = "bootc-fetch-apply-updates.timer";
inline constexpr std::string_view update_journal_unit = "bootc-fetch-apply-updates.service";
inline constexpr std::string_view update_service = "vesk-deployment-update.service";
inline constexpr std::string_view rollback_service = "vesk-deployment-rollback.service";
inline constexpr std::string_view rollback_confirm_timer = "vesk-rollback-confirm.timer";
inline constexpr std::string_view policy_file = "/var/lib/vesk/update-policy";

struct FirmwareLists {
    std::vector<os_actions::firmware::FirmwareUpdate> updates;
    std::vector<os_actions::firmware::FirmwareHistoryEntry> history;
};

class UpdateBackend {
public:
    virtual ~UpdateBackend() = default;

    virtual TriState automatic_updates_state() = 0;
    virtual vesk::Status set_automatic_updates(bool enabled) = 0;
    // The previous image, when the machine keeps one.
    virtual std::optional<std::string> rollback_image_label() = 0;
    virtual vesk::Status roll_back() = 0;
    virtual std::string update_schedule() = 0;
    virtual vesk::Status set_update_schedule(std::string_view label) = 0;
    virtual bool metered_downloads_allowed() = 0;
    virtual vesk::Status set_metered_downloads(bool allowed) = 0;
    virtual vesk::Status run_update_service() = 0;
    virtual vesk::Result<FirmwareLists> refresh_firmware() = 0;
};

// How long each kind of command may run, in whole seconds.
struct CommandLimits {
    std::uint64_t read = 10;
    std::uint64_t change = 30;
    std::uint64_t rollback = 300;
    std::uint64_t update = 1800;
};

// Over "systemctl" and "bootc" on PATH, the policy file under `paths` and
// the firmware service (none: every firmware call fails saying so).
class SystemUpdateBackend final : public UpdateBackend {
public:
    SystemUpdateBackend(std::shared_ptr<os_actions::firmware::Firmware> firmware, vesk::SystemPaths paths,
                        CommandLimits limits = {});

    TriState automatic_updates_state() override;
    vesk::Status set_automatic_updates(bool enabled) override;
    std::optional<std::string> rollback_image_label() override;
    vesk::Status roll_back() override;
    std::string update_schedule() override;
    vesk::Status set_update_schedule(std::string_view label) override;
    bool metered_downloads_allowed() override;
    vesk::Status set_metered_downloads(bool allowed) override;
    vesk::Status run_update_service() override;
    vesk::Result<FirmwareLists> refresh_firmware() override;

    // Starts the policy unit for one of the five actions; refuses any other.
    vesk::Status run_update_policy(std::string_view action);
    std::map<std::string, std::string, std::less<>> read_update_policy() const;

private:
    std::shared_ptr<os_actions::firmware::Firmware> firmware_;
    vesk::SystemPaths paths_;
    CommandLimits limits_;
};

// "systemctl reboot"; an exit failure is its decoded standard error.
vesk::Status restart_system();

// The policy file's settings: split at the first "=", key and value trimmed,
// lines without "=" ignored, the last occurrence of a key winning.
std::map<std::string, std::string, std::less<>> parse_update_policy(std::string_view text);
// The label of a policy's "schedule" value ("System schedule" for any other).
std::string_view schedule_label_of(const std::map<std::string, std::string, std::less<>>& policy);

// The text "enabled"/"enabled-runtime" → On, "disabled" → Off, else not known.
TriState timer_state_of(std::string_view is_enabled_output);

} // namespace settings::panes::updates
