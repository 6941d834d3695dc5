/*
 * Shows the accessibility settings and keeps three things in step: the pane's copies of the
 * appearance and accessibility records, the form its controls are tied to, and the stored
 * preferences. Each sync fills an unseeded form, takes values stored from outside without storing
 * them again, then collects the controls and stores what changed. reconcile() carries form values
 * into the copies, and show_values_in_force() resets both copies and form from the store. The rows
 * are built from the copies, so a change taken into them marks the view stale.
 */
#include "panes/accessibility/accessibility_pane.hpp"

#include "base/log.hpp"
#include "catalogue/bindings.hpp"
#include "form/form.hpp"
#include "areas/accessibility/accessibility_options.hpp"
#include "areas/appearance/appearance_options.hpp"
#include "panes/shared/preference_changes.hpp"
#include "panes/shared/setting_rows.hpp"
#include "prefs/prefs.hpp"
#include "section_actions/personal/appearance_actions.hpp"
#include "widgets/builders.hpp"
#include "widgets/look.hpp"

namespace settings::panes {

namespace {

namespace ax = areas::accessibility;
using section_actions::personal::AccessibilityTools;

} // namespace

// The services are not needed: the pane starts from the stored preferences and asks for the
// installed tools itself when it builds its view.
vesk_ui::WidgetBox AccessibilityPane::new_boxed(const os_actions::Services*)
{
    return new_pane();
}

std::unique_ptr<AccessibilityPane> AccessibilityPane::new_pane()
{
    std::unique_ptr<AccessibilityPane> owned(new AccessibilityPane());
    AccessibilityPane& pane = *owned;
    // Both records come from one reading, so they belong together. The appearance record is held
    // too because settings such as the text size are shared with the Appearance page, and the `ax`
    // helpers work on the pair. The form is not filled here but at a sync.
    const prefs::SettingsPrefs stored = prefs::in_force();
    pane.appearance_ = stored.appearance;
    pane.prefs_ = stored.accessibility;
    return owned;
}

collab_doc::Document* AccessibilityPane::preference_form(std::string_view key)
{
    // Null tells the caller that the key is not one of this pane's.
    return key.starts_with("a11y.") ? &form_ : nullptr;
}

std::optional<vesk_actions::ActionContext> AccessibilityPane::take_change_context()
{
    return change_context("accessibility", "Accessibility", "Change accessibility preferences");
}

void AccessibilityPane::sync(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame)
{
    take_store_answers(context);
    // Seeding runs once and fills only the keys that have no value, so anything put into the form
    // before this sync is kept and reaches reconcile() below. flag_of is dereferenced without a
    // test here, so each key in ax::bool_keys must be one it has a flag for.
    if (values_in_force_unseeded_) {
        for (std::string_view key : ax::bool_keys)
            if (!form::read_bool(form_, collab_doc::ROOT, key))
                (void)form_.put(collab_doc::ROOT, key, *ax::flag_of(key, appearance_, prefs_));
        for (std::string_view key : ax::text_keys)
            if (!form::read_text(form_, collab_doc::ROOT, key))
                (void)form_.put(collab_doc::ROOT, key, ax::label_of(key, appearance_, prefs_));
        values_in_force_unseeded_ = false;
    }
    // What the application stored and wrote into the form is taken before
    // the controls are collected: it is stored already.
    if (take_stored_outside())
        reconcile(Store::No);
    // The copies already hold what came from outside, so a difference found from here on comes
    // from the controls and has to be stored. Collecting them before the pass above would mix the
    // two, and a user's change could go unstored.
    collect_controls();
    reconcile(Store::Yes);
    sync_content(context, frame);
}

// Applies the switches first and the choices second, and after each round moves the tied keys of
// the other kind. When a switch and its choice change in the same sync, the choice is therefore
// applied last and the switch follows it. Only the changes read from the form are gathered for the
// store; the moves made for tied keys go into the form alone.
void AccessibilityPane::reconcile(Store store)
{
    // The changes the pane takes, each stored as the action host stores it.
    std::vector<actions::SettingsAction> adopted;
    // Taken before any switch is applied, as apply_bool writes into the very records the labels
    // are read from.
    std::vector<std::string> labels_before;
    for (std::string_view key : ax::text_keys)
        labels_before.push_back(ax::label_of(key, appearance_, prefs_));
    for (std::string_view key : ax::bool_keys)
        if (auto value = form::read_bool(form_, collab_doc::ROOT, key))
            if (auto changed = ax::apply_bool(key, *value, appearance_, prefs_); changed && *changed)
                adopted.push_back(actions::SettingsAction::set_bool(std::string(key), *value));
    // A switch may move a choice tied to it (Large cursor and Cursor size):
    // a key that still holds the label shown before takes the new one, so
    // it is not read as a choice of the old value.
    for (std::size_t i = 0; i < ax::text_keys.size(); ++i) {
        const std::string now = ax::label_of(ax::text_keys[i], appearance_, prefs_);
        // Say Cursor size showed A and the switch moves it to B. A form that still holds A is set
        // to B; without this, the loop below would read A as a new choice and undo the switch. A
        // form that holds C has a choice of its own, which is left for that loop.
        if (now != labels_before[i] && form::read_text(form_, collab_doc::ROOT, ax::text_keys[i]) == labels_before[i])
            (void)form_.put(collab_doc::ROOT, ax::text_keys[i], now);
    }
    // Noted after the switches and before the choices, so a flag that differs later was moved by a
    // choice.
    std::vector<std::optional<bool>> flags_before;
    for (std::string_view key : ax::bool_keys)
        flags_before.push_back(ax::flag_of(key, appearance_, prefs_));
    for (std::string_view key : ax::text_keys) {
        auto text = form::read_text(form_, collab_doc::ROOT, key);
        if (!text)
            continue;
        // A refused text leaves the records as they are and is logged with its reason; the loop
        // then goes on to the other keys.
        auto changed = ax::apply_text(key, *text, appearance_, prefs_);
        if (changed && *changed)
            adopted.push_back(actions::SettingsAction::set_text(std::string(key), *text));
        else if (!changed)
            vesk::log::warn({.message = "accessibility choice not offered; the one in force is kept",
                             .error = changed.error().text,
                             .op = std::string("accessibility_sync")});
        // The control shows the pane's own label: a wording it took ("Greyscale")
        // or a text it refused is replaced by the label of the value in force.
        const std::string label = ax::label_of(key, appearance_, prefs_);
        // Written only when the wording differs, so a sync with nothing new does not touch the
        // form.
        if (*text != label)
            (void)form_.put(collab_doc::ROOT, key, label);
    }
    // And the other way: a choice may move the switch tied to it.
    for (std::size_t i = 0; i < ax::bool_keys.size(); ++i) {
        const auto now = ax::flag_of(ax::bool_keys[i], appearance_, prefs_);
        // A key without a flag is skipped, and a form value that no longer matches the flag noted
        // above is left alone.
        if (now && now != flags_before[i] && form::read_bool(form_, collab_doc::ROOT, ax::bool_keys[i]) == flags_before[i])
            (void)form_.put(collab_doc::ROOT, ax::bool_keys[i], *now);
    }
    if (!adopted.empty()) {
        if (store == Store::Yes)
            persist(adopted);
        // Needed for Store::No as well: a value stored elsewhere is not stored again, but the rows
        // must still be built anew to show it.
        mark_view_stale();
    }
}

void AccessibilityPane::persist(const std::vector<actions::SettingsAction>& changes)
{
    // Sent one by one in the order they were applied, switches before choices, so that tied
    // settings reach the store in the same sequence as they reached the copies.
    for (const auto& change : changes)
        store_change(change);
}

// Replaces the pane's copies with the stored records and writes over all its form keys, unlike the
// seeding in sync(), which keeps values already there. Copies and form must be reset together: if
// only one were, the next reconcile() would take the difference for a user's change and store it.
void AccessibilityPane::show_values_in_force()
{
    const prefs::SettingsPrefs stored = prefs::in_force();
    appearance_ = stored.appearance;
    prefs_ = stored.accessibility;
    for (std::string_view key : ax::bool_keys)
        if (auto flag = ax::flag_of(key, appearance_, prefs_))
            (void)form_.put(collab_doc::ROOT, key, *flag);
    for (std::string_view key : ax::text_keys)
        (void)form_.put(collab_doc::ROOT, key, ax::label_of(key, appearance_, prefs_));
}

vesk_ui::WidgetBox AccessibilityPane::build_view()
{
    // Asked again at each build and shared by the bindings below, so a tool installed while the
    // pane is open shows up only when the view is next built.
    const AccessibilityTools tools{ax::on_screen_keyboard_available(), ax::speech_engine_available()};
    const auto engine = ax::speech_engine();

    // The key names the value in the form and the records, while the verb picks the action. The
    // two are not always the same words: "a11y.cursor_crosshair" goes with "pointer-crosshair" and
    // "a11y.reader_rate" with "speech-rate", so one cannot be derived from the other. A key
    // without a flag is shown as off.
    auto toggle = [&](std::string_view key, std::string_view verb, std::string_view label, std::string_view hint) {
        return toggle_row({.key = std::string(key),
                           .label = std::string(label),
                           .hint = std::string(hint),
                           .binding = section_actions::personal::accessibility_toggle_binding(verb, tools)},
                          toggles_, ax::flag_of(key, appearance_, prefs_).value_or(false));
    };
    // Unlike a switch row, this one is also handed the form. Its shown label comes from the
    // copies, through the same label_of that reconcile() uses to correct the form, so the two
    // agree on the wording.
    auto dropdown = [&](std::string_view key, std::string_view verb, std::string_view label,
                        std::vector<std::string> options) {
        return dropdown_row({.key = std::string(key),
                             .label = std::string(label),
                             .binding = section_actions::personal::accessibility_choice_binding(verb, tools),
                             .width = ControlWidth::Natural},
                            std::move(options), choices_, form_, ax::label_of(key, appearance_, prefs_));
    };

    std::vector<vesk_ui::WidgetBox> cards;
    cards.push_back(store_line(storing(), refusal_));

    std::vector<vesk_ui::WidgetBox> vision;
    vision.push_back(toggle("a11y.high_contrast", "high-contrast", "High contrast",
                            "Maximise contrast for low-vision comfort"));
    vision.push_back(toggle("a11y.reduce_motion", "reduce-motion", "Reduce motion", "Skip animations and transitions"));
    // The options come from the Appearance area's own list, so both pages offer the same sizes.
    vision.push_back(
        dropdown("a11y.text_size", "text-size", "Text size", option_labels(areas::appearance::text_size_options)));
    vision.push_back(
        dropdown("a11y.color_filter", "colour-filter", "Colour filter", option_labels(ax::color_filter_options)));
    vision.push_back(dropdown("a11y.magnifier", "magnifier", "Magnifier lens", option_labels(ax::magnifier_options)));
    cards.push_back(widgets::list_card("Vision", std::move(vision)));

    std::vector<vesk_ui::WidgetBox> pointer;
    // This switch and the Cursor size choice below are tied: reconcile() moves the one when a
    // change to the other calls for it.
    pointer.push_back(toggle("a11y.large_cursor", "large-cursor", "Large cursor",
                             "Enlarge the mouse pointer so it is easy to find"));
    pointer.push_back(
        dropdown("a11y.cursor_size", "cursor-size", "Cursor size", option_labels(ax::cursor_size_options)));
    pointer.push_back(toggle("a11y.cursor_crosshair", "pointer-crosshair", "Pointer crosshair",
                             "Draw high-contrast guide lines through the pointer"));
    pointer.push_back(toggle("a11y.thick_text_caret", "thick-text-caret", "Thicker text cursor",
                             "Use a wider insertion caret in Vesk applications"));
    cards.push_back(widgets::list_card("Pointer", std::move(pointer)));

    std::vector<vesk_ui::WidgetBox> typing;
    typing.push_back(toggle("a11y.sticky_keys", "sticky-keys", "Sticky keys",
                            "Type shortcuts one key at a time instead of holding a chord"));
    typing.push_back(toggle("a11y.slow_keys", "slow-keys", "Slow keys", "Ignore brief, accidental key presses"));
    // Without the keyboard a line of text takes the place of the switch, so there is no control
    // for something that could not start.
    if (tools.on_screen_keyboard)
        typing.push_back(toggle("a11y.on_screen_keyboard", "on-screen-keyboard", "On-screen keyboard",
                                "Show the keyboard automatically for focused text fields"));
    else
        typing.push_back(
            widgets::value_list_row("On-screen keyboard", "Not installed — add the signed so.vesk.osk system package"));
    typing.push_back(toggle("a11y.switch_control", "switch-control", "Switch control",
                            "Translate a hardware switch pair into standard Tab and Enter actions"));
    typing.push_back(dropdown("a11y.switch_keys", "switch-keys", "Switch keys (next / activate)",
                              option_labels(ax::switch_keys_options)));
    typing.push_back(
        dropdown("a11y.switch_scan", "switch-scan", "Automatic scan", option_labels(ax::switch_scan_options)));
    cards.push_back(widgets::list_card("Typing", std::move(typing)));

    std::vector<vesk_ui::WidgetBox> more;
    // Speech rate and voice are offered only along with the reader. Without an engine all of its
    // rows give way to a single line that says what to install.
    if (engine) {
        more.push_back(toggle("a11y.screen_reader", "screen-reader", "Screen reader",
                              "Read focused controls and live announcements aloud"));
        more.push_back(widgets::value_list_row("Speech engine", *engine));
        more.push_back(
            dropdown("a11y.reader_rate", "speech-rate", "Speech rate", option_labels(ax::reader_rate_options)));
        more.push_back(dropdown("a11y.reader_voice", "speech-voice", "Voice", option_labels(ax::voice_options)));
    } else {
        more.push_back(
            widgets::value_list_row("Screen reader", "Unavailable — install Speech Dispatcher or eSpeak NG"));
    }
    more.push_back(toggle("a11y.visual_alerts", "visual-alerts", "Visual alerts",
                          "Flash a clear screen-edge alert when a notification arrives"));
    // This row and the next are fixed text with no key, binding or check behind them, so they read
    // the same on any machine.
    more.push_back(
        widgets::value_list_row("Application focus highlight", "Not yet available for non-Vesk applications"));
    more.push_back(
        widgets::value_list_row("Live captions", "Unavailable — no local speech-to-text engine is installed"));
    cards.push_back(widgets::list_card("More assistive technology", std::move(more)));

    std::vector<vesk_ui::WidgetBox> shared;
    shared.push_back(widgets::card_content(widgets::caption(
        "Vision comforts are the same settings the Appearance pane offers — changing them here or there updates "
        "one shared value. Pointer sizing, sticky keys and slow keys are applied by the compositor's input layer. "
        "Colour filters, the magnifier and pointer guides are final-scene compositor effects. Text-caret width is "
        "owned by the shared toolkit. The screen reader reloads in every Vesk app and visual alerts are rendered "
        "by shell chrome. The on-screen keyboard is a sandboxed system service: the compositor starts it on a "
        "private input-method socket and keeps its surface out of workspace tiles. Unsupported capabilities are "
        "identified explicitly instead of being stored as inert toggles.")));
    cards.push_back(widgets::list_card("Shared with your apps", std::move(shared)));
    return widgets::content_column(std::move(cards));
}

} // namespace settings::panes
