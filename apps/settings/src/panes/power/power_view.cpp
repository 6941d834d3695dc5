#include "panes/power/power_view.hpp"

#include <string>
#include <utility>
#include <vector>

#include "base/panic.hpp"
#include "panes/power/power_labels.hpp"
#include "section_actions/device/power_update_actions.hpp"
#include "vesk_ui/theme.hpp"
#include "vesk_ui/widgets/dropdown.hpp"
#include "vesk_ui/widgets/progress_bar.hpp"
#include "vesk_ui/widgets/sparkline.hpp"
#include "vesk_ui/widgets/toggle.hpp"
#include "widgets/builders.hpp"

namespace settings::panes::power {

namespace {

using os_actions::battery::ChargeControlKind;
namespace device = section_actions::device;

// The look's rows, as this view composes them: one control or value at the
// trailing edge of each row, captions and charts inside the card.
vesk_ui::WidgetBox control_row(std::string_view label, vesk_ui::WidgetBox control)
{
    return vesk_ui::boxed(widgets::list_row(label).with_trailing(std::move(control)));
}

vesk_ui::WidgetBox value_row(std::string_view label, std::string_view value)
{
    return widgets::value_list_row(label, value);
}

vesk_ui::WidgetBox caption(std::string_view text) { return widgets::card_content(widgets::caption(text)); }

struct Choice {
    std::string_view key;
    std::string_view label;
    std::vector<std::string> options;
    std::string placeholder;
    std::optional<vesk_actions::ActionBinding> binding;
    // The text the program stops with when the binding is missing: the
    // catalogue always offers these actions.
    std::string_view contract;
    bool with_id = true;
    // Off while the control's change is out to the service.
    bool enabled = true;
};

vesk_ui::WidgetBox dropdown(Choice choice, const collab_doc::Document& form, choices::ChoiceControls& choices)
{
    if (!choice.binding)
        vesk::panic(std::string(choice.contract));
    std::string key(choice.key);
    auto cell = choices.cell(key, choice.options, form);
    auto widget = vesk_ui::Dropdown(std::move(choice.options), key, std::string(choice.label))
                      .from_state(std::move(cell))
                      .with_placeholder(std::move(choice.placeholder))
                      .on_action(std::move(*choice.binding))
                      .with_enabled(choice.enabled);
    if (choice.with_id)
        widget = std::move(widget).with_id(key);
    return control_row(choice.label, widgets::fixed_width_220(vesk_ui::boxed(std::move(widget))));
}

std::string_view control_caption(ChargeControlKind kind)
{
    switch (kind) {
    case ChargeControlKind::KernelStop:
        return "The kernel exposes a hardware stop threshold. A lower cap can reduce long-term battery wear.";
    case ChargeControlKind::KernelStartStop:
        return "The kernel exposes start and stop thresholds; Vesk adjusts the start only when required by a lower "
               "cap.";
    case ChargeControlKind::DiscreteConservation:
        return "This laptop exposes a discrete conservation mode, so only its real hardware choices are offered.";
    case ChargeControlKind::PlatformPaired:
        return "The platform uses paired start/end thresholds; Vesk preserves a safe charging window.";
    }
    return "";
}

void charge_cap_rows(const PowerModel& model, const collab_doc::Document& form, choices::ChoiceControls& choices,
                     std::vector<vesk_ui::WidgetBox>& rows)
{
    const auto& capability = model.charge_capability();
    if (!capability) {
        // The control is there but cannot be used, and says why.
        auto unavailable = vesk_ui::Dropdown({}, std::string(keys::charge_limit), "Charge cap")
                               .with_id(std::string(keys::charge_limit))
                               .with_placeholder("Not supported by this hardware")
                               .with_enabled(false);
        rows.push_back(control_row("Charge cap", widgets::fixed_width_220(vesk_ui::boxed(std::move(unavailable)))));
        return;
    }
    std::vector<std::string> options;
    for (std::uint32_t percent : capability->supported)
        options.push_back(percent_label(percent));
    rows.push_back(dropdown({keys::charge_limit, "Charge cap", std::move(options), percent_label(capability->current),
                             device::charge_cap_binding(*capability),
                             "charge-cap resource exists when the hardware control is visible", true,
                             !model.charge_cap_pending()},
                            form, choices));
    rows.push_back(caption(control_caption(capability->kind)));
}

vesk_ui::WidgetBox battery_card(const PowerModel& model, const collab_doc::Document& form, choices::ChoiceControls& choices)
{
    const auto& battery = model.battery();
    std::vector<vesk_ui::WidgetBox> rows;
    rows.push_back(widgets::card_content(
        vesk_ui::boxed(vesk_ui::ProgressBar(static_cast<float>(battery.charge_percent) / 100.0f))));
    rows.push_back(value_row("Charge", percent_label(battery.charge_percent)));
    rows.push_back(value_row("Status", battery.summary()));
    if (battery.cycles)
        rows.push_back(value_row("Charge cycles", std::to_string(*battery.cycles)));
    if (auto health = battery.health_percent()) {
        rows.push_back(value_row("Battery health", percent_label(*health)));
        rows.push_back(caption(battery.health_explanation()));
    } else {
        rows.push_back(value_row("Battery health", "Not reported by this device"));
    }
    if (model.history().size() >= 2) {
        vesk_ui::Sparkline chart;
        for (const auto& sample : model.history())
            chart.values.push_back(static_cast<float>(sample.percent));
        chart.bound = 100.0f;
        chart.width = 320.0f;
        chart.height = 56.0f;
        chart.color = vesk_ui::Theme::dark().colors.accent;
        rows.push_back(widgets::card_content(vesk_ui::boxed(std::move(chart))));
        rows.push_back(caption("Charge history \u00b7 last 30 days \u00b7 sampled at most every 15 minutes. "
                                        "Device names and serial numbers are never stored."));
    }
    charge_cap_rows(model, form, choices, rows);
    if (model.charge_notice())
        rows.push_back(caption(*model.charge_notice()));
    return widgets::list_card("Battery", std::move(rows));
}

vesk_ui::WidgetBox power_source_card()
{
    std::vector<vesk_ui::WidgetBox> rows;
    rows.push_back(value_row("Source", "AC power"));
    rows.push_back(caption("This device has no battery \u2014 it runs on mains power, so charge and "
                                    "battery-saver settings don't apply."));
    return widgets::list_card("Power source", std::move(rows));
}

vesk_ui::WidgetBox devices_card(const PowerModel& model)
{
    std::vector<vesk_ui::WidgetBox> rows;
    for (const auto& device : model.devices()) {
        std::string value = device.kind == os_actions::battery::PowerDeviceKind::Ups ? "UPS" : "Battery";
        value += " \u00b7 " + percent_label(device.percent) + " \u00b7 " + device.state;
        rows.push_back(value_row(device.model ? *device.model : device.name, value));
    }
    return widgets::list_card("Power devices", std::move(rows));
}

vesk_ui::WidgetBox profile_card(const PowerModel& model, const collab_doc::Document& form, choices::ChoiceControls& choices)
{
    std::vector<vesk_ui::WidgetBox> rows;
    // Without profiles the row says so in one word; the caption below gives
    // the reason once.
    const bool offered = !model.profile_unreadable() && !model.profiles().empty();
    if (!offered) {
        rows.push_back(value_row("Profile", model.profile_notice() ? "Unavailable"
                                            : model.profile_unreadable() ? *model.profile_unreadable()
                                                                         : "Power-profile service unavailable"));
    } else {
        std::vector<std::string> options;
        for (auto profile : model.profiles())
            options.emplace_back(profile_label(profile));
        rows.push_back(dropdown({keys::profile, "Profile", std::move(options),
                                 std::string(profile_label(model.current_profile())),
                                 device::power_control_binding("profile"),
                                 "power profile action is part of the static resource contract", true,
                                 !model.profile_switching()},
                                form, choices));
    }
    if (offered)
        rows.push_back(caption("Only modes supported by this device are shown. Balanced trades performance for "
                               "battery life; Power Saver favours runtime; Performance favours speed."));
    if (model.profile_notice())
        rows.push_back(caption(*model.profile_notice()));
    return widgets::list_card("Power profile", std::move(rows));
}

vesk_ui::WidgetBox saving_card(const PowerModel& model, const collab_doc::Document& form, FormControls& toggles,
                               choices::ChoiceControls& choices)
{
    const auto& prefs = model.prefs();
    std::vector<vesk_ui::WidgetBox> rows;

    auto unit = device::power_unit_binding();
    if (!unit)
        vesk::panic("automatic-suspend action is part of the static resource contract");
    const std::string toggle_key(keys::auto_suspend);
    auto toggle = vesk_ui::Toggle(toggle_key, "Suspend when idle")
                      .from_state(toggles.toggle_cell(toggle_key, prefs.auto_suspend))
                      .with_id(toggle_key)
                      .on_action(std::move(*unit));
    rows.push_back(control_row("Suspend when idle", vesk_ui::boxed(std::move(toggle))));

    const auto suspend_labels = labels_of(suspend_table);
    const auto short_labels = labels_of(blank_and_lock_table);
    rows.push_back(dropdown({keys::suspend, "Suspend after", suspend_labels,
                             std::string(suspend_label(prefs.suspend_minutes)),
                             device::power_control_binding("suspend-after"),
                             "suspend action is part of the static resource contract"},
                            form, choices));
    rows.push_back(dropdown({keys::blank, "Blank screen when idle", short_labels,
                             std::string(blank_label(prefs.blank_minutes)), device::power_control_binding("blank-after"),
                             "blank action is part of the static resource contract"},
                            form, choices));
    rows.push_back(dropdown({keys::lock, "Lock after", short_labels, std::string(lock_label(prefs.lock_minutes)),
                             device::power_control_binding("lock-after"),
                             "lock action is part of the static resource contract"},
                            form, choices));
    rows.push_back(caption("Idle timeouts are applied by the compositor's power layer."));
    rows.push_back(dropdown({keys::saver_suspend, "Power Saver suspend", suspend_labels,
                             std::string(suspend_label(prefs.saver_suspend_minutes)),
                             device::power_control_binding("saver-suspend"),
                             "saver suspend action is part of the static resource contract", false},
                            form, choices));
    rows.push_back(dropdown({keys::balanced_suspend, "Balanced suspend", suspend_labels,
                             std::string(suspend_label(prefs.balanced_suspend_minutes)),
                             device::power_control_binding("balanced-suspend"),
                             "balanced suspend action is part of the static resource contract", false},
                            form, choices));
    rows.push_back(dropdown({keys::performance_suspend, "Performance suspend", suspend_labels,
                             std::string(suspend_label(prefs.performance_suspend_minutes)),
                             device::power_control_binding("performance-suspend"),
                             "performance suspend action is part of the static resource contract", false},
                            form, choices));
    rows.push_back(caption("The active power profile selects its own idle timeout in the compositor; "
                                    "changing profile never creates a second policy owner."));
    return widgets::list_card("Automatic power saving", std::move(rows));
}

vesk_ui::WidgetBox behaviour_card(const PowerModel& model, const collab_doc::Document& form, choices::ChoiceControls& choices)
{
    const auto& prefs = model.prefs();
    std::vector<vesk_ui::WidgetBox> rows;
    rows.push_back(dropdown({keys::lid, "When the lid is closed", action_labels(),
                             std::string(action_label(prefs.lid_close_action)), device::power_control_binding("lid"),
                             "lid action is part of the static resource contract"},
                            form, choices));
    rows.push_back(dropdown({keys::power_key, "When the power key is pressed", action_labels(),
                             std::string(action_label(prefs.power_key_action)),
                             device::power_control_binding("power_key"),
                             "power-key action is part of the static resource contract"},
                            form, choices));
    rows.push_back(dropdown({keys::critical, "When the battery is critically low", action_labels(),
                             std::string(action_label(prefs.critical_action)),
                             device::power_control_binding("critical"),
                             "critical action is part of the static resource contract"},
                            form, choices));
    rows.push_back(caption("You'll be warned at " + std::to_string(prefs.low_battery_percent) +
                                    "% and this action runs at " + std::to_string(prefs.critical_battery_percent) +
                                    "%."));
    return widgets::list_card("Power behaviour", std::move(rows));
}

} // namespace

vesk_ui::WidgetBox build_power_view(const PowerModel& model, const collab_doc::Document& form,
                                    FormControls& toggles, choices::ChoiceControls& choices)
{
    std::vector<vesk_ui::WidgetBox> page;
    // A change that could not be saved is said once, above everything.
    // Its place is kept while empty, so nothing moves when one shows.
    page.push_back(widgets::status_slot(model.save_notice().value_or(""), widgets::StatusTone::Error));
    // Until the services answer nothing about the machine is shown; a
    // service that could not be read says so instead of a made-up value.
    if (model.reading()) {
        page.push_back(widgets::status_banner("Reading power state\u2026", widgets::StatusTone::Info));
        return widgets::content_column(std::move(page));
    }
    if (model.battery().unreadable)
        page.push_back(widgets::status_banner(*model.battery().unreadable, widgets::StatusTone::Error));
    else
        page.push_back(model.battery().present ? battery_card(model, form, choices) : power_source_card());
    if (model.devices().size() >= 2)
        page.push_back(devices_card(model));
    page.push_back(profile_card(model, form, choices));
    page.push_back(saving_card(model, form, toggles, choices));
    page.push_back(behaviour_card(model, form, choices));
    return widgets::content_column(std::move(page));
}

} // namespace settings::panes::power
