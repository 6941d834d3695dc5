/*
 * Builds the Displays page from the model and the form: a message strip, the list of outputs, the
 * card where a change is applied or answered, brightness, and a card for each connected output.
 * Stored values are read from the model and switch states from the form, while the toggle and
 * choice controls are handed down to the rows that need them. Rows are collected in a vector in
 * the order they are pushed and then wrapped in a card. The model is read through const references
 * throughout, so building the page changes no setting by itself.
 */
#include "panes/displays/display_view.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "panes/displays/arrangement_view.hpp"
#include "panes/displays/display_form.hpp"
#include "panes/shared/preference_saves.hpp"
#include "panes/shared/setting_rows.hpp"
#include "section_actions/device/display_actions.hpp"
#include "vesk_ui/widgets/button.hpp"
#include "vesk_ui/widgets/container.hpp"
#include "vesk_ui/widgets/row_column.hpp"
#include "vesk_ui/widgets/text.hpp"
#include "widgets/builders.hpp"
#include "widgets/look.hpp"

namespace settings::panes::display {

namespace {

namespace dev = section_actions::device;
namespace st = settings_store::hardware::transaction_state;
using Boxes = std::vector<vesk_ui::WidgetBox>;

// A control whose catalogue action cannot be bound (no outputs to offer,
// say) stays usable through the form, just unbound.
template <typename Control>
Control bind(Control control, std::optional<vesk_actions::ActionBinding> binding)
{
    // The control comes in and goes out by value, so the bound and the unbound path both give the
    // caller a complete control to box.
    if (binding)
        return std::move(control).on_action(std::move(*binding));
    return control;
}

// The verb names the catalogue action and need not match the label: the Keep button binds
// "confirm".
vesk_ui::WidgetBox button(std::string id, std::string label, std::string_view key, std::string_view verb)
{
    auto control = vesk_ui::Button(std::move(id), std::move(label), std::string(key));
    return vesk_ui::boxed(bind(std::move(control), dev::displays_unit_binding(verb, std::nullopt)));
}

// Works for the scale, warmth and orientation tables alike, since it uses just the first member of
// each pair. The labels come out as owned strings in table order, which is the order the dropdown
// offers them in.
std::vector<std::string> labels_of(auto const& table)
{
    std::vector<std::string> labels;
    for (const auto& [label, value] : table)
        labels.emplace_back(label);
    return labels;
}

// Reads layout(), while entry_for reads shown_layout(), so this row and the output's card can
// differ whenever those two layouts do. An output without an entry counts as active, and as
// primary at index 0, in line with default_output_settings. The index must lie within outputs().
std::string output_state(const DisplayModel& model, std::size_t index)
{
    const auto& output = model.outputs()[index];
    const OutputConfig* entry = model.layout().find(output.connector);
    if (entry == nullptr)
        return index == 0 ? "Active \u00b7 primary" : "Active";
    if (!entry->enabled)
        return "Disabled";
    return entry->primary ? "Active \u00b7 primary" : "Active";
}

// Returns a copy, because the fallback is a temporary made on the spot. Without an entry, the
// output at index 2 gets x = 1920 × 2 = 3840, so unplaced outputs do not pile up at the origin of
// the arrangement.
OutputConfig entry_for(const DisplayModel& model, std::size_t index)
{
    const OutputConfig* entry = model.shown_layout().find(model.outputs()[index].connector);
    return entry != nullptr ? *entry : default_output_settings(index);
}

// Makes one tile per output that has a place of its own. The tile's position comes from the entry
// and its size from the footprint, both in layout pixels, while the detail text names the mode's
// own pixels. A 3840 × 2160 mode at scale 2 is thus drawn 1920 wide and 1080 high but reads "3840
// × 2160 · 200%"; turned to a portrait rotation it is drawn 1080 wide and 1920 high.
vesk_ui::WidgetBox arrangement(const DisplayModel& model)
{
    std::vector<ArrangementView::Tile> tiles;
    for (std::size_t i = 0; i < model.outputs().size(); ++i) {
        const auto& output = model.outputs()[i];
        const OutputConfig entry = entry_for(model, i);
        // A mirror shows what its target shows, where its target is.
        if (!entry.enabled || entry.mirror_target)
            continue;
        const Footprint size = footprint(&output, &entry);
        // The same order of preference as in footprint, so the text and the tile's size speak of
        // the same mode. With neither mode known, the tile still gets the default size but its
        // text leaves the resolution out.
        const auto mode = entry.mode ? entry.mode : output.current_mode();
        std::string detail;
        if (mode)
            detail = std::to_string(mode->width) + " \u00d7 " + std::to_string(mode->height);
        // The separator is added when a resolution stands before it; without one the text starts
        // at the scale, as in "100%".
        detail += (detail.empty() ? "" : " \u00b7 ") + scale_label(entry.scale);
        if (entry.transform != OutputTransform::Normal)
            detail += " \u00b7 " + std::string(orientation_label(entry.transform));
        tiles.push_back(ArrangementView::Tile{output.label, std::move(detail), static_cast<double>(entry.x),
                                              static_cast<double>(entry.y), static_cast<double>(size.width),
                                              static_cast<double>(size.height), entry.enabled, entry.primary});
    }
    return vesk_ui::boxed(ArrangementView(std::move(tiles)));
}

vesk_ui::WidgetBox displays_card(const DisplayModel& model)
{
    Boxes rows;
    // Returns before the arrangement and the hint, so a page without outputs shows this one line
    // and no empty drawing.
    if (model.outputs().empty()) {
        rows.push_back(widgets::caption("No displays detected on this device."));
        return widgets::card("Displays", widgets::section(std::move(rows)));
    }
    rows.push_back(arrangement(model));
    // Listed outputs can have connected set to false, so this may end up below the number of rows.
    // One connected out of one listed asks for a second display; one out of two means a listed
    // output is not connected, and the hint speaks of a free port instead.
    std::size_t connected = 0;
    for (std::size_t i = 0; i < model.outputs().size(); ++i) {
        rows.push_back(widgets::value_row(model.outputs()[i].label, output_state(model, i)));
        connected += model.outputs()[i].connected ? 1 : 0;
    }
    // The hint only where it holds: with two displays connected there is
    // already something to extend or mirror onto.
    if (connected < 2)
        rows.push_back(widgets::caption(connected == model.outputs().size()
                                            ? "Connect a second display to extend or mirror your screen."
                                            : "Connect a display to a free port to extend or mirror your screen."));
    return widgets::card("Displays", widgets::section(std::move(rows)));
}

// Switch states come from the form and count as off when the form has none. The brightness level
// and the stored warmth come from the model. Without an ambient-light sensor the switch gives way
// to a plain row, which shows the model's reason when there is one.
vesk_ui::WidgetBox brightness_card(const DisplayModel& model, const collab_doc::Document& form,
                                   FormControls& toggles, ChoiceControls& choices)
{
    Boxes rows;
    if (model.has_ambient_light_sensor())
        rows.push_back(toggle_row({.key = std::string(keys::auto_brightness),
                                   .label = "Automatic brightness",
                                   .binding = dev::display_light_binding("auto_brightness"),
                                   .look = RowLook::Line},
                                  toggles, read_switch(form, keys::auto_brightness).value_or(false)));
    else
        rows.push_back(widgets::value_row("Automatic brightness",
                                          model.sensor_unread().value_or("No ambient-light sensor detected")));

    // A level nobody read is not shown: the row claims none until the
    // probe answers, and says why when the backlight could not be read.
    const std::string brightness_key(keys::brightness);
    // The slider can be moved when a level was read and brightness is not refused. A refusal alone
    // leaves .read true, so the known level stays while the control is disabled. The 0.0 handed to
    // the cell is a filler for the time before a reading, which is why .read has to go along with
    // it.
    rows.push_back(slider_row({.key = brightness_key,
                               .label = "Brightness",
                               .binding = dev::brightness_binding(),
                               .enabled = model.current_brightness().has_value() && !model.brightness_refused(),
                               .read = model.current_brightness().has_value(),
                               .look = RowLook::Line},
                              choices.slider_cell(form, brightness_key, model.current_brightness().value_or(0.0f)),
                              0.01, &percent_text));
    if (model.brightness_unavailable())
        rows.push_back(widgets::caption(std::string(brightness_unavailable_text) + "."));
    rows.push_back(toggle_row({.key = std::string(keys::night_light),
                               .label = "Night light",
                               .binding = dev::display_light_binding("night_light"),
                               .look = RowLook::Line},
                              toggles, read_switch(form, keys::night_light).value_or(false)));
    const std::string warmth_key(keys::night_light_temperature);
    // The stored value may lie between the choices: 4000 K adds "4000 K" as a fourth label, while
    // 3700 K matches a choice and leaves the list at three.
    std::string stored_warmth = warmth_label(model.loaded_prefs().night_light_temperature);
    auto warmth = labels_with(labels_of(warmth_options), stored_warmth);
    // Has to come before the row is made: the cell is built from the same labels, and the row then
    // takes the list over by move.
    auto warmth_cell = choices.dropdown_cell(form, warmth_key, warmth);
    rows.push_back(dropdown_row({.key = warmth_key,
                                 .label = "Night light warmth",
                                 .binding = dev::night_light_warmth_binding(),
                                 .look = RowLook::Line},
                                std::move(warmth), std::move(warmth_cell), std::move(stored_warmth)));
    rows.push_back(widgets::caption("Night Light applies a whole-desktop colour transform. Automatic brightness "
                                    "follows the kernel ambient-light sensor with smoothing and a deadband."));
    return widgets::card("Brightness", widgets::section(std::move(rows)));
}

// Form keys and action bindings are made from the connector, since two outputs may carry the same
// label. The lambdas below append to rows, so the order of their calls is the order of the rows on
// the card.
vesk_ui::WidgetBox output_card(const DisplayModel& model, std::size_t index, const collab_doc::Document& form,
                               FormControls& toggles, ChoiceControls& choices)
{
    const auto& output = model.outputs()[index];
    const std::string& c = output.connector;
    const OutputConfig entry = entry_for(model, index);
    const auto& d = output.descriptor;
    Boxes rows;

    // The field serves both the form key and the action binding, so a new switch needs a name that
    // both of them know.
    const auto output_switch = [&](std::string_view field, std::string label) {
        const std::string key = output_key(c, field);
        const bool on = read_switch(form, key).value_or(false);
        rows.push_back(toggle_row({.key = key,
                                   .label = std::move(label),
                                   .binding = dev::output_toggle_binding(field, c),
                                   .look = RowLook::Line},
                                  toggles, on));
    };
    output_switch("enabled", "Use this display");
    output_switch("primary", "Primary display");

    // The verb goes to the action binding and the field to the form key. They are separate because
    // they can differ: the colour profile uses "color-profile" for the one and "color_profile" for
    // the other. The binding and the cell both read the options, so they are made before the
    // options are moved into the row.
    const auto choice = [&](std::string_view verb, std::string_view field, std::string label,
                            std::vector<std::string> options, std::string placeholder) {
        const std::string key = output_key(c, field);
        auto binding = dev::output_choice_binding(verb, c, options);
        auto cell = choices.dropdown_cell(form, key, options);
        rows.push_back(
            dropdown_row({.key = key, .label = std::move(label), .binding = std::move(binding), .look = RowLook::Line},
                         std::move(options), std::move(cell), std::move(placeholder)));
    };

    // A scale between the choices stays visible: 1.1 gives "110%" as a sixth label and as the
    // placeholder, while 1.25 keeps the five.
    std::string stored_scale = scale_label(entry.scale);
    choice("scale", "scale", "Scale", labels_with(labels_of(scale_options), stored_scale), stored_scale);
    std::vector<std::string> positions{std::string(automatic_position)};
    std::vector<std::string> mirrors{std::string(extend_workspace)};
    // Every other output adds four positions, so with three outputs listed the dropdown has 1 + 2
    // × 4 = 9 entries. Mirror targets are filtered by mirror_possible, so that list can be shorter
    // and may hold "Extend workspace" alone.
    for (const auto& other : model.outputs()) {
        if (other.connector == c)
            continue;
        for (std::string_view direction : directions)
            positions.push_back(std::string(direction) + " of " + other.label);
        if (dev::mirror_possible(output.descriptor, other.descriptor))
            mirrors.push_back("Mirror " + other.label);
    }
    // The placeholder is "Automatic" whatever coordinates the entry holds; the mirroring row below
    // takes its own from the stored target.
    choice("position", "position", "Position", std::move(positions), std::string(automatic_position));
    choice("mirror", "mirror", "Mirroring", std::move(mirrors), mirror_choice(model.outputs(), entry));

    if (!output.modes().empty()) {
        std::vector<std::string> modes;
        for (const auto& mode : output.modes())
            modes.push_back(mode.label());
        // Prefers the stored mode, then the one the output is running, and says "Preferred" when
        // neither is known. This is independent of the list of modes, which is known to have
        // entries here.
        std::string placeholder = entry.mode            ? entry.mode->label()
                                  : output.current_mode() ? output.current_mode()->label()
                                                          : std::string("Preferred");
        choice("mode", "mode", "Resolution & refresh rate", std::move(modes), std::move(placeholder));
    } else {
        rows.push_back(widgets::value_row("Resolution & refresh rate", "Compositor capability data unavailable"));
    }
    // Needs no labels_with: orientation_label answers "Landscape" for a transform outside the
    // table, so the placeholder is found among the four options.
    choice("transform", "transform", "Rotation", labels_of(orientation_options),
           std::string(orientation_label(entry.transform)));

    // A supported feature gets a switch, with the verb used as its field. Otherwise a row gives
    // the reason: the output's note comes first, even for a capable display, and the two fixed
    // sentences serve when there is no note. The label is moved on the path that returns, so it is
    // still whole for the row below.
    const auto feature = [&](std::string_view verb, std::string label, bool supported, bool capable,
                             const std::optional<std::string>& note) {
        if (supported) {
            output_switch(verb, std::move(label));
            return;
        }
        rows.push_back(widgets::value_row(label, note                 ? *note
                                                 : capable ? "Display support detected; compositor output support unavailable"
                                                           : "Not supported by this display"));
    };
    feature("hdr", "HDR", d.hdr_supported, d.hdr_capable, d.hdr_note);
    feature("vrr", "Variable refresh rate", d.vrr_supported, d.vrr_capable, d.vrr_note);

    if (!d.color_profiles.empty()) {
        std::vector<std::string> profiles{std::string(system_default_profile)};
        // An id without an entry in color_profile_names is left out, as there is no name to build
        // its label from. If that holds for all of them, the dropdown still stands with "System
        // default" as its one choice.
        for (const auto& id : d.color_profiles)
            if (auto name = d.color_profile_names.find(id); name != d.color_profile_names.end())
                profiles.push_back(profile_label(name->second, id));
        choice("color-profile", "color_profile", "Colour profile", std::move(profiles), profile_choice(output, entry));
    } else {
        rows.push_back(widgets::value_row("Colour profile", "System default \u00b7 no valid ICC profiles detected"));
    }
    return widgets::card(output.label, widgets::section(std::move(rows)));
}

// What the change card says under its heading: each state's sentence, in
// one box as tall as the longest of them.
vesk_ui::WidgetBox change_caption(std::string said)
{
    vesk_ui::Text line(std::move(said));
    line.size = 12.0;
    line.treatment = vesk_ui::TextTreatment::Secondary;
    // These repeat the sentences that change_card passes in. When one is reworded there, it has to
    // be reworded here too, or the room kept no longer fits the text shown. The countdown is
    // listed with its two-digit number, the longer form.
    line.keeps_room_for = {
        "Every display should be visible. Restoring the previous layout in 15 seconds unless you keep this one.",
        "The compositor is validating and applying the output plan\u2026",
        "The compositor rejected this output plan.",
        "The layout is staged, not active. Applying it starts a 15-second safety test; closing Settings cannot "
        "cancel the automatic restore.",
        "No unapplied display changes."};
    return vesk_ui::boxed(std::move(line));
}

// The card of a display change stands from the first frame, as tall in
// every state, so staging, applying, confirming and restoring move nothing
// on the page. Apply stands at the end of its row and the answers to the
// question after it at the row's start: neither lands under the pointer
// that pressed Apply.
vesk_ui::WidgetBox change_card(const DisplayModel& model, const std::shared_ptr<vesk_ui::RevealRequest>& answer_wish)
{
    // Ties a part to the wish so that it is scrolled into view. With no wish the part is returned
    // unwrapped. The wish is shared rather than copied, so the view and the pane hold the same
    // request.
    const auto seen_when_asked = [&](vesk_ui::WidgetBox part) {
        if (!answer_wish)
            return part;
        return vesk_ui::boxed(vesk_ui::Container::revealing(std::move(part), answer_wish));
    };
    const auto& transaction = model.transaction();
    // No transaction is treated like a finished one. Kept matches none of the branches below, so
    // the card then depends just on whether something is staged.
    const std::uint8_t state = transaction ? transaction->state : st::Kept;
    Boxes rows;
    // Returns from inside the branch, so Apply is not on the page while the question is open. The
    // seconds are written into the text at build time, and the countdown moves on when the view is
    // built again.
    if (state == st::AwaitingConfirmation) {
        rows.push_back(change_caption("Every display should be visible. Restoring the previous layout in " +
                                      std::to_string(model.seconds_left()) + " seconds unless you keep this one."));
        // Escape answers the question as the countdown would: the layout
        // before the change comes back.
        auto revert = vesk_ui::Button("settings.display.revert", "Revert now", std::string(keys::revert)).with_cancel();
        // Revert is made by hand instead of through button(), because it has to be marked as the
        // cancel control before it is bound and boxed. Both answers go into one row, and the wish
        // wraps that row, so they come into view together.
        vesk_ui::Row answers;
        answers.push(button("settings.display.keep", "Keep", keys::keep, "confirm"));
        answers.push(vesk_ui::boxed(bind(std::move(revert), dev::displays_unit_binding("revert", std::nullopt))));
        rows.push_back(seen_when_asked(vesk_ui::boxed(std::move(answers))));
        return widgets::card("Keep this display configuration?", widgets::section(std::move(rows)));
    }
    // The wording for a card with nothing to do; the branches replace what differs. Their order
    // matters: a change under way comes first, and a rejection comes before a staged layout, so an
    // edit made after a rejection still shows "Try again".
    std::string title = "Display configuration";
    std::string said = "No unapplied display changes.";
    std::string action = "Test staged layout";
    std::string label = "Apply";
    if (state == st::Requested || state == st::Applying || state == st::Restoring) {
        title = "Applying display configuration";
        // The transaction is set in this branch and the next: without one the state is Kept, which
        // reaches neither. Its own message takes the place of the fixed sentence when it has one.
        said = transaction->message.value_or("The compositor is validating and applying the output plan\u2026");
    } else if (state == st::Rejected) {
        title = "Display change was not applied";
        said = transaction->message.value_or("The compositor rejected this output plan.");
        action = "Test the newly edited layout";
        label = "Try again";
    } else if (model.staged()) {
        title = "Apply display changes";
        said = "The layout is staged, not active. Applying it starts a 15-second safety test; closing Settings "
               "cannot cancel the automatic restore.";
    }
    // Something has to be staged and no change may be under way, or a second plan could be sent
    // while the first is still being applied or undone. After a rejection with nothing staged,
    // "Try again" is shown but disabled.
    const bool can_apply =
        model.staged() && state != st::Requested && state != st::Applying && state != st::Restoring;
    rows.push_back(change_caption(std::move(said)));
    // Both labels this button can carry are reserved, so that going from "Apply" to "Try again"
    // does not resize it. A new label set above belongs in this list as well.
    auto apply = vesk_ui::Button("settings.display.apply", std::move(label), std::string(keys::apply))
                     .with_enabled(can_apply)
                     .with_reserved_labels({"Apply", "Try again"});
    rows.push_back(seen_when_asked(control_row(
        action, {}, vesk_ui::boxed(bind(std::move(apply), dev::displays_unit_binding("apply", std::nullopt))),
        RowLook::Line)));
    return widgets::card(std::move(title), widgets::section(std::move(rows)));
}

} // namespace

// Puts the cards in their fixed order. The message slot and the change card are added in every
// state, even with nothing to say, so the cards below keep their place. Without an answer_wish the
// page is the same but asks for no scrolling.
vesk_ui::WidgetBox build_display_view(const DisplayModel& model, const collab_doc::Document& form,
                                      FormControls& toggles, ChoiceControls& choices,
                                      const std::shared_ptr<vesk_ui::RevealRequest>& answer_wish)
{
    Boxes page;
    // What a change came to shows in the page's message strip: the control
    // that made it does not move when it appears. A preference on its way
    // to the document says so there meanwhile.
    page.push_back(widgets::message_slot(saving_or(model.saving_preference(), model.message())));
    page.push_back(displays_card(model));
    // Where a change is applied and answered, near the top and over
    // nothing: it never covers the control that staged the change, and
    // comes into view when the message names its button.
    page.push_back(change_card(model, answer_wish));
    page.push_back(brightness_card(model, form, toggles, choices));
    // The index runs over all outputs and not just the connected ones, since output_card looks its
    // output up by it. An output that is not connected keeps its row in the Displays card but gets
    // no card of its own.
    for (std::size_t i = 0; i < model.outputs().size(); ++i)
        if (model.outputs()[i].connected)
            page.push_back(output_card(model, i, form, toggles, choices));
    // One calm column, however wide the window.
    auto column = vesk_ui::Container::with_child(widgets::page_section(std::move(page)));
    column.max_width = widgets::look::column_max_width;
    return vesk_ui::boxed(std::move(column));
}

} // namespace settings::panes::display
