/*
 * Gives the time, power, update, storage and user operations their JSON form, and defines their
 * codecs and special members. All five follow one pattern: describe_json maps a wrapper's variants
 * to written names, the codec macro makes the type readable and writable, and the value macro
 * defines construction, copying and equality. A new operation type here needs all three, and a new
 * variant needs an entry in its description. The resulting JSON is also the tail of each
 * operation's key, so a changed name or field alters both.
 */
#include "actions/system_operations.hpp"

#include "base/json/codec.hpp"

namespace settings::actions {

auto describe_json(vesk::json::Tag<TimeDateOperation>)
{
    using namespace vesk::json;
    using O = TimeDateOperation;
    // The field name is part of the format too: choosing the 24-hour clock is written
    // {"SetHourCycle":{"h24":true}}.
    return external_enum(
        "TimeDateOperation", &O::value,
        struct_variant<O::SetAutomaticTime>("SetAutomaticTime", field("enabled", &O::SetAutomaticTime::enabled)),
        struct_variant<O::SetTimezone>("SetTimezone", field("timezone", &O::SetTimezone::timezone)),
        struct_variant<O::SetHourCycle>("SetHourCycle", field("h24", &O::SetHourCycle::h24)));
}

auto describe_json(vesk::json::Tag<PowerOperation>)
{
    using namespace vesk::json;
    using O = PowerOperation;
    // SetSuspendTimeout alone takes two fields here, because its timeout belongs to a profile;
    // blank and lock timeouts carry just a label. Both fields enter the operation key, so the same
    // label under two profiles gives two separate pending operations.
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

auto describe_json(vesk::json::Tag<UpdateOperation>)
{
    using namespace vesk::json;
    using O = UpdateOperation;
    // The first six variants carry no data and are written as a bare string, so a check has the
    // payload "Check" with its quotes and the key settings.update-operation:"Check". The last
    // three are objects, as in {"SetAutomatic":{"enabled":true}}. Giving a unit variant a field
    // would change its form from string to object.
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

auto describe_json(vesk::json::Tag<StorageOperation>)
{
    using namespace vesk::json;
    using O = StorageOperation;
    // With no fields anywhere, only four payloads exist, and so only four operation keys. Two
    // requests to clean up caches cannot be told apart by key.
    return external_enum(
        "StorageOperation", &O::value,
        unit_variant<O::CleanupCaches>("CleanupCaches"),
        unit_variant<O::FreeSyncedFiles>("FreeSyncedFiles"),
        unit_variant<O::OpenDisks>("OpenDisks"),
        unit_variant<O::OpenBackups>("OpenBackups"));
}

auto describe_json(vesk::json::Tag<UserOperation>)
{
    using namespace vesk::json;
    using O = UserOperation;
    // Each variant starts with the username, so operations on different accounts get different
    // keys. The remaining field counts as well:
    // {"Remove":{"username":"guest","remove_files":false}} and the same request with true are two
    // distinct operations.
    return external_enum(
        "UserOperation", &O::value,
        struct_variant<O::SetAdmin>("SetAdmin", field("username", &O::SetAdmin::username), field("admin", &O::SetAdmin::admin)),
        struct_variant<O::SetAutologin>("SetAutologin", field("username", &O::SetAutologin::username), field("enabled", &O::SetAutologin::enabled)),
        struct_variant<O::Remove>("Remove", field("username", &O::Remove::username), field("remove_files", &O::Remove::remove_files)));
}

} // namespace settings::actions

// These take fully qualified names because they are expanded at global scope, and they follow the
// describe_json functions, whose auto return types are known only once their bodies have been
// seen.
VESK_JSON_DEFINE_CODEC(settings::actions::TimeDateOperation);
VESK_JSON_DEFINE_CODEC(settings::actions::PowerOperation);
VESK_JSON_DEFINE_CODEC(settings::actions::UpdateOperation);
VESK_JSON_DEFINE_CODEC(settings::actions::StorageOperation);
VESK_JSON_DEFINE_CODEC(settings::actions::UserOperation);

namespace settings::actions {

// The special members are defaulted here rather than in the class, so this is where the compiler
// generates the copy, move, destruction and comparison code for each variant. A type declared with
// VESK_OUT_OF_LINE_VALUE but left out of such a list fails at link time once those members are
// used.
VESK_DEFINE_OUT_OF_LINE_VALUE(TimeDateOperation);
VESK_DEFINE_OUT_OF_LINE_VALUE(PowerOperation);
VESK_DEFINE_OUT_OF_LINE_VALUE(UpdateOperation);
VESK_DEFINE_OUT_OF_LINE_VALUE(StorageOperation);
VESK_DEFINE_OUT_OF_LINE_VALUE(UserOperation);

} // namespace settings::actions
