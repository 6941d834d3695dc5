/*
 * Turns the state of the updates model into the page's widgets, built afresh from the model's
 * current values on each call. Until the machine has been read, the entry function at the end
 * returns a placeholder page; after that it stacks one card per topic, and those cards may
 * dereference the reading because that test came first. The model and the form are only read here.
 * Buttons carry action bindings looked up by id, so a press leaves through the action system and
 * its effect shows in a later build. The control and reveal stores belong to the caller and
 * outlive the widgets built with them.
 */
#include "panes/updates/updates_view.hpp"

#include <string>
#include <utility>
#include <vector>

#include "base/panic.hpp"
#include "base/service_failure.hpp"
#include "panes/shared/form_fields.hpp"
#include "panes/shared/setting_rows.hpp"
#include "section_actions/device/power_update_actions.hpp"
#include "vesk_ui/widgets/button.hpp"
#include "vesk_ui/widgets/progress_bar.hpp"
#include "vesk_ui/widgets/row_column.hpp"
#include "vesk_ui/widgets/text.hpp"
#include "widgets/builders.hpp"
#include "widgets/look.hpp"

namespace settings::panes::updates {

namespace {

namespace device = section_actions::device;
using os_actions::firmware::FirmwareHistoryEntry;
using os_actions::firmware::FirmwareUpdate;

// Text at an explicit size: this page uses 13 for a card's main statement and 11 for the smaller
// line above the restart button.
vesk_ui::WidgetBox text(std::string content, double size)
{
    vesk_ui::Text widget{std::move(content)};
    widget.size = size;
    return vesk_ui::boxed(std::move(widget));
}

// A button bound to its action of the Updates section; the catalogue always
// offers these, so a missing one is a broken build.
// A confirming step (`guarded`) ignores the rest of a double-click on the
// button that opened it.
vesk_ui::WidgetBox action_button(std::string_view id, std::string label,
                                 vesk_ui::ButtonStyle style = vesk_ui::ButtonStyle::Standard, bool enabled = true,
                                 bool guarded = false, std::vector<std::string> labels = {})
{
    // The one id serves twice: it looks up the action here and names the button below. Renaming a
    // button therefore means renaming its published action as well.
    auto binding = device::updates_unit_binding(id);
    if (!binding)
        vesk::panic("Updates action " + std::string(id) + " must be published");
    auto button = vesk_ui::Button(std::string(id), std::move(label))
                      .with_style(style)
                      .with_enabled(enabled)
                      .on_action(std::move(*binding));
    // The button's builder calls consume the object and hand it back, so each optional step has to
    // assign the result again; dropping the assignment would leave a moved-from button.
    if (guarded)
        button = std::move(button).with_press_guard();
    // A button that relabels itself while it works keeps one width: it
    // stays under the pointer.
    if (!labels.empty())
        button = std::move(button).with_reserved_labels(std::move(labels));
    vesk_ui::Row row;
    row.push(vesk_ui::boxed(std::move(button)));
    return vesk_ui::boxed(std::move(row));
}

// Sums up the two update sources in a row each. An unreadable system state is tested before the
// staged label, so a missing label counts as "No staged update" only when the state could be read.
// A firmware listing that failed adds no row here; the firmware card explains the failure.
vesk_ui::WidgetBox overview_card(const UpdatesModel& model)
{
    const auto& reading = model.reading();
    std::vector<vesk_ui::WidgetBox> rows;
    rows.push_back(widgets::value_row("Operating system", reading.os.updates_unreadable ? "Cannot be checked here"
                                                          : reading.os.staged_label
                                                              ? "Update staged \u00b7 restart required"
                                                              : "No staged update"));
    // The running read is tested first because a fresh reading starts with an empty, successful
    // listing, which would otherwise show as "Up to date" before the service has answered. This
    // row also returns to "Reading…" during a later read, while the firmware card keeps its
    // earlier listing.
    if (model.reading_firmware())
        rows.push_back(widgets::value_row("Device firmware", "Reading\u2026"));
    else if (reading.firmware_updates)
        rows.push_back(widgets::value_row("Device firmware", !reading.firmware_updates->empty() ? "Updates available"
                                                             : reading.firmware_awaits_restart() ? "Restart required"
                                                                                                 : "Up to date"));
    return widgets::card("Update overview", widgets::section(std::move(rows)));
}

// The outcome of the last check, or why there is none.
std::string software_outcome(const UpdatesModel& model)
{
    const auto& os = model.reading().os;
    // The order of these tests is the priority of the answers. A reason for not being able to
    // check beats everything else, since nothing said after it could be relied on.
    if (os.updates_unreadable)
        return *os.updates_unreadable;
    // A staged image counts even when no check was recorded: with a label "B" and a last check of
    // `never_checked`, the outcome is "Update ready: B".
    if (os.staged_label)
        return "Update ready: " + *os.staged_label;
    // The last check is kept as text, with one reserved value for none. Without this test, a
    // machine that was never checked would fall through to the claim that it is up to date.
    if (model.prefs().last_checked == prefs::UpdatePrefs::never_checked)
        return "Updates have not been checked yet.";
    return "Your system is up to date.";
}

vesk_ui::WidgetBox software_card(const UpdatesModel& model, RevealMemory& shown)
{
    // A reference into the model's reading, good for this build only; the widgets below take
    // finished strings and keep no hold on it.
    const auto& staged = model.reading().os.staged_label;
    std::vector<vesk_ui::WidgetBox> rows;
    // The button heads the card and what the check found comes under it:
    // the outcome shows where the person is looking, and however much it
    // says, the button stays under the pointer.
    rows.push_back(action_button("settings.updates.check",
                                 model.checking() ? "Checking for updates\u2026" : "Check for updates",
                                 vesk_ui::ButtonStyle::Suggested, !model.checking(), false,
                                 {"Check for updates", "Checking for updates\u2026"}));
    // The sentence is kept in a variable because it is used twice: `shown` gets it under a fixed
    // name next to the text widget made from it. That store comes from the pane, so it can compare
    // one build with the next.
    const std::string outcome = software_outcome(model);
    rows.push_back(shown.show("software-outcome", outcome, text(outcome, 13.0)));
    // The restart's row stands from the first frame, so an update a check
    // stages fills it in place and pushes nothing under the card.
    rows.push_back(text(staged ? "Restart to apply the staged image." : "Nothing is staged to apply yet.", 11.0));
    // The operation is looked into only when one is running, as the optional is empty otherwise.
    // Just a restart changes the label; any other change leaves "Restart & update" standing and
    // merely disables it.
    const bool restarting = model.change_running() &&
                            std::holds_alternative<UpdatesModel::Op::Restart>(model.change_running()->value);
    // Needs both a staged image and no running change. With an image staged while the metered
    // policy is being written, the button is visible but disabled until that change ends.
    rows.push_back(action_button("settings.updates.restart", restarting ? "Restarting\u2026" : "Restart & update",
                                 vesk_ui::ButtonStyle::Suggested, staged && !model.change_running(), false,
                                 {"Restart & update", "Restarting\u2026"}));
    return widgets::card("Software updates", widgets::section(std::move(rows)));
}

// Says as much as the known versions allow: "1.2 → 1.3" with both, "Update to 1.3" with the new
// one alone. A current version without a new one says nothing about the update, so it falls to the
// general sentence.
std::string update_value(const FirmwareUpdate& update)
{
    if (update.current_version && update.new_version)
        return *update.current_version + " \u2192 " + *update.new_version;
    if (update.new_version)
        return "Update to " + *update.new_version;
    return "Update available";
}

// The entry's own text is kept in every case, and the versions go in front of it. An old version
// alone is left out, because without its successor it would read as the version installed.
std::string history_value(const FirmwareHistoryEntry& entry)
{
    if (entry.old_version && entry.new_version)
        return *entry.old_version + " \u2192 " + *entry.new_version + " \u00b7 " + entry.text;
    if (entry.new_version)
        return *entry.new_version + " \u00b7 " + entry.text;
    return entry.text;
}

// Appends to the caller's rows, for both the empty and the filled firmware listing. Its action id
// differs from that of the software card's restart, so the two buttons can stand on one page, and
// it needs no staged system image.
void restart_row(std::vector<vesk_ui::WidgetBox>& rows, const UpdatesModel& model)
{
    rows.push_back(action_button("settings.updates.firmware.restart", "Restart now", vesk_ui::ButtonStyle::Standard,
                                 !model.change_running()));
}

vesk_ui::WidgetBox firmware_card(const UpdatesModel& model)
{
    // The listing is a result: it holds either the updates or an error. The branches below take
    // the first read, the failure, the empty list and the filled list in that order, and each of
    // the first three returns its own finished card.
    const auto& listing = model.reading().firmware_updates;
    // What waits for a restart is the service's to tell, whoever installed
    // it and however often the page was opened since.
    const bool awaits_restart = model.reading().firmware_awaits_restart();
    std::vector<vesk_ui::WidgetBox> rows;
    // Only the first read replaces the card. On a later one `firmware_listed()` is already true,
    // so the code goes on with the listing it has, and an installation's outcome stays in view.
    if (model.reading_firmware() && !model.firmware_listed()) {
        rows.push_back(widgets::value_row("Status", "Reading device firmware\u2026"));
        return widgets::card("Device firmware", widgets::section(std::move(rows)));
    }
    // From here on the listing may be dereferenced only because the failure leaves the function in
    // this branch.
    if (!listing) {
        rows.push_back(widgets::value_row("Status", "Firmware inventory could not be queried"));
        // Only an answer is fwupd's report; a silent or absent fwupd, or a
        // bus that is down, is said by its kind.
        rows.push_back(widgets::caption(vesk::failure_sentence("fwupd reported", listing.error())));
        rows.push_back(action_button("settings.updates.firmware.refresh",
                                     model.refreshing_firmware() ? "Refreshing\u2026" : "Try again"));
        return widgets::card("Device firmware", widgets::section(std::move(rows)));
    }
    // Null unless an installation has finished; the chain further down relies on that to tell
    // finished from idle.
    const auto* finished = std::get_if<InstallFinished>(&model.install());
    // An empty list is a successful answer with nothing on offer, unlike the failure above.
    if (listing->empty()) {
        // Firmware that waits for a restart is not up to date yet.
        rows.push_back(widgets::value_row("Status", awaits_restart ? "Firmware installed, not active yet"
                                                                   : "Device firmware is up to date"));
        // Restart takes the place of the firmware check here, so this branch offers one button in
        // either case.
        if (awaits_restart) {
            rows.push_back(widgets::value_row("Activation", "Restart required"));
            restart_row(rows, model);
        } else {
            rows.push_back(action_button("settings.updates.firmware.refresh",
                                         model.refreshing_firmware() ? "Checking firmware\u2026" : "Check firmware"));
        }
        return widgets::card("Device firmware", widgets::section(std::move(rows)));
    }
    // Two passes over the same list keep the devices together: for A and B the rows are A, B, then
    // the captions of A, then those of B.
    for (const auto& update : *listing)
        rows.push_back(widgets::value_row(update.device_name, update_value(update)));
    for (const auto& update : *listing) {
        if (update.description)
            rows.push_back(widgets::caption(*update.description));
        if (!update.requirements.empty()) {
            std::string joined;
            // The separator goes in front of each requirement but the first, so "a" and "b" become
            // "a, b" with nothing trailing.
            for (const auto& requirement : update.requirements)
                joined += (joined.empty() ? "" : ", ") + requirement;
            rows.push_back(widgets::caption("Before installing: " + joined));
        }
    }
    rows.push_back(widgets::caption("Firmware is verified and installed by fwupd. Keep the device connected and do "
                                    "not suspend it while installation is active."));
    // The three install states exclude each other: running shows progress, finished shows the
    // result, and only idle offers the install button. An installation can therefore not be
    // started a second time from this card while one is running.
    if (const auto* running = std::get_if<InstallRunning>(&model.install())) {
        // The bar takes a fraction and the label the whole number: 45 gives 0.45 and "Firmware
        // installation 45 %". `std::to_string` widens the 8-bit value to an integer, so it prints
        // digits and not a character.
        rows.push_back(vesk_ui::boxed(vesk_ui::ProgressBar(static_cast<float>(running->percent) / 100.0f)
                                          .with_label("Firmware installation " + std::to_string(running->percent) +
                                                      " %")));
        rows.push_back(widgets::value_row("Installing", running->message));
    } else if (finished != nullptr) {
        rows.push_back(widgets::value_row("Installation", finished->restart_needed ? "Installed \u00b7 restart required"
                                                                                  : "Installed successfully"));
    } else {
        // Held back during a refresh, which may replace the very listing the installation would be
        // started from.
        rows.push_back(action_button("settings.updates.firmware.install", "Install firmware upgrades",
                                     vesk_ui::ButtonStyle::Standard, !model.refreshing_firmware()));
    }
    // Stands outside the chain above because it does not depend on this page's own installation:
    // one device can wait for its restart while another still has an update to install.
    if (awaits_restart) {
        rows.push_back(widgets::value_row("Activation", "Restart required"));
        restart_row(rows, model);
    }
    return widgets::card("Device firmware", widgets::section(std::move(rows)));
}

vesk_ui::WidgetBox history_card(const std::vector<FirmwareHistoryEntry>& history)
{
    std::vector<vesk_ui::WidgetBox> rows;
    // Shows the first eight entries in the order the service gave them. The limit counts entries,
    // not rows, so eight failed ones make sixteen rows.
    for (std::size_t i = 0; i < history.size() && i < 8; ++i) {
        rows.push_back(widgets::value_row(history[i].device_name, history_value(history[i])));
        if (history[i].error)
            rows.push_back(widgets::caption("fwupd error: " + *history[i].error));
    }
    return widgets::card("Firmware history", widgets::section(std::move(rows)));
}

// The catalogue always offers these actions: a missing one is a broken
// contract, said in `contract`.
vesk_actions::ActionBinding required(std::optional<vesk_actions::ActionBinding> binding, std::string_view contract)
{
    if (!binding)
        vesk::panic(std::string(contract));
    // The move has to be written out: `*binding` is not itself a local variable, so a plain return
    // would copy the binding.
    return std::move(*binding);
}

// Each setting is decided in two steps. The machine's reading says whether it can be changed at
// all, and if not, a plain row takes the control's place. For the two switches, the form's value
// then comes first, with a fallback for when the form holds none.
vesk_ui::WidgetBox details_card(const UpdatesModel& model, const collab_doc::Document& form, FormControls& toggles,
                                choices::ChoiceControls& choices)
{
    const auto& reading = model.reading();
    // Taken once and captured by value below, so the three settings are enabled or disabled
    // together.
    const bool idle = !model.change_running();
    std::vector<vesk_ui::WidgetBox> rows;
    rows.push_back(widgets::value_row("Current version", reading.os.name));
    rows.push_back(widgets::value_row("Last checked", model.prefs().last_checked));
    rows.push_back(widgets::value_row("Release channel", "Managed by the installed bootc image reference"));
    // The switches and the schedule wait while a change runs.
    const auto setting = [idle](std::string_view key, std::string label,
                                std::optional<vesk_actions::ActionBinding> binding, std::string_view contract) {
        return SettingRow{.key = std::string(key),
                          .label = std::move(label),
                          .binding = required(std::move(binding), contract),
                          .enabled = idle,
                          .look = RowLook::Line};
    };
    // The reading only decides whether the switch is offered. Its position comes from the form
    // and, failing that, from the stored preference, not from the value read.
    if (reading.automatic == TriState::Undetermined)
        rows.push_back(widgets::value_row("Automatic updates", "unavailable on this machine"));
    else
        rows.push_back(
            toggle_row(setting(keys::automatic, "Automatic updates", device::updates_control_binding("automatic"),
                               "automatic updates are part of the static resource contract"),
                       toggles, fields::read_bool(form, keys::automatic).value_or(model.prefs().auto_update)));
    // The schedule may be dereferenced only in the second branch. The fixed labels are copied into
    // a vector because the dropdown row takes its choices in that form.
    if (!reading.schedule)
        rows.push_back(widgets::value_row("Download schedule", "unavailable on this machine"));
    else
        rows.push_back(dropdown_row(setting(keys::schedule, "Download schedule", device::update_schedule_binding(),
                                            "update schedule is part of the static resource contract"),
                                    std::vector<std::string>(std::begin(schedule_labels), std::end(schedule_labels)),
                                    choices, form, *reading.schedule));
    // Undetermined is ruled out first, so comparing with On below cannot pass an unknown policy
    // off as "off". A false in the form wins over a reading of On; with no value in the form, On
    // shows the switch on.
    if (reading.metered == TriState::Undetermined)
        rows.push_back(widgets::value_row("Metered connections", "policy service is unavailable"));
    else
        rows.push_back(toggle_row(
            setting(keys::metered, "Download on metered connections", device::updates_control_binding("metered"),
                    "metered update policy is part of the static resource contract"),
            toggles, fields::read_bool(form, keys::metered).value_or(reading.metered == TriState::On)));
    return widgets::card("Details", widgets::section(std::move(rows)));
}

vesk_ui::WidgetBox health_card(const UpdatesModel& model)
{
    const auto& status = model.reading().status;
    std::vector<vesk_ui::WidgetBox> rows;
    // A missing value comes in two shapes: the protection is a plain string that is blank when
    // nothing was reported, while the release notes are an optional. Each needs its own test.
    rows.push_back(widgets::value_row("Rollback health", status.protection.empty() ? "Not reported" : status.protection));
    rows.push_back(widgets::value_row("Release notes", status.release_notes
                                                           ? *status.release_notes
                                                           : "The image does not publish a documentation URL"));
    // With an empty journal the loop below adds nothing, so this caption stands alone. Otherwise
    // each line gets a caption, with no limit set here.
    if (status.journal.empty())
        rows.push_back(widgets::caption("No bootc update-service history is available in the system journal."));
    for (const auto& line : status.journal)
        rows.push_back(widgets::caption(line));
    return widgets::card("History & recovery health", widgets::section(std::move(rows)));
}

// Rolling back takes two presses: the first button opens the question, and the model's open
// confirmation makes the next build show the confirming pair instead. The question is looked at
// only when a previous image exists, so an open confirmation without a label shows no button.
vesk_ui::WidgetBox rollback_card(const UpdatesModel& model)
{
    const auto& label = model.reading().rollback_label;
    std::vector<vesk_ui::WidgetBox> rows;
    if (!label) {
        rows.push_back(text("There is no previous image on this machine yet.", 13.0));
        rows.push_back(widgets::caption("One appears after the first update. Until then the only way back is a "
                                        "reinstall, which is why this says so instead of showing a control that "
                                        "would fail."));
    } else {
        // What a rollback reverts and what it leaves stands before the
        // question too, and the question takes the place of "Roll back…":
        // the confirming button comes under the pointer, nothing moves.
        const bool asking = model.confirmation_open();
        // The same row carries both wordings, so opening the question adds no line: "Previous
        // image: A" becomes "Roll back to A?".
        rows.push_back(text(asking ? "Roll back to " + *label + "?" : "Previous image: " + *label, 13.0));
        rows.push_back(widgets::caption("Rolling back makes the previous image the one this machine boots. Nothing is "
                                        "deleted \u2014 the image you are on now stays on the disk and in the boot "
                                        "menu."));
        rows.push_back(widgets::caption("The system image reverts \u2014 its programs, the compositor, the apps that "
                                        "ship with it."));
        rows.push_back(widgets::caption("Your files and app data do NOT revert. Workspaces, documents, keys and "
                                        "downloads are shared by every image on this disk, so a rollback neither "
                                        "restores them nor loses them."));
        rows.push_back(widgets::caption("Apps you installed yourself do NOT revert either, and one built for a newer "
                                        "system can stop launching until you reinstall it or roll forward again."));
        if (!asking) {
            rows.push_back(action_button("settings.updates.rollback", "Roll back\u2026",
                                         vesk_ui::ButtonStyle::Standard, !model.change_running()));
        } else {
            // As with the restart, only this operation changes the label; any other running change
            // just disables both buttons.
            const bool rolling = model.change_running() &&
                                 std::holds_alternative<UpdatesModel::Op::Rollback>(model.change_running()->value);
            // Cancel backs out without a change, as Escape does; it waits
            // while the rollback runs.
            vesk_ui::Row buttons;
            buttons.gap = widgets::look::button_gap;
            buttons.push(action_button("settings.updates.rollback.confirm",
                                       rolling ? "Rolling back\u2026" : "Roll back and restart later",
                                       vesk_ui::ButtonStyle::Destructive, !model.change_running(), true,
                                       {"Roll back and restart later", "Rolling back\u2026"}));
            // Built directly and not through `action_button`: it carries the pane's own key where
            // the others carry a catalogue binding, so the lookup and its panic do not apply to
            // it.
            buttons.push(vesk_ui::boxed(vesk_ui::Button("settings.updates.rollback.cancel", "Cancel",
                                                        std::string(keys::cancel_review))
                                            .with_style(vesk_ui::ButtonStyle::Flat)
                                            .with_enabled(!model.change_running())
                                            .with_cancel()));
            rows.push_back(vesk_ui::boxed(std::move(buttons)));
        }
    }
    return widgets::card("Go back to the previous image", widgets::section(std::move(rows)));
}

// Takes no model because nothing in it depends on the machine, which lets the placeholder page and
// the full page end with the same card.
vesk_ui::WidgetBox how_card()
{
    std::vector<vesk_ui::WidgetBox> rows;
    rows.push_back(widgets::caption("Vesk updates are atomic: a new image is staged and applied on restart, so an "
                                    "update never half-installs."));
    rows.push_back(widgets::caption(
        "If a new image fails to reach a login screen three times in a row, this machine goes back to the previous "
        "one by itself. If there is nothing to go back to, it starts in Repair Mode instead of leaving you at a black "
        "screen \u2014 choose it from the boot menu at any time."));
    return widgets::card("How updates work", widgets::section(std::move(rows)));
}

// The page before the machine has been read: every card and row in its place,
// the values the programs give said to be read, nothing offered against them
// but the check, which needs nothing read.
// The answer then fills the rows in: what the page looks like does not jump
// from one line to a whole page.
std::vector<vesk_ui::WidgetBox> reading_page(const UpdatesModel& model)
{
    // Nothing on this page may call `model.reading()`, which dereferences a value that does not
    // exist yet. The preferences are loaded when the model is made, so they can be shown already.
    constexpr std::string_view reading = "Reading\u2026";
    // The rows come in by value so that their texts can be moved into the widgets. Titles and
    // labels are views, which is enough for the literals passed below.
    const auto card = [](std::string_view title, std::vector<std::pair<std::string_view, std::string>> values) {
        std::vector<vesk_ui::WidgetBox> rows;
        for (auto& [label, value] : values)
            rows.push_back(widgets::value_row(std::string(label), std::move(value)));
        return widgets::card(title, widgets::section(std::move(rows)));
    };
    std::vector<vesk_ui::WidgetBox> page;
    page.push_back(widgets::message_slot(widgets::Message::progress("Reading the update status\u2026")));
    page.push_back(card("Update overview", {{"Operating system", std::string(reading)},
                                            {"Device firmware", std::string(reading)}}));
    // A check asked for now waits for the reading, and runs once it is in.
    std::vector<vesk_ui::WidgetBox> software;
    // Has the same id and reserved labels as the button on the loaded page, so it keeps its width
    // when the real card takes over.
    software.push_back(action_button("settings.updates.check", "Check for updates", vesk_ui::ButtonStyle::Suggested,
                                     true, false, {"Check for updates", "Checking for updates\u2026"}));
    software.push_back(text(std::string(reading), 13.0));
    page.push_back(widgets::card("Software updates", widgets::section(std::move(software))));
    page.push_back(card("Device firmware", {{"Status", "Reading device firmware\u2026"}}));
    // The last check and the release channel show their final text at once: one comes from the
    // preferences, the other is fixed. The remaining rows wait for the reading.
    page.push_back(card("Details", {{"Current version", std::string(reading)},
                                    {"Last checked", model.prefs().last_checked},
                                    {"Release channel", "Managed by the installed bootc image reference"},
                                    {"Automatic updates", std::string(reading)},
                                    {"Download schedule", std::string(reading)},
                                    {"Metered connections", std::string(reading)}}));
    page.push_back(card("History & recovery health",
                        {{"Rollback health", std::string(reading)}, {"Release notes", std::string(reading)}}));
    page.push_back(card("Go back to the previous image", {{"Previous image", std::string(reading)}}));
    page.push_back(how_card());
    return page;
}

} // namespace

// Puts the page together from top to bottom. For the strip at the top, a message beats running
// work, and a check beats a firmware refresh: with a message set during a check, the message shows
// and only the button tells of the check.
vesk_ui::WidgetBox build_updates_view(const UpdatesModel& model, const collab_doc::Document& form,
                                      FormControls& toggles, choices::ChoiceControls& choices, RevealMemory& shown)
{
    std::vector<vesk_ui::WidgetBox> page;
    // This return guards the whole rest of the function, as the cards below read the machine's
    // values without asking again.
    if (!model.loaded())
        return widgets::page_section(reading_page(model));
    // What a press came to, or the work under way, shows in the page's
    // message strip: nothing under it moves when it comes.
    if (model.message())
        page.push_back(widgets::message_slot(model.message()));
    else if (model.checking())
        page.push_back(widgets::message_slot(widgets::Message::progress("Checking for updates\u2026")));
    else if (model.refreshing_firmware())
        page.push_back(widgets::message_slot(widgets::Message::progress("Refreshing firmware metadata\u2026")));
    page.push_back(overview_card(model));
    page.push_back(software_card(model, shown));
    page.push_back(firmware_card(model));
    const auto& history = model.reading().firmware_history;
    // Success is tested before the content, since a failed listing has no entries to look at.
    // Failed and empty alike leave the card out, so a machine without firmware history shows no
    // empty frame.
    if (history && !history->empty())
        page.push_back(history_card(*history));
    page.push_back(details_card(model, form, toggles, choices));
    page.push_back(health_card(model));
    page.push_back(rollback_card(model));
    page.push_back(how_card());
    return widgets::page_section(std::move(page));
}

} // namespace settings::panes::updates
