/*
 * Builds the widgets of the Power page from the model's present state; model and form are read
 * here and not changed. Each card turns model values into rows, and an editable row pairs a form
 * key with an action binding, so no service is called from this code. The preference cards are
 * built whether or not a service has answered, while the battery and profile parts choose between
 * still reading, not readable and known. Rows and cards appear in the order they are pushed, so
 * the sequence of the calls is the layout.
 */
#include "panes/power/power_view.hpp"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "base/panic.hpp"
#include "panes/power/power_labels.hpp"
#include "panes/shared/preference_saves.hpp"
#include "panes/shared/setting_rows.hpp"
#include "section_actions/device/power_update_actions.hpp"
#include "vesk_ui/theme.hpp"
#include "vesk_ui/widgets/progress_bar.hpp"
#include "vesk_ui/widgets/sparkline.hpp"
#include "widgets/builders.hpp"

namespace settings::panes::power {

namespace {

using os_actions::battery::ChargeControlKind;
namespace device = section_actions::device;

vesk_ui::WidgetBox caption(std::string_view text) { return widgets::card_content(widgets::caption(text)); }

// The catalogue always offers the pane's actions: a missing one is a
// broken contract, said in `contract`.
vesk_actions::ActionBinding required(std::optional<vesk_actions::ActionBinding> binding, std::string_view contract)
{
    if (!binding)
        vesk::panic(std::string(contract));
    // The binding was taken by value, so it can be moved out, and the check above guarantees that
    // there is one to move.
    return std::move(*binding);
}

// A choice bound to one of the section's control actions.
struct ControlChoice {
    std::string_view key;
    std::string_view label;
    std::string_view verb;
    // What the program stops with when the catalogue lacks the action.
    std::string_view contract;
    // Held by reference: the vector must be a named one that outlives the call to
    // `add_control_choices`, as the label lists in the card functions are. The text members are
    // views with the same condition, and `add_control_choices` copies them into strings for the
    // row.
    const std::vector<std::string>& options;
    std::string_view current;
    // The per-profile timeouts carry no widget id.
    bool with_id = true;
};

// Appends one dropdown for each entry, in list order, after whatever `rows` already holds. That
// lets a card call it more than once with a caption between the groups. An action missing from the
// catalogue stops the program with the entry's own contract text.
void add_control_choices(std::vector<vesk_ui::WidgetBox>& rows, std::initializer_list<ControlChoice> list,
                         const collab_doc::Document& form, choices::ChoiceControls& choices)
{
    for (const auto& choice : list)
        rows.push_back(dropdown_row({.key = std::string(choice.key),
                                     .label = std::string(choice.label),
                                     .binding = required(device::power_control_binding(choice.verb), choice.contract),
                                     .id = choice.with_id ? std::nullopt : std::optional<std::string>(std::string())},
                                    choice.options, choices, form, std::string(choice.current)));
}

// Gives the sentence that explains how this kind of hardware limits charging. There is no
// `default` branch, so a compiler that warns about unhandled enumerators can point here when a
// kind is added.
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
    // Reached only when `kind` holds none of the enumerators above; the function must still return
    // something then.
    return "";
}

// Adds the charge cap to the battery card in one of three forms: disabled with the reason it could
// not be read, disabled as unsupported, or a working dropdown with a caption on the kind of
// control. The form key is the same in all three.
void charge_cap_rows(const PowerModel& model, const collab_doc::Document& form, choices::ChoiceControls& choices,
                     std::vector<vesk_ui::WidgetBox>& rows)
{
    const auto& capability = model.charge_capability();
    if (!capability) {
        // The control is there but cannot be used, and says why: the
        // hardware has none, or the service could not tell.
        if (auto unread = model.charge_capability_unread()) {
            // An unread capability must not look like missing hardware, so this case is tested
            // before the unsupported one. The row has no options and no binding, and its selection
            // is a throwaway local state, so it does not touch the form.
            rows.push_back(dropdown_row(
                {.key = std::string(keys::charge_limit), .label = "Charge cap", .hint = *unread, .enabled = false,
                 .read = false},
                {}, vesk_ui::LocalState<std::uint8_t>(0)));
            return;
        }
        rows.push_back(dropdown_row({.key = std::string(keys::charge_limit), .label = "Charge cap", .enabled = false},
                                    {}, vesk_ui::LocalState<std::uint8_t>(0), "Not supported by this hardware"));
        return;
    }
    std::vector<std::string> options;
    // The options follow the order of `supported`, and the current value goes through the same
    // label function. With 60, 80 and 100 supported and 80 in force, the row gets three labels and
    // the second one's text as its current value.
    for (std::uint32_t percent : capability->supported)
        options.push_back(percent_label(percent));
    // The row is disabled while an earlier cap awaits its answer, so a second one cannot be chosen
    // meanwhile. The test is on whether the optional holds a value, not on the number in it.
    rows.push_back(dropdown_row({.key = std::string(keys::charge_limit),
                                 .label = "Charge cap",
                                 .binding = required(device::charge_cap_binding(*capability),
                                                     "charge-cap resource exists when the hardware control is visible"),
                                 .enabled = !model.charge_cap_pending()},
                                std::move(options), choices, form, percent_label(capability->current)));
    rows.push_back(caption(control_caption(capability->kind)));
}

// Expects a battery that has been read and is present; `build_power_view` checks both before
// calling. The history may still be on its way, so that part has its own waiting state.
vesk_ui::WidgetBox battery_card(const PowerModel& model, const collab_doc::Document& form, choices::ChoiceControls& choices)
{
    const auto& battery = model.battery();
    std::vector<vesk_ui::WidgetBox> rows;
    // The bar takes a fraction while the model holds a percentage: 73 becomes 0.73.
    rows.push_back(widgets::card_content(
        vesk_ui::boxed(vesk_ui::ProgressBar(static_cast<float>(battery.charge_percent) / 100.0f))));
    rows.push_back(widgets::value_list_row("Charge", percent_label(battery.charge_percent)));
    rows.push_back(widgets::value_list_row("Status", battery.summary()));
    // A missing cycle count simply leaves its row out, whereas missing health, below, keeps its
    // row and says that the device does not report it.
    if (battery.cycles)
        rows.push_back(widgets::value_list_row("Charge cycles", std::to_string(*battery.cycles)));
    if (auto health = battery.health_percent()) {
        rows.push_back(widgets::value_list_row("Battery health", percent_label(*health)));
        rows.push_back(caption(battery.health_explanation()));
    } else {
        rows.push_back(widgets::value_list_row("Battery health", "Not reported by this device"));
    }
    // The model reads the history after the battery, so this card can appear first. Once the
    // history is in, fewer than two samples draw nothing, because a line needs two points.
    if (model.history_reading()) {
        rows.push_back(caption("Reading the charge history\u2026"));
    } else if (model.history().size() >= 2) {
        vesk_ui::Sparkline chart;
        for (const auto& sample : model.history())
            chart.values.push_back(static_cast<float>(sample.percent));
        // The samples are pushed as percentages, not as the fractions the progress bar takes, so
        // the bound is 100 and not 1.
        chart.bound = 100.0f;
        chart.width = 320.0f;
        chart.height = 56.0f;
        chart.color = vesk_ui::Theme::dark().colors.accent;
        rows.push_back(widgets::card_content(vesk_ui::boxed(std::move(chart))));
        rows.push_back(caption("Charge history \u00b7 last 30 days \u00b7 sampled at most every 15 minutes. "
                                        "Device names and serial numbers are never stored."));
    }
    charge_cap_rows(model, form, choices, rows);
    return widgets::list_card("Battery", std::move(rows));
}

// Stands in for the battery card when the battery service has answered and reports no battery. The
// charge cap row is part of the battery card, so it is absent here too.
vesk_ui::WidgetBox power_source_card()
{
    std::vector<vesk_ui::WidgetBox> rows;
    rows.push_back(widgets::value_list_row("Source", "AC power"));
    rows.push_back(caption("This device has no battery \u2014 it runs on mains power, so charge and "
                                    "battery-saver settings don't apply."));
    return widgets::list_card("Power source", std::move(rows));
}

vesk_ui::WidgetBox devices_card(const PowerModel& model)
{
    std::vector<vesk_ui::WidgetBox> rows;
    for (const auto& device : model.devices()) {
        // Every kind other than `Ups` is called a battery, so a kind added to the enumeration
        // would also get that name until it is handled here.
        std::string value = device.kind == os_actions::battery::PowerDeviceKind::Ups ? "UPS" : "Battery";
        value += " \u00b7 " + percent_label(device.percent) + " \u00b7 " + device.state;
        // The model text is the row's title when the device gives one; otherwise the device name
        // takes its place.
        rows.push_back(widgets::value_list_row(device.model ? *device.model : device.name, value));
    }
    return widgets::list_card("Power devices", std::move(rows));
}

// Shows a dropdown only when the profiles have been read, the one in force is known and the list
// is not empty. In any other case a plain text row takes its place, so no change is offered
// against an unknown state.
vesk_ui::WidgetBox profile_card(const PowerModel& model, const collab_doc::Document& form, choices::ChoiceControls& choices)
{
    std::vector<vesk_ui::WidgetBox> rows;
    // Without profiles the row says so in one word; the caption below gives
    // the reason once.
    const bool offered = !model.profile_reading() && !model.profile_unreadable() && !model.profiles().empty();
    // Tested before `offered`, which is also false during the reading; in the other order the row
    // would claim that the device offers no profile before the service has answered.
    if (model.profile_reading()) {
        rows.push_back(widgets::value_list_row("Profile", "Reading\u2026"));
    } else if (!offered) {
        // The order picks the most specific text: with a read notice the row says only
        // "Unavailable" and the caption carries the reason; without one, the row itself gives why
        // the profile is unknown; failing both, the list was empty.
        rows.push_back(widgets::value_list_row("Profile", model.profile_read_notice() ? "Unavailable"
                                                          : model.profile_unreadable()
                                                              ? *model.profile_unreadable()
                                                              : "None offered by this device"));
    } else {
        std::vector<std::string> options;
        for (auto profile : model.profiles())
            options.emplace_back(profile_label(profile));
        // Disabled from the moment a switch is asked for until the service has answered it.
        rows.push_back(
            dropdown_row({.key = std::string(keys::profile),
                          .label = "Profile",
                          .binding = required(device::power_control_binding("profile"),
                                              "power profile action is part of the static resource contract"),
                          .enabled = !model.profile_switching()},
                         std::move(options), choices, form, std::string(profile_label(model.current_profile()))));
    }
    if (offered)
        rows.push_back(caption("Only modes supported by this device are shown. Balanced trades performance for "
                               "battery life; Power Saver favours runtime; Performance favours speed."));
    // A reason the page's banner gives already (a message bus that does not
    // answer) is not said twice.
    const auto said_above = [&](const std::string& notice) {
        // The notice may end in a full stop that the banner lacks, so both spellings count as the
        // same: a banner "No answer" hides the notices "No answer" and "No answer.". During the
        // battery reading the banner shows other text, so nothing counts as said yet.
        const auto& banner = model.battery().unreadable;
        return !model.battery_reading() && banner && (notice == *banner || notice == *banner + ".");
    };
    // The first test also guards the dereference in the second.
    if (model.profile_read_notice() && !said_above(*model.profile_read_notice()))
        rows.push_back(caption(*model.profile_read_notice()));
    return widgets::list_card("Power profile", std::move(rows));
}

// Everything here comes from the stored preferences, so the card needs no service. The switch
// works through `toggles` and the dropdowns through `choices`, which is why both are passed in.
vesk_ui::WidgetBox saving_card(const PowerModel& model, const collab_doc::Document& form, FormControls& toggles,
                               choices::ChoiceControls& choices)
{
    const auto& prefs = model.prefs();
    std::vector<vesk_ui::WidgetBox> rows;

    rows.push_back(toggle_row({.key = std::string(keys::auto_suspend),
                               .label = "Suspend when idle",
                               .binding = required(device::power_unit_binding(),
                                                   "automatic-suspend action is part of the static resource contract")},
                              toggles, prefs.auto_suspend));

    // These lists need names: the entries below keep references to them, and several entries share
    // one list.
    const auto suspend_labels = labels_of(suspend_table);
    const auto short_labels = labels_of(blank_and_lock_table);
    add_control_choices(
        rows,
        {{keys::suspend, "Suspend after", "suspend-after", "suspend action is part of the static resource contract",
          suspend_labels, suspend_label(prefs.suspend_minutes)},
         {keys::blank, "Blank screen when idle", "blank-after", "blank action is part of the static resource contract",
          short_labels, blank_label(prefs.blank_minutes)},
         {keys::lock, "Lock after", "lock-after", "lock action is part of the static resource contract", short_labels,
          lock_label(prefs.lock_minutes)}},
        form, choices);
    rows.push_back(caption("Idle timeouts are applied by the compositor's power layer."));
    // A second call, so that the caption on idle timeouts stands between the general and the
    // per-profile rows. All three profiles get a row, whichever is active and whether or not this
    // device offers it.
    add_control_choices(rows,
                        {{keys::saver_suspend, "Power Saver suspend", "saver-suspend",
                          "saver suspend action is part of the static resource contract", suspend_labels,
                          suspend_label(prefs.saver_suspend_minutes), false},
                         {keys::balanced_suspend, "Balanced suspend", "balanced-suspend",
                          "balanced suspend action is part of the static resource contract", suspend_labels,
                          suspend_label(prefs.balanced_suspend_minutes), false},
                         {keys::performance_suspend, "Performance suspend", "performance-suspend",
                          "performance suspend action is part of the static resource contract", suspend_labels,
                          suspend_label(prefs.performance_suspend_minutes), false}},
                        form, choices);
    rows.push_back(caption("The active power profile selects its own idle timeout in the compositor; "
                                    "changing profile never creates a second policy owner."));
    return widgets::list_card("Automatic power saving", std::move(rows));
}

// Like the card above, it reads only preferences. The three events share one list of actions and
// differ in key, verb and current value.
vesk_ui::WidgetBox behaviour_card(const PowerModel& model, const collab_doc::Document& form, choices::ChoiceControls& choices)
{
    const auto& prefs = model.prefs();
    std::vector<vesk_ui::WidgetBox> rows;
    const auto actions = action_labels();
    add_control_choices(
        rows,
        {{keys::lid, "When the lid is closed", "lid", "lid action is part of the static resource contract", actions,
          action_label(prefs.lid_close_action)},
         {keys::power_key, "When the power key is pressed", "power_key",
          "power-key action is part of the static resource contract", actions, action_label(prefs.power_key_action)},
         {keys::critical, "When the battery is critically low", "critical",
          "critical action is part of the static resource contract", actions, action_label(prefs.critical_action)}},
        form, choices);
    // Both percentages come from the preferences: with 20 and 5 the text reads "You'll be warned
    // at 20% and this action runs at 5%."
    rows.push_back(caption("You'll be warned at " + std::to_string(prefs.low_battery_percent) +
                                    "% and this action runs at " + std::to_string(prefs.critical_battery_percent) +
                                    "%."));
    return widgets::list_card("Power behaviour", std::move(rows));
}

} // namespace

// Assembles the whole page from the state at the time of the call, so a later change in the model
// shows only when the view is built again. Controls are bound to the form and to the two control
// collections, which the caller owns.
vesk_ui::WidgetBox build_power_view(const PowerModel& model, const collab_doc::Document& form,
                                    FormControls& toggles, choices::ChoiceControls& choices)
{
    std::vector<vesk_ui::WidgetBox> page;
    // What a change came to (saved or not, a profile switched, a charge cap
    // applied) shows in the page's message strip, so no card moves for it;
    // a preference on its way to the document says so there meanwhile.
    page.push_back(widgets::message_slot(saving_or(model.saving(), model.save_message())));
    // The message slots are pushed even when there is no message, so the number of children before
    // the cards stays the same.
    page.push_back(widgets::message_slot(model.profile_message()));
    page.push_back(widgets::message_slot(model.charge_message()));
    // What needs no service (the user's own preferences) is shown at once;
    // each service's part when it answers. Until then nothing about the
    // machine is shown, and a service that could not be read says so
    // instead of a made-up value.
    if (model.battery_reading())
        page.push_back(widgets::status_banner("Reading the battery\u2026", widgets::StatusTone::Info));
    else if (model.battery().unreadable)
        page.push_back(widgets::status_banner(*model.battery().unreadable, widgets::StatusTone::Error));
    else
        page.push_back(model.battery().present ? battery_card(model, form, choices) : power_source_card());
    // With a single device this card is left out. The test does not look at `present`, so a
    // machine without a battery of its own can still list two or more devices.
    if (!model.battery_reading() && model.devices().size() >= 2)
        page.push_back(devices_card(model));
    // Pushed in every state, because the card has its own text for reading and for failure; the
    // battery's state does not hold it back.
    page.push_back(profile_card(model, form, choices));
    page.push_back(saving_card(model, form, toggles, choices));
    page.push_back(behaviour_card(model, form, choices));
    return widgets::content_column(std::move(page));
}

} // namespace settings::panes::power
