/*
 * Builds the Power and Updates section resources and the bindings the panes attach to their
 * controls. Small tables of verbs, labels and choices become action specs, whose closures make a
 * PowerOperation or UpdateOperation from the arguments when an action is invoked. What the battery
 * and the power service report only shapes the offer: the profile choices, and the charge cap with
 * its percentages. The bindings rebuild a section, or a resource with a single action, and pick
 * one verb from it, so a verb renamed in a table must be renamed in the binding functions too.
 */
#include "section_actions/device/power_update_actions.hpp"

#include <array>
#include <charconv>
#include <string>
#include <vector>

#include "section_actions/device/device_common.hpp"

namespace settings::section_actions::device {

namespace {

using actions::PowerOperation;
using actions::UpdateOperation;
using vesk_actions::ActionArgs;
using vesk_actions::ActionSpec;
using vesk_actions::Resource;

// These texts are at once what is offered and what the operation carries: the chosen one is passed
// on unchanged, so rewording an entry changes the value sent.
const std::vector<std::string> suspend_delays = {"5 minutes", "10 minutes", "15 minutes", "30 minutes",
                                                 "45 minutes", "1 hour", "Never"};
const std::vector<std::string> short_delays = {"1 minute", "5 minutes", "10 minutes", "15 minutes", "30 minutes",
                                               "Never"};
const std::vector<std::string> power_actions = {"Suspend", "Lock screen", "Do nothing"};

// Keeps the order of the offered profiles, which becomes the order of the choices.
std::vector<std::string> profile_labels(const std::vector<os_actions::power::PowerProfile>& offered)
{
    std::vector<std::string> labels;
    for (auto profile : offered)
        labels.emplace_back(os_actions::power::label(profile));
    return labels;
}

// One dropdown. The verb names the action to callers, while the key is internal and selects the
// operation; the two often differ, as in "suspend-after" with the key "default". The choices are
// borrowed and must live until the spec has been built.
struct PowerChoiceRow {
    std::string_view verb;
    std::string_view label;
    const std::vector<std::string>* choices;
    std::string_view key;
};

// Three keys have an operation of their own; any other key is taken as the name of a suspend delay
// and passed along. So "saver" with "10 minutes" gives SetSuspendTimeout{"saver", "10 minutes"},
// and a new row with an unhandled key ends up there too.
ActionSpec power_choice(const PowerChoiceRow& row)
{
    // The closure outlives the row, which sits in a local array of power_section_from, so it holds
    // its own copy of the key and keeps no pointer to the choices.
    return param_spec<PowerOperation>(
        row.verb, row.label, actions::choice_description, {actions::choice_param(*row.choices)},
        [key = std::string(row.key)](const ActionArgs& args) -> PowerOperation {
            std::string choice = text_arg(args, "choice");
            if (key == "active")
                return PowerOperation::SetProfile{std::move(choice)};
            if (key == "blank")
                return PowerOperation::SetBlankTimeout{std::move(choice)};
            if (key == "lock")
                return PowerOperation::SetLockTimeout{std::move(choice)};
            return PowerOperation::SetSuspendTimeout{key, std::move(choice)};
        },
        {"device-local", "power"});
}

// The counterpart of power_choice for what the machine does on an event. Here the last return
// serves "critical" and any key not tested before it.
ActionSpec power_action_choice(const PowerChoiceRow& row)
{
    return param_spec<PowerOperation>(
        row.verb, row.label, actions::choice_description, {actions::choice_param(*row.choices)},
        [key = std::string(row.key)](const ActionArgs& args) -> PowerOperation {
            std::string choice = text_arg(args, "choice");
            if (key == "lid")
                return PowerOperation::SetLidAction{std::move(choice)};
            if (key == "power-key")
                return PowerOperation::SetPowerKeyAction{std::move(choice)};
            return PowerOperation::SetCriticalAction{std::move(choice)};
        },
        {"device-local", "power"});
}

// Offered when no profile listing is at hand. A listing that succeeded but is empty does not fall
// back to these and gives no choices.
const std::vector<std::string> power_profiles = {"Power Saver", "Balanced", "Performance"};

// The percentage a "percent" argument names: trailing "%" signs dropped,
// the rest read whole as an unsigned number.
std::optional<std::uint32_t> parse_percent(std::string_view text)
{
    while (!text.empty() && text.back() == '%')
        text.remove_suffix(1);
    // from_chars takes no sign or leading space for an unsigned value and reports overflow, and
    // the end check refuses leftovers. "80%" and "80%%" give 80; "%", "80 %", "-5" and
    // "4294967296" give none.
    std::uint32_t value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

// Both update switches differ only in the operation they make, so the flag is captured and decides
// when the action is invoked.
ActionSpec update_switch(std::string_view verb, std::string_view label, bool metered)
{
    return param_spec<UpdateOperation>(
        verb, label, actions::switch_description, {actions::switch_param()},
        [metered](const ActionArgs& args) -> UpdateOperation {
            if (metered)
                return UpdateOperation::SetMetered{flag_arg(args)};
            return UpdateOperation::SetAutomatic{flag_arg(args)};
        },
        {"device-local", "system-update"});
}

// The operation is not held here: update_unit_operation finds it by the row's position in the
// table, so the two must be kept in the same order.
struct UpdateUnit {
    std::string_view verb;
    std::string_view label;
};

// The unit actions' operations, by their row.
UpdateOperation update_unit_operation(std::size_t row)
{
    // The default serves row 4 and whatever lies beyond it, so a row added to the table needs a
    // case of its own or it would install firmware.
    switch (row) {
    case 0: return UpdateOperation::Check{};
    case 1: return UpdateOperation::Restart{};
    case 2: return UpdateOperation::Rollback{};
    case 3: return UpdateOperation::RefreshFirmware{};
    default: return UpdateOperation::InstallFirmware{};
    }
}

} // namespace

// Each supported percentage is shown as text, such as 80 as "80%", and parse_percent turns the
// chosen text back into the number. The result is marked privileged, unlike the other Power
// actions made here.
ActionSpec charge_cap_spec(const os_actions::battery::ChargeCapability& capability)
{
    std::vector<std::string> choices;
    for (std::uint32_t percent : capability.supported)
        choices.push_back(std::to_string(percent) + "%");
    vesk_actions::ActionParam percent;
    percent.name = "percent";
    percent.label = "Charge percentage";
    percent.value_kind = vesk_actions::ValueKind::Text;
    // Left out, the limit in force is kept.
    percent = std::move(percent).with_choices(std::move(choices)).optional();
    return param_spec<PowerOperation>(
               "set-charge-cap", "Set battery charge cap", "Choose a supported charge percentage",
               {std::move(percent)},
               [fallback = capability.current](const ActionArgs& args) -> PowerOperation {
                   const auto text = args.text("percent");
                   const auto parsed = text ? parse_percent(*text) : std::nullopt;
                   return PowerOperation::SetChargeLimit{parsed.value_or(fallback)};
               },
               {"device-local", "hardware"})
        .privileged();
}

Resource power_section_from(const std::optional<os_actions::battery::ChargeCapability>& capability,
                            const std::vector<os_actions::power::PowerProfile>* offered)
{
    // Must stay alive until the loop over the choices is done, because the "profile" row points at
    // it.
    const std::vector<std::string> offered_labels = offered ? profile_labels(*offered) : power_profiles;
    Resource section = section_resource_of(sections::power);
    section.actions.push_back(param_spec<PowerOperation>(
        "auto_suspend", "Set automatic suspend", actions::switch_description, {actions::switch_param()},
        [](const ActionArgs& args) { return PowerOperation::SetAutoSuspend{flag_arg(args)}; },
        {"device-local", "power"}));
    // Four rows set suspend delays: "default" is the general one, and the other three keys each
    // name a profile. All of these go through power_choice; the event actions need the second
    // table because their keys lead to other operations.
    const PowerChoiceRow choices[] = {
        {"profile", "Set power profile", &offered_labels, "active"},
        {"suspend-after", "Set idle suspend delay", &suspend_delays, "default"},
        {"blank-after", "Set screen blank delay", &short_delays, "blank"},
        {"lock-after", "Set automatic lock delay", &short_delays, "lock"},
        {"saver-suspend", "Set Power Saver suspend delay", &suspend_delays, "saver"},
        {"balanced-suspend", "Set Balanced suspend delay", &suspend_delays, "balanced"},
        {"performance-suspend", "Set Performance suspend delay", &suspend_delays, "performance"},
    };
    for (const auto& row : choices)
        section.actions.push_back(power_choice(row));
    const PowerChoiceRow action_rows[] = {
        {"lid", "Set lid-close action", &power_actions, "lid"},
        {"power_key", "Set power-key action", &power_actions, "power-key"},
        {"critical", "Set critical-battery action", &power_actions, "critical"},
    };
    for (const auto& row : action_rows)
        section.actions.push_back(power_action_choice(row));
    if (capability)
        section.actions.push_back(charge_cap_spec(*capability));
    return section;
}

// Asks both services and passes on only what they answered. A missing power service and a failed
// listing both leave the offered profiles unset, which leads to the three fixed labels.
Resource power_section(os_actions::battery::Battery& battery, os_actions::power::Power* power)
{
    std::optional<std::vector<os_actions::power::PowerProfile>> offered;
    if (power != nullptr)
        if (auto listed = power->available_power_profiles())
            offered = std::move(*listed);
    // A failed battery read is treated like a battery without a charge cap: the action is left out
    // and the rest of the section still appears. The pointer refers to a local, which lives
    // through the call.
    return power_section_from(battery.charge_capability().value_or(std::nullopt), offered ? &*offered : nullptr);
}

Resource updates_section()
{
    Resource section = section_resource_of(sections::updates);
    section.actions.push_back(update_switch("automatic", "Set automatic updates", false));
    constexpr UpdateUnit units[] = {
        {"check", "Check for updates"},
        {"restart", "Restart into staged update"},
        {"rollback", "Roll back to previous image"},
        {"refresh-firmware", "Refresh firmware updates"},
        {"install-firmware", "Install firmware updates"},
    };
    // A row whose operation cannot be encoded is skipped, and the others keep their operations
    // because the row number, not the count of added actions, selects them.
    for (std::size_t row = 0; row < std::size(units); ++row) {
        const UpdateOperation operation = update_unit_operation(row);
        auto spec = unit_spec(units[row].verb, units[row].label, operation, {"device-local", "system-update"});
        if (!spec)
            continue;
        // This is the operation's position among the alternatives of its variant, not the table
        // row: refreshing firmware is row 3 but index 4. Reordering those alternatives would move
        // the marks set below to other actions.
        const std::size_t index = operation.value.index();
        if (index == 1 || index == 3 || index == 5)
            spec = std::move(*spec).destructive();
        // Checking and refreshing change nothing the user would have to
        // confirm: they carry the effect property of a non-effect action.
        if (index == 0 || index == 4)
            spec->effects[1] = 0;
        section.actions.push_back(std::move(*spec));
    }
    // Built directly and not by unit_spec, because it takes the interface kind. It is a separate
    // verb from "rollback", so that the Updates pane can bind one button to the review and another
    // to the rollback itself.
    auto review = vesk_actions::ActionSpec::new_unit(
        "review-rollback", "Review rollback", interface_kind, actions::update_operation_id,
        actions::from_operation(actions::update_operation_id, UpdateOperation(UpdateOperation::ReviewRollback{})));
    if (review)
        section.actions.push_back(std::move(*review));
    section.actions.push_back(param_spec<UpdateOperation>(
        "schedule", "Set update schedule", actions::choice_description,
        {actions::choice_param({"System schedule", "Daily", "Weekly"})},
        [](const ActionArgs& args) { return UpdateOperation::SetSchedule{text_arg(args, "choice")}; },
        {"device-local", "system-update"}));
    section.actions.push_back(update_switch("metered", "Set metered-network update policy", true));
    return section;
}

std::optional<vesk_actions::ActionBinding> power_unit_binding()
{
    return bind_action(power_section_from(std::nullopt), "auto_suspend", bool_value_argument());
}

// Built without a capability or a profile listing, so "set-charge-cap" is never found here and the
// "profile" dropdown is bound with the three fixed labels.
std::optional<vesk_actions::ActionBinding> power_control_binding(std::string_view verb)
{
    const Resource section = power_section_from(std::nullopt);
    const ActionSpec* spec = section.find_action(verb);
    // Refuses an unknown verb, and also a known one whose first parameter is not a choice, since
    // the binding supplies a "choice" argument.
    if (spec == nullptr || spec->params.empty() || spec->params[0].name != "choice")
        return std::nullopt;
    return bind_action(section, verb, choice_argument());
}

std::optional<vesk_actions::ActionBinding> charge_cap_binding(const os_actions::battery::ChargeCapability& capability)
{
    // The action is put on a bare Power section, so no service has to be asked again and the
    // choices are those of the given capability.
    Resource resource = section_resource_of(sections::power).with_action(charge_cap_spec(capability));
    return bind_action(resource, "set-charge-cap", percent_argument());
}

std::optional<vesk_actions::ActionBinding> updates_control_binding(std::string_view verb)
{
    // Only these two verbs take a switch value; the section's other verbs must not be bound to a
    // boolean.
    if (verb != "automatic" && verb != "metered")
        return std::nullopt;
    return bind_action(updates_section(), verb, bool_value_argument());
}

std::optional<vesk_actions::ActionBinding> update_schedule_binding()
{
    return bind_action(updates_section(), "schedule", choice_argument());
}

std::optional<vesk_actions::ActionBinding> updates_unit_binding(std::string_view button_id)
{
    struct Button {
        std::string_view id;
        std::string_view verb;
    };
    // Several buttons may share a verb, as both restart buttons do. The plain rollback button only
    // opens the review, and its confirm button carries the "rollback" verb.
    static constexpr std::array<Button, 7> buttons{{
        {"settings.updates.check", "check"},
        {"settings.updates.restart", "restart"},
        {"settings.updates.firmware.restart", "restart"},
        {"settings.updates.firmware.refresh", "refresh-firmware"},
        {"settings.updates.firmware.install", "install-firmware"},
        {"settings.updates.rollback", "review-rollback"},
        {"settings.updates.rollback.confirm", "rollback"},
    }};
    for (const auto& button : buttons)
        if (button.id == button_id)
            return bind_unit_action(updates_section(), button.verb);
    return std::nullopt;
}

} // namespace settings::section_actions::device
