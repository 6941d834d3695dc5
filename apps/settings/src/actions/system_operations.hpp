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

#include "base/json/codec.hpp"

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

    TimeDateOperation() = default;
    template <typename V>
        requires std::is_constructible_v<Variant, V&&>
    TimeDateOperation(V&& v) : value(std::forward<V>(v))
    {
    }

    bool operator==(const TimeDateOperation&) const = default;
};

inline auto describe_json(vesk::json::Tag<TimeDateOperation>)
{
    using namespace vesk::json;
    using O = TimeDateOperation;
    return external_enum(
        "TimeDateOperation", &O::value,
        struct_variant<O::SetAutomaticTime>("SetAutomaticTime", field("enabled", &O::SetAutomaticTime::enabled)),
        struct_variant<O::SetTimezone>("SetTimezone", field("timezone", &O::SetTimezone::timezone)),
        struct_variant<O::SetHourCycle>("SetHourCycle", field("h24", &O::SetHourCycle::h24)));
}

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

    PowerOperation() = default;
    template <typename V>
        requires std::is_constructible_v<Variant, V&&>
    PowerOperation(V&& v) : value(std::forward<V>(v))
    {
    }

    bool operator==(const PowerOperation&) const = default;
};

inline auto describe_json(vesk::json::Tag<PowerOperation>)
{
    using namespace vesk::json;
    using O = PowerOperation;
    return external_enum(
        "PowerOperation", &O::value,
        struct_variant<O::SetChargeLimit>("SetChargeLimit", field("percent", &O::SetChargeLimit::percent)),
        struct_variant<O::SetProfile>("SetProfile", field("profile", &O::SetProfile::profile)),
        struct_variant<O::SetAutoSuspend>("SetAutoSuspend", field("enabled", &O::SetAutoSuspend::enabled)),
        struct_variant<O::SetBlankTimeout>("SetBlankTimeout", field("label", &O::SetBlankTimeout::label)),
        struct_variant<O::SetLockTimeout>("SetLockTimeout", field("label", &O::SetLockTimeout::label)),
        struct_variant<O::SetSuspendTimeout>("SetSuspendTimeout", field("profile", &O::SetSuspendTimeout::profile), field("label", &O::SetSuspendTimeout::label)),
        struct_variant<O::SetLidAction>("SetLidAction", field("action", &O::SetLidAction::action)),
        struct_variant<O::SetPowerKeyAction>("SetPowerKeyAction", field("action", &O::SetPowerKeyAction::action)),
        struct_variant<O::SetCriticalAction>("SetCriticalAction", field("action", &O::SetCriticalAction::action)));
}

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

    UpdateOperation() = default;
    template <typename V>
        requires std::is_constructible_v<Variant, V&&>
    UpdateOperation(V&& v) : value(std::forward<V>(v))
    {
    }

    bool operator==(const UpdateOperation&) const = default;
};

inline auto describe_json(vesk::json::Tag<UpdateOperation>)
{
    using namespace vesk::json;
    using O = UpdateOperation;
    return external_enum(
        "UpdateOperation", &O::value,
        unit_variant<O::Check>("Check"),
        unit_variant<O::Restart>("Restart"),
        unit_variant<O::ReviewRollback>("ReviewRollback"),
        unit_variant<O::Rollback>("Rollback"),
        unit_variant<O::RefreshFirmware>("RefreshFirmware"),
        unit_variant<O::InstallFirmware>("InstallFirmware"),
        struct_variant<O::SetAutomatic>("SetAutomatic", field("enabled", &O::SetAutomatic::enabled)),
        struct_variant<O::SetSchedule>("SetSchedule", field("schedule", &O::SetSchedule::schedule)),
        struct_variant<O::SetMetered>("SetMetered", field("allowed", &O::SetMetered::allowed)));
}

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

    StorageOperation() = default;
    template <typename V>
        requires std::is_constructible_v<Variant, V&&>
    StorageOperation(V&& v) : value(std::forward<V>(v))
    {
    }

    bool operator==(const StorageOperation&) const = default;
};

inline auto describe_json(vesk::json::Tag<StorageOperation>)
{
    using namespace vesk::json;
    using O = StorageOperation;
    return external_enum(
        "StorageOperation", &O::value,
        unit_variant<O::CleanupCaches>("CleanupCaches"),
        unit_variant<O::FreeSyncedFiles>("FreeSyncedFiles"),
        unit_variant<O::OpenDisks>("OpenDisks"),
        unit_variant<O::OpenBackups>("OpenBackups"));
}

// Argument of "settings.user-operation". Variants in declaration order, which is also the order
// of their names in a refusal.
struct UserOperation {
    struct SetAdmin {
        std::string username;
        bool admin;
        bool operator==(const SetAdmin&) const = default;
    };
    struct SetAutologin {
        std::string username;
        bool enabled;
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

    UserOperation() = default;
    template <typename V>
        requires std::is_constructible_v<Variant, V&&>
    UserOperation(V&& v) : value(std::forward<V>(v))
    {
    }

    bool operator==(const UserOperation&) const = default;
};

inline auto describe_json(vesk::json::Tag<UserOperation>)
{
    using namespace vesk::json;
    using O = UserOperation;
    return external_enum(
        "UserOperation", &O::value,
        struct_variant<O::SetAdmin>("SetAdmin", field("username", &O::SetAdmin::username), field("admin", &O::SetAdmin::admin)),
        struct_variant<O::SetAutologin>("SetAutologin", field("username", &O::SetAutologin::username), field("enabled", &O::SetAutologin::enabled)),
        struct_variant<O::Remove>("Remove", field("username", &O::Remove::username), field("remove_files", &O::Remove::remove_files)));
}

} // namespace settings::actions
