/*
 * Turns the sound model and the form document into one column of cards, changing neither.
 * build_sound_view empties the controls, then lets each card function collect its rows through a
 * shared Builder, which reads the form by the row's key, gets a control for that key and wraps
 * both into a row. The model decides which rows exist and which are enabled. Actions are attached
 * as bindings, so nothing is sent to the audio system from here; the form keys used for streams
 * and profiles are the ones the model's apply functions read back.
 */
#include "panes/sound/sound_view.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "panes/shared/setting_rows.hpp"
#include "panes/sound/sound_form.hpp"
#include "areas/sound/sound_texts.hpp"
#include "section_actions/device/sound_actions.hpp"
#include "vesk_ui/widgets/button.hpp"
#include "vesk_ui/widgets/row_column.hpp"
#include "vesk_ui/widgets/spacer.hpp"
#include "vesk_ui/widgets/text.hpp"
#include "widgets/builders.hpp"

namespace settings::panes::sound {

using areas::sound::default_route;

namespace {

namespace device = section_actions::device;
using Binding = std::optional<vesk_actions::ActionBinding>;

// Holds references only, so it must not outlive the three arguments of build_sound_view, where it
// lives for a single build.
struct Builder {
    const SoundModel& model;
    const collab_doc::Document& form;
    SoundControls& controls;

    // The rows of a setting the form holds; the model's value stands in
    // until the form has one. A slider says its level beside it.
    vesk_ui::WidgetBox slider(SettingRow row, double fallback)
    {
        double value = read_number(form, row.key).value_or(fallback);
        auto cell = controls.slider(row.key, value);
        // The row is moved away only here, after its key has served both the form lookup and the
        // control.
        return slider_row(std::move(row), std::move(cell), 0.0, &areas::sound::level_label);
    }

    vesk_ui::WidgetBox toggle(SettingRow row, bool fallback)
    {
        bool value = read_flag(form, row.key).value_or(fallback);
        auto cell = controls.toggle(row.key, value);
        return toggle_row(std::move(row), std::move(cell));
    }

    // Takes no fallback value, unlike the slider and the toggle: what the model knows comes in as
    // the placeholder text instead.
    vesk_ui::WidgetBox dropdown(SettingRow row, std::vector<std::string> options,
                                std::optional<std::string> placeholder)
    {
        // The form stores the label and the control wants a position, so the text is looked up
        // among the options. The options are used here and for the control before they are moved
        // into the row.
        auto selected = option_index(options, read_text(form, row.key).value_or(std::string()));
        auto cell = controls.dropdown(row.key, options, selected);
        return dropdown_row(std::move(row), std::move(options), std::move(cell), std::move(placeholder));
    }

    // `turns`: every label the button takes, so it keeps one width and
    // stays under the pointer as it turns.
    vesk_ui::WidgetBox button(std::string id, std::string label, Binding binding,
                              std::vector<std::string> turns = {})
    {
        // Without turns the list of reserved labels is empty, as for the Left and Right buttons,
        // whose labels do not change.
        auto button = vesk_ui::Button(std::move(id), std::move(label)).with_reserved_labels(std::move(turns));
        // A button without a binding is still built, but with no action attached.
        if (binding)
            button = std::move(button).on_action(std::move(*binding));
        return vesk_ui::boxed(std::move(button));
    }
};

// The (label, id) choices of a device list, one label per device.
device::AudioChoices choices_of(const std::vector<DeviceEntry>& list)
{
    // The whole list goes to device_label with each entry, so a label can depend on the other
    // devices. For stream routes this label is also what the form holds and what
    // apply_stream_route hands to find_by_label, so both sides have to use the same wording.
    device::AudioChoices choices;
    for (const auto& entry : list)
        choices.emplace_back(device_label(list, entry), entry.id);
    return choices;
}

// Keeps the order of the choices, so position n in a dropdown is choice n of its binding.
// stream_card builds its own list because it puts the default route in front.
std::vector<std::string> labels_of(const device::AudioChoices& choices)
{
    std::vector<std::string> labels;
    for (const auto& choice : choices)
        labels.push_back(choice.first);
    return labels;
}

vesk_ui::WidgetBox flexible_spacer() { return vesk_ui::boxed(vesk_ui::Spacer{}); }

vesk_ui::WidgetBox caption(std::string_view text) { return widgets::card_content(widgets::caption(text)); }

// Exactly two channels are required: no default sink, a single channel or six channels all give
// false. Balance, mono and the left and right test depend on it.
bool stereo_default_sink(const SoundModel& model)
{
    const auto* sink = model.graph().default_sink();
    return sink != nullptr && sink->channels == 2;
}

// The rows for device, balance, mono and speaker test come and go with the model, while volume,
// mute and the message slot are present in every build.
vesk_ui::WidgetBox output_card(Builder& b)
{
    const SoundModel& model = b.model;
    std::vector<vesk_ui::WidgetBox> rows;
    // A single device leaves nothing to choose, so the dropdown appears from two on.
    if (model.outputs().size() > 1) {
        auto choices = choices_of(model.outputs());
        rows.push_back(b.dropdown({.key = std::string(keys::output_device),
                                   .label = "Output device",
                                   .binding = device::audio_device_binding("output-device", choices),
                                   .id = "audio.output_device"},
                                  labels_of(choices), model.current_output_label()));
    }
    // With the output unknown the row stays in its place, disabled and marked as not read, instead
    // of offering the fallback as a real level.
    rows.push_back(b.slider({.key = std::string(keys::volume),
                             .label = "Volume",
                             .binding = device::audio_level_binding("volume"),
                             .name = "Output volume",
                             .id = "audio.volume",
                             .enabled = model.output_known(),
                             .read = model.output_known()},
                            model.applied_output_volume()));
    // A mute change with the audio system holds the switch until it answers.
    rows.push_back(b.toggle({.key = std::string(keys::muted),
                             .label = "Mute",
                             .binding = device::audio_switch_binding("muted"),
                             .name = "Mute output",
                             .id = "audio.mute",
                             .enabled = model.output_known() && !model.mute_pending(),
                             .read = model.output_known()},
                            model.muted()));
    // Worked out once for the three features below. Each also needs its own capability, so a
    // stereo sink alone does not bring any of them up.
    const bool stereo = stereo_default_sink(model);
    const auto& caps = model.capabilities();
    if (caps.balance && stereo)
        rows.push_back(b.slider({.key = std::string(keys::balance),
                                 .label = "Balance",
                                 .binding = device::audio_level_binding("balance"),
                                 .id = "audio.balance"},
                                model.applied_balance()));
    if (caps.mono && stereo) {
        rows.push_back(b.toggle({.key = std::string(keys::mono),
                                 .label = "Mono audio",
                                 .binding = device::audio_switch_binding("mono"),
                                 .id = "audio.mono"},
                                model.mono()));
        rows.push_back(caption("Combines left and right across this desktop session. The session restores "
                                        "the physical output when you turn it off."));
    }
    // The first button opens and closes the test, and the Left and Right buttons exist only while
    // it is open. Its id stays the same when the label turns, so it remains the same button to
    // whatever refers to it by id.
    if (caps.channel_test && stereo) {
        vesk_ui::Row row;
        row.push(b.button("settings.audio.advanced",
                          model.diagnostics_shown() ? "Hide speaker test" : "Test speakers\u2026",
                          device::sound_unit_binding("diagnostics", model.graph()),
                          {"Hide speaker test", "Test speakers\u2026"}));
        row.push(flexible_spacer());
        rows.push_back(widgets::card_content(vesk_ui::boxed(std::move(row))));
        if (model.diagnostics_shown()) {
            vesk_ui::Row sides;
            sides.push(b.button("settings.audio.test.left", "Left",
                                device::sound_unit_binding("test-left", model.graph())));
            sides.push(b.button("settings.audio.test.right", "Right",
                                device::sound_unit_binding("test-right", model.graph())));
            sides.push(flexible_spacer());
            rows.push_back(widgets::card_content(vesk_ui::boxed(std::move(sides))));
            rows.push_back(
                caption("Plays a short, quiet tone only on the selected channel. Tests stop automatically."));
        }
    }
    // What the last press came to, or the change under way, shows in the
    // page's message strip: nothing in the page moves for it.
    if (auto pending = model.pending_line())
        rows.push_back(widgets::message_slot(widgets::Message::progress(*pending)));
    else
        rows.push_back(widgets::message_slot(model.message()));
    return widgets::list_card("Output", std::move(rows));
}

// Follows the output card, but has neither a mute switch nor a message slot; messages about either
// direction show in the output card.
vesk_ui::WidgetBox input_card(Builder& b)
{
    const SoundModel& model = b.model;
    std::vector<vesk_ui::WidgetBox> rows;
    if (model.inputs().size() > 1) {
        auto choices = choices_of(model.inputs());
        rows.push_back(b.dropdown({.key = std::string(keys::input_device),
                                   .label = "Input device",
                                   .binding = device::audio_device_binding("input-device", choices),
                                   .id = "audio.input_device"},
                                  labels_of(choices), model.current_input_label()));
    }
    // Stays in place when the input is unknown, disabled and marked as not read, like the output
    // volume.
    rows.push_back(b.slider({.key = std::string(keys::input_volume),
                             .label = "Input level",
                             .binding = device::audio_level_binding("input-volume"),
                             .id = "audio.input_volume",
                             .enabled = model.input_known(),
                             .read = model.input_known()},
                            model.applied_input_level()));
    // The meter reads the default source, so without one the test is not offered even where the
    // runtime supports it.
    if (model.capabilities().mic_meter && model.graph().default_source() != nullptr) {
        // The row's title is the meter's reading while the test runs.
        rows.push_back(control_row(
            model.meter_running() ? input_activity_text(model.meter_level_shown()) : "Microphone test records no audio",
            {},
            b.button("settings.audio.mic_test", model.meter_running() ? "Stop test" : "Test microphone",
                     device::sound_unit_binding("microphone-meter", model.graph()), {"Test microphone", "Stop test"})));
        rows.push_back(caption("The test reads an eight-second level meter in memory. It never stores audio "
                                        "or routes the microphone to speakers."));
    }
    return widgets::list_card("Input", std::move(rows));
}

// Collects two kinds of rows, profile dropdowns per card and codec lines per sink. Returns nothing
// when there are neither, so that the page shows no empty card.
std::optional<vesk_ui::WidgetBox> capabilities_card(Builder& b)
{
    const SoundModel& model = b.model;
    std::vector<vesk_ui::WidgetBox> rows;
    for (const auto& card : model.graph().devices) {
        device::AudioChoices profiles;
        // Only available profiles are offered, the same condition apply_profiles puts on the one
        // it picks.
        for (const auto& profile : card.profiles)
            if (profile.available)
                profiles.emplace_back(profile.name, profile.index);
        // Counts what can be chosen and not what the card lists: a card with three profiles of
        // which one is available gets no row.
        if (profiles.size() < 2)
            continue;
        // This loop does not ask for availability, so an active profile that is not offered still
        // shows by name. The general text stands only when no profile has the active index.
        std::string placeholder = "Choose a profile";
        for (const auto& profile : card.profiles)
            if (card.active_profile == profile.index)
                placeholder = profile.name;
        const std::string id = std::to_string(card.id);
        // The key is the one apply_profiles reads and receive_profile_answer writes, so a choice
        // made here reaches the worker through the form.
        rows.push_back(b.dropdown({.key = keys::device_profile(card.id),
                                   .label = card.name,
                                   .hint = "PipeWire device profile",
                                   .binding = device::audio_profile_binding(card.id, profiles),
                                   .name = card.name + " profile",
                                   .id = "audio.profile." + id},
                                  labels_of(profiles), placeholder));
    }
    // Independent of the profiles above: a sink that reports a codec gets its line even if no card
    // has a choice of profiles.
    for (const auto& sink : model.graph().sinks)
        if (sink.codec)
            rows.push_back(widgets::value_list_row(sink.name + " codec", *sink.codec));
    if (rows.empty())
        return std::nullopt;
    return widgets::list_card("Device capabilities", std::move(rows));
}

// Serves both directions. The playback flag picks outputs or inputs as route targets and is passed
// on to the bindings, so it has to agree with the list of streams given.
vesk_ui::WidgetBox stream_card(Builder& b, std::string_view title, const std::vector<media::audio::AudioStream>& streams,
                               bool playback, std::string_view empty_text)
{
    const SoundModel& model = b.model;
    std::vector<vesk_ui::WidgetBox> rows;
    // Returns before the route choices are worked out, since without streams no row would use
    // them.
    if (streams.empty()) {
        rows.push_back(caption(empty_text));
        return widgets::list_card(title, std::move(rows));
    }
    auto choices = choices_of(model.devices_of(playback));
    // The default route comes first and is not a device, so it is in the options but not in the
    // choices given to the binding. With outputs A and B the dropdown has three entries and the
    // binding gets two choices.
    std::vector<std::string> options{std::string(default_route)};
    for (const auto& choice : choices)
        options.push_back(choice.first);
    for (const auto& stream : streams) {
        // These three keys are shared with the apply_stream functions, which look the values up in
        // the form by the same stream id. A key built differently here would leave the control
        // without effect.
        const std::string sink_key = keys::stream_sink(stream.id);
        const std::string volume_key = keys::stream_volume(stream.id);
        const std::string muted_key = keys::stream_muted(stream.id);
        rows.push_back(
            b.dropdown({.key = sink_key,
                        .label = stream.app,
                        .hint = stream.detail.value_or(std::string()),
                        .binding = device::stream_route_binding(stream.id, playback, stream.label(), choices),
                        .name = "Route for " + stream.label(),
                        .id = sink_key + ".dd"},
                       options, model.route_text(stream)));
        // Stream levels are fractions from 0 to 1. A stream that reports none shows as full until
        // the form has a value.
        rows.push_back(b.slider({.key = volume_key,
                                 .label = "Volume",
                                 .binding = device::stream_volume_binding(stream.id, playback, stream.label()),
                                 .name = "Volume for " + stream.label(),
                                 .id = volume_key + ".sl"},
                                stream.volume.value_or(1.0f)));
        // Not disabled while a change is pending, unlike the output's mute switch;
        // apply_stream_mute sends nothing more for the stream until the answer is in.
        rows.push_back(b.toggle({.key = muted_key,
                                 .label = "Mute",
                                 .binding = device::stream_mute_binding(stream.id, playback, stream.label()),
                                 .name = "Mute " + stream.label(),
                                 .id = muted_key + ".tg"},
                                stream.muted));
    }
    return widgets::list_card(title, std::move(rows));
}

} // namespace

// Negative levels count as 0, and halves round up: 0.125 becomes 12.5 and then 13. There is no
// upper limit, so a level of 1.5 reads as 150%.
std::string input_activity_text(float level)
{
    long percent = std::lround(std::max(0.0, static_cast<double>(level)) * 100.0);
    return fmt::format("Input activity: {}%", percent);
}

vesk_ui::WidgetBox build_sound_view(const SoundModel& model, const collab_doc::Document& form,
                                    SoundControls& controls)
{
    // Has to come before the first card is built, as the rows below get their controls from this
    // object and clearing it later would drop them.
    controls.clear();
    Builder b{model, form, controls};
    std::vector<vesk_ui::WidgetBox> cards;
    // Levels that could not be read are not shown as if they were: one
    // banner says so and their rows claim no value.
    // Nor are the applications' streams: an empty list would claim that
    // nothing plays.
    const bool known = !model.reading() && !model.unavailable_line();
    // Reading is asked first, so while a reading is under way the progress line shows and an
    // unavailable line is not looked at.
    if (model.reading())
        cards.push_back(widgets::message_slot(widgets::Message::progress("Reading sound devices\u2026")));
    else if (auto unavailable = model.unavailable_line())
        cards.push_back(widgets::status_banner(*unavailable, widgets::StatusTone::Error));
    // These two are built in every state, because their rows can show by themselves that a level
    // is not known.
    cards.push_back(output_card(b));
    cards.push_back(input_card(b));
    if (auto card = capabilities_card(b))
        cards.push_back(std::move(*card));
    // Only a finished reading that found the audio system gets here, so an empty list really means
    // that no streams were found and the card may say so.
    if (known) {
        cards.push_back(stream_card(b, "Applications", model.graph().playback_streams, true,
                                    "No applications are playing audio."));
        cards.push_back(stream_card(b, "Recording", model.graph().recording_streams, false,
                                    "No applications are recording."));
    }
    return widgets::content_column(std::move(cards));
}

} // namespace settings::panes::sound
