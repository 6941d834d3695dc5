/*
 * Turns what the appearance controls hold into stored preferences, working from two copies: prefs_
 * for the controls and the preview, in_force_ for the window's own look. At each synchronisation
 * the five settings are read back and compared with prefs_; a value that really differs is
 * adopted, and one that is not offered is put back. Adopted values are stored after the last
 * setting has been read, and in_force_ takes over prefs_ once no store is under way. The form has
 * to be seeded from prefs_ before the first comparison.
 */
#include "panes/appearance/appearance_pane.hpp"

#include <cmath>
#include <limits>

#include "base/log.hpp"
#include "form/form.hpp"
#include "areas/appearance/appearance_options.hpp"
#include "panes/shared/preference_changes.hpp"
#include "panes/shared/setting_rows.hpp"
#include "prefs/prefs.hpp"
#include "widgets/builders.hpp"
#include "widgets/look.hpp"

namespace settings::panes {

namespace {

using actions::SettingsAction;
namespace ap = areas::appearance;

// Tolerance for comparing scale factors, about 2.2e-16. A parsed factor this close to the one held
// counts as the same value, so it is not stored again.
constexpr double epsilon = std::numeric_limits<double>::epsilon();

// These spellings have to match the section's preference keys in section_row.cpp, and their
// "appearance." prefix is what preference_form tests for.
constexpr std::string_view theme_key = "appearance.theme";
constexpr std::string_view ui_scale_key = "appearance.ui_scale";
constexpr std::string_view text_size_key = "appearance.text_size";
constexpr std::string_view high_contrast_key = "appearance.high_contrast";
constexpr std::string_view reduce_motion_key = "appearance.reduce_motion";

} // namespace

// The services are left unused: the pane's starting values come from the preferences in force.
vesk_ui::WidgetBox AppearancePane::new_boxed(const os_actions::Services*)
{
    return new_pane();
}

std::unique_ptr<AppearancePane> AppearancePane::new_pane()
{
    // The constructor is private, so std::make_unique could not call it; the pointer takes
    // ownership at once instead.
    std::unique_ptr<AppearancePane> owned(new AppearancePane());
    AppearancePane& pane = *owned;
    // Both copies start out equal, so the window keeps its stored look until a change has been
    // adopted and kept.
    pane.prefs_ = prefs::in_force().appearance;
    pane.in_force_ = pane.prefs_;
    return owned;
}

// Built from prefs_ and not from in_force_, so while a change is being stored the preview may be
// ahead of what the window wears.
vesk_ui::Theme AppearancePane::preview_theme() const { return ap::preview_theme(prefs_); }

std::optional<vesk_ui::ThemeOverride> AppearancePane::theme_override() const
{
    return ap::theme_override_of(in_force_);
}

collab_doc::Document* AppearancePane::preference_form(std::string_view key)
{
    // Only the prefix is tested: a key such as "appearance.other" also gets the form, while a key
    // of another section gets null.
    return key.starts_with("appearance.") ? &form_ : nullptr;
}

std::optional<vesk_actions::ActionContext> AppearancePane::take_change_context()
{
    return change_context("appearance", "Appearance", "Change appearance preferences");
}

void AppearancePane::sync(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame)
{
    take_store_answers(context);
    collect_controls();
    // Seeding happens once. Announcing at every frame would write prefs_ over the edit keys and so
    // wipe out the person's choice before the comparisons below could see it.
    if (values_in_force_unseeded_) {
        announce();
        values_in_force_unseeded_ = false;
    }

    // The changes the pane takes, each stored as the action host stores it.
    std::vector<SettingsAction> adopted;
    // A committed value the pane cannot take (a theme it does not offer, a
    // size that is no step) is put back to the value in force, once, so it
    // neither changes the stored choice nor comes back at every frame.
    auto restore = [&](std::string_view key, const std::string& value) {
        (void)form_.put(collab_doc::ROOT, key, value);
        (void)form_.put(collab_doc::ROOT, form::edit_key(key), value);
        vesk::log::warn({.message = "appearance choice not offered; the one in force is kept",
                         .error = std::string(key),
                         .op = std::string("appearance_sync")});
    };

    // A value that came through the committed key was stored by whoever
    // wrote it there: it is adopted, not stored again.
    auto adopt = [&](bool outside, SettingsAction change) {
        // A value written from outside changes prefs_ as well, so the view has to be rebuilt even
        // when there is nothing to store.
        mark_view_stale();
        if (!outside)
            adopted.push_back(std::move(change));
    };
    if (auto theme = sync_choice(action_host_, theme_key, prefs_.theme); theme.changed && theme.value != prefs_.theme) {
        // prefs_ is changed only after this check, so the refusing branch still has the old theme
        // to put back.
        if (ap::is_offered_theme(theme.value)) {
            prefs_.theme = theme.value;
            adopt(theme.outside, SettingsAction::set_text(theme_key, theme.value));
        } else {
            restore(theme_key, prefs_.theme);
        }
    }
    // The preference is a number but the form holds a label, so the comparison is made between
    // labels. This one is taken before prefs_ can change, which makes it the right text to
    // restore.
    const std::string size_label(ap::text_size_label(prefs_.text_scale));
    if (auto size = sync_choice(action_host_, text_size_key, size_label); size.changed && size.value != size_label) {
        if (auto factor = ap::parse_text_size(size.value)) {
            // A different text may parse to the factor already held. It is then neither stored nor
            // restored, because nothing about the size has changed.
            if (std::fabs(*factor - prefs_.text_scale) > epsilon) {
                prefs_.text_scale = *factor;
                adopt(size.outside, SettingsAction::set_text(text_size_key, size.value));
            }
        } else {
            restore(text_size_key, size_label);
        }
    }
    // The same steps as for the text size: compare labels, parse, then adopt the factor or restore
    // the old label.
    const std::string scale_label(ap::ui_scale_label(prefs_.ui_scale));
    if (auto scale = sync_choice(action_host_, ui_scale_key, scale_label); scale.changed && scale.value != scale_label) {
        if (auto factor = ap::parse_ui_scale(scale.value)) {
            if (std::fabs(*factor - prefs_.ui_scale) > epsilon) {
                prefs_.ui_scale = *factor;
                adopt(scale.outside, SettingsAction::set_text(ui_scale_key, scale.value));
            }
        } else {
            restore(ui_scale_key, scale_label);
        }
    }
    // An empty value means there is nothing to compare. Both states of a switch are valid, so
    // unlike the choices above there is no restoring branch.
    if (auto on = sync_flag(action_host_, high_contrast_key, prefs_.high_contrast);
        on.value && *on.value != prefs_.high_contrast) {
        prefs_.high_contrast = *on.value;
        adopt(on.outside, SettingsAction::set_bool(high_contrast_key, *on.value));
    }
    if (auto on = sync_flag(action_host_, reduce_motion_key, prefs_.reduce_motion);
        on.value && *on.value != prefs_.reduce_motion) {
        prefs_.reduce_motion = *on.value;
        adopt(on.outside, SettingsAction::set_bool(reduce_motion_key, *on.value));
    }
    // Storing waits until all five settings have been read. The view is marked stale again
    // afterwards because its first line is drawn from storing() and refusal_.
    if (!adopted.empty()) {
        persist(adopted);
        mark_view_stale();
    }
    // Every change asked for has its answer (or came stored already): what
    // the controls show is what is stored, a refused one read back.
    if (!storing())
        in_force_ = prefs_;
    // Comes last, so the content is synchronised with prefs_ and in_force_ already settled for
    // this frame.
    sync_content(context, frame);
}

void AppearancePane::announce()
{
    // Sizes are sent as labels, the same text that sync compares with, so a freshly seeded value
    // is not mistaken for a change.
    actions::emit_settings_action(action_host_, form_, SettingsAction::set_text(theme_key, prefs_.theme));
    actions::emit_settings_action(action_host_, form_,
                                  SettingsAction::set_text(text_size_key, ap::text_size_label(prefs_.text_scale)));
    actions::emit_settings_action(action_host_, form_,
                                  SettingsAction::set_text(ui_scale_key, ap::ui_scale_label(prefs_.ui_scale)));
    actions::emit_settings_action(action_host_, form_, SettingsAction::set_bool(high_contrast_key, prefs_.high_contrast));
    actions::emit_settings_action(action_host_, form_, SettingsAction::set_bool(reduce_motion_key, prefs_.reduce_motion));
    // The controls show the values in force as their choice, not only as a
    // placeholder.
    for (std::string_view key : {theme_key, text_size_key, ui_scale_key})
        if (auto committed = form::read_text(form_, collab_doc::ROOT, key))
            (void)form_.put(collab_doc::ROOT, form::edit_key(key), *committed);
    // The switches hold booleans and are read back as such. A key without a committed value is
    // skipped, which leaves its edit key as it was.
    for (std::string_view key : {high_contrast_key, reduce_motion_key})
        if (auto committed = form::read_bool(form_, collab_doc::ROOT, key))
            (void)form_.put(collab_doc::ROOT, form::edit_key(key), *committed);
}

void AppearancePane::show_values_in_force()
{
    // Replaces whatever the controls were showing, then rewrites the form to match. in_force_ is
    // not touched here; sync brings it up to date at its end, once nothing is being stored.
    prefs_ = prefs::in_force().appearance;
    announce();
}

void AppearancePane::persist(const std::vector<SettingsAction>& changes)
{
    // Changes go out one by one in the order sync adopted them: theme, text size, UI scale, high
    // contrast, reduced motion.
    for (const auto& change : changes)
        store_change(change);
}

vesk_ui::WidgetBox AppearancePane::build_view()
{
    // Computed once, so the theme placeholder and the "Applied theme" rows below describe the same
    // theme.
    const vesk_ui::Theme preview = preview_theme();

    // The form holds each value at its edit key; the widget keeps the
    // setting's own key as its id.
    auto dropdown = [&](std::string_view key, std::string_view label, std::vector<std::string> options,
                        std::string placeholder) {
        // The dropdown reads its choice from the form, so the placeholder matters only while the
        // form has none.
        return dropdown_row({.key = form::edit_key(key),
                             .label = std::string(label),
                             .id = std::string(key),
                             .width = ControlWidth::Natural},
                            std::move(options), choices_, form_, std::move(placeholder));
    };
    auto toggle = [&](std::string_view key, std::string_view label, std::string_view hint, bool value) {
        // A switch gets its state from the caller, out of prefs_, and not from the form as a
        // dropdown does.
        return toggle_row({.key = form::edit_key(key),
                           .label = std::string(label),
                           .hint = std::string(hint),
                           .id = std::string(key)},
                          toggles_, value);
    };

    std::vector<vesk_ui::WidgetBox> cards;
    // Pushed first so that the state of storing, or a refusal, stands above the cards.
    cards.push_back(store_line(storing(), refusal_));

    std::vector<vesk_ui::WidgetBox> theme_rows;
    theme_rows.push_back(dropdown(theme_key, "Theme", option_labels(ap::theme_names), preview.name));
    theme_rows.push_back(dropdown(ui_scale_key, "UI scale", option_labels(ap::ui_scale_options),
                                  std::string(ap::ui_scale_label(prefs_.ui_scale))));
    theme_rows.push_back(dropdown(text_size_key, "Text size", option_labels(ap::text_size_options),
                                  std::string(ap::text_size_label(prefs_.text_scale))));
    cards.push_back(widgets::list_card("Theme", std::move(theme_rows)));

    std::vector<vesk_ui::WidgetBox> access_rows;
    access_rows.push_back(toggle(high_contrast_key, "High contrast", "Maximise contrast for low-vision comfort",
                                 prefs_.high_contrast));
    access_rows.push_back(
        toggle(reduce_motion_key, "Reduce motion", "Skip animations and transitions", prefs_.reduce_motion));
    cards.push_back(widgets::list_card("Accessibility", std::move(access_rows)));

    // These rows read the computed preview theme and not the preference fields, so they show what
    // the choices amount to.
    std::vector<vesk_ui::WidgetBox> applied;
    applied.push_back(widgets::value_list_row("Active theme", preview.name));
    applied.push_back(widgets::value_list_row("UI scale", ap::percent_text(preview.ui_scale)));
    applied.push_back(widgets::value_list_row("Text scale", ap::percent_text(preview.text_scale)));
    applied.push_back(widgets::value_list_row("Reduced motion", preview.reduced_motion ? "On" : "Off"));
    cards.push_back(widgets::list_card("Applied theme", std::move(applied)));

    std::vector<vesk_ui::WidgetBox> shared;
    shared.push_back(widgets::card_content(widgets::caption(
        "Your theme, contrast, motion, UI-scale, and text-size choices are read by the compositor and every Vesk "
        "app, so the whole system follows the look you pick here. UI scale grows the entire interface and "
        "composes with each display's own fractional scale; text size adjusts type on top.")));
    cards.push_back(widgets::list_card("Shared with your apps", std::move(shared)));
    return widgets::content_column(std::move(cards));
}

} // namespace settings::panes
