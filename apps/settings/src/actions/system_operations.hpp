#pragma once

// Changes of time and date, power, updates, storage and local users, each
// carried as JSON by its own operation action. Labels are passed as the
// catalogue offers them; which labels are accepted is decided when the
// operation is validated, not here.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "actions/out_of_line_value.hpp"
#include "base/json/codec_fwd.hpp"

namespace settings::actions {

// Argument of "settings.time-date-operation". Variants in declaration order, which is also the order
// of their names in a refusal.
struct TimeDateOperation {
    struct SetAutomaticTime {
        bool enabled;
        bool operator==(const SetAutomaticTime&) const = default;
    };
    struct SetTimezone {
        std::string timezone;
        bool operator==(const SetTimezone&) const = default;
    };
    // True for the 24-hour clock.
    struct SetHourCycle {
        bool h24;
        bool operator==(const SetHourCycle&) const = default;
    };

    using Variant = std::variant<SetAutomaticTime, SetTimezone, SetHourCycle>;
    Variant value;

    VESK_OUT_OF_LINE_VALUE(TimeDateOperation);
    template <typename V>
        requires std::is_constructible_v<Variant, V&&>
    TimeDateOperation(V&& v) : value(std::forward<V>(v))
    {
    }
};

// Argument of "settings.power-operation". Variants in declaration order, which is also the order
// of their names in a refusal.
struct PowerOperation {
    struct SetChargeLimit {
        std::uint32_t percent;
        bool operator==(const SetChargeLimit&) const = default;
    };
    struct SetProfile {
        std::string profile;
        bool operator==(const SetProfile&) const = default;
    };
    struct SetAutoSuspend {
        bool enabled;
        bool operator==(const SetAutoSuspend&) const = default;
    };
    struct SetBlankTimeout {
        std::string label;
        bool operator==(const SetBlankTimeout&) const = default;
    };
    struct SetLockTimeout {
        std::string label;
        bool operator==(const SetLockTimeout&) const = default;
    };
    // Suspend time-out of one power profile, by label.
    struct SetSuspendTimeout {
        std::string profile;
        std::string label;
        bool operator==(const SetSuspendTimeout&) const = default;
    };
    struct SetLidAction {
        std::string action;
        bool operator==(const SetLidAction&) const = default;
    };
    struct SetPowerKeyAction {
        std::string action;
        bool operator==(const SetPowerKeyAction&) const = default;
    };
    struct SetCriticalAction {
        std::string action;
        bool operator==(const SetCriticalAction&) const = default;
    };

    using Variant = std::variant<SetChargeLimit, SetProfile, SetAutoSuspend, SetBlankTimeout, SetLockTimeout, SetSuspendTimeout, SetLidAction, SetPowerKeyAction, SetCriticalAction>;
    Variant value;

    VESK_OUT_OF_LINE_VALUE(PowerOperation);
    template <typename V>
        requires std::is_constructible_v<Variant, V&&>
    PowerOperation(V&& v) : value(std::forward<V>(v))
    {
    }
};

// Argument of "settings.update-operation". Variants in declaration order, which is also the order
// of their names in a refusal.
struct UpdateOperation {
    struct Check {
        bool operator==(const Check&) const = default;
    };
    struct Restart {
        bool operator==(const Restart&) const = default;
    };
    // Opens the Updates section to review a rollback; a user-interface operation.
    struct ReviewRollback {
        bool operator==(const ReviewRollback&) const = default;
    };
    struct Rollback {
        bool operator==(const Rollback&) const = default;
    };
    struct RefreshFirmware {
        bool operator==(const RefreshFirmware&) const = default;
    };
    struct InstallFirmware {
        bool operator==(const InstallFirmware&) const = default;
    };
    struct SetAutomatic {
        bool enabled;
        bool operator==(const SetAutomatic&) const = default;
    };
    struct SetSchedule {
        std::string schedule;
        bool operator==(const SetSchedule&) const = default;
    };
    struct SetMetered {
        bool allowed;
        bool operator==(const SetMetered&) const = default;
    };

    using Variant = std::variant<Check, Restart, ReviewRollback, Rollback, RefreshFirmware, InstallFirmware, SetAutomatic, SetSchedule, SetMetered>;
    Variant value;

    VESK_OUT_OF_LINE_VALUE(UpdateOperation);
    template <typename V>
        requires std::is_constructible_v<Variant, V&&>
    UpdateOperation(V&& v) : value(std::forward<V>(v))
    {
    }
};

// Argument of "settings.storage-operation". Variants in declaration order, which is also the order
// of their names in a refusal.
struct StorageOperation {
    struct CleanupCaches {
        bool operator==(const CleanupCaches&) const = default;
    };
    struct FreeSyncedFiles {
        bool operator==(const FreeSyncedFiles&) const = default;
    };
    struct OpenDisks {
        bool operator==(const OpenDisks&) const = default;
    };
    struct OpenBackups {
        bool operator==(const OpenBackups&) const = default;
    };

    using Variant = std::variant<CleanupCaches, FreeSyncedFiles, OpenDisks, OpenBackups>;
    Variant value;

    VESK_OUT_OF_LINE_VALUE(StorageOperation);
    template <typename V>
        requires std::is_constructible_v<Variant, V&&>
    StorageOperation(V&& v) : value(std::forward<V>(v))
    {
    }
};

// Argument of "settings.user-operation". Variants in declaration order, which is also the order
// of their names in a refusal.
struct UserOperation {
    // Without a direction the account's role is turned the other way from
    // the one it holds when the change is made.
    struct SetAdmin {
        std::string username;
        std::optional<bool> admin;
        bool operator==(const SetAdmin&) const = default;
    };
    // Without a direction automatic login is turned the other way from the
    // one in force when the change is made.
    struct SetAutologin {
        std::string username;
        std::optional<bool> enabled;
        bool operator==(const SetAutologin&) const = default;
    };
    // Deletes the account, with its files when `remove_files` is true.
    struct Remove {
        std::string username;
        bool remove_files;
        bool operator==(const Remove&) const = default;
    };

    using Variant = std::variant<SetAdmin, SetAutologin, Remove>;
    Variant value;

    VESK_OUT_OF_LINE_VALUE(UserOperation);
    template <typename V>
        requires std::is_constructible_v<Variant, V&&>
    UserOperation(V&& v) : value(std::forward<V>(v))
    {
    }
};

} // namespace settings::actions

VESK_JSON_DECLARE_CODEC(settings::actions::TimeDateOperation);
VESK_JSON_DECLARE_CODEC(settings::actions::PowerOperation);
VESK_JSON_DECLARE_CODEC(settings::actions::UpdateOperation);
VESK_JSON_DECLARE_CODEC(settings::actions::StorageOperation);
VESK_JSON_DECLARE_CODEC(settings::actions::UserOperation);
