#include "panes/region_formats/region_pane.hpp"

#include "actions/operation_encoding.hpp"
#include "base/log.hpp"
#include "catalogue/preference_action.hpp"
#include "panes/shared/form_fields.hpp"
#include "panes/shared/preference_changes.hpp"
#include "panes/shared/preference_frame.hpp"
#include "panes/shared/preference_words.hpp"
#include "areas/region_formats/region_options.hpp"
#include "panes/region_formats/region_view.hpp"
#include "prefs/prefs.hpp"

namespace settings::panes {

namespace {

namespace formats = areas::region_formats;
using formats::Field;

constexpr std::string_view owned_prefix = "region.";

} // namespace

RegionPane::RegionPane(prefs::Locale locale, std::optional<std::filesystem::path> settings_file)
    : locale_(locale), settings_file_(std::move(settings_file))
{
}

RegionPane RegionPane::new_pane(ServicesRef) { return RegionPane(prefs::locale_in_force(), std::nullopt); }

vesk_ui::WidgetBox RegionPane::new_boxed(ServicesRef services) { return vesk_ui::boxed(new_pane(services)); }

RegionPane RegionPane::over(prefs::Locale locale, std::optional<std::filesystem::path> settings_file)
{
    return RegionPane(locale, std::move(settings_file));
}

void RegionPane::announce()
{
    // Seeds the committed keys of the fresh form document, and the
    // drop-downs' own keys, so each shows its value as chosen rather than as
    // a hint; nothing is saved.
    for (Field field : formats::fields) {
        const auto& setting = formats::setting(field);
        const std::string label = formats::label_of(locale_, field);
        actions::emit_settings_action(action_host_, form_,
                                      actions::SettingsAction::set_text(std::string(setting.committed_key), label));
        (void)form_.put(collab_doc::ObjId{}, setting.edit_key, label);
    }
    values_in_force_unseeded_ = false;
}

RegionPane::Synced RegionPane::sync_choice(std::string_view committed_key, std::string_view edit_key,
                                           const std::string& current)
{
    const std::string committed = fields::read_text(form_, committed_key).value_or(current);
    const std::string pending = fields::read_text(form_, edit_key).value_or(committed);
    if (committed != current) {
        (void)form_.put(collab_doc::ObjId{}, edit_key, committed);
        return {committed, true, true};
    }
    if (pending != committed) {
        actions::emit_settings_action(action_host_, form_,
                                      actions::SettingsAction::set_text(std::string(committed_key), pending));
        return {pending, true, false};
    }
    return {current, false, false};
}

void RegionPane::persist(const std::vector<actions::SettingsAction>& changes)
{
    preference_changes::Stores stores;
    stores.settings_file = settings_file_;
    ++saves_;
    for (const auto& change : changes) {
        // The one path every change of the key takes, the action host's too.
        const std::string key = std::get<actions::SettingsAction::SetSetting>(change.value).key;
        stores_.post(
            key, [change, stores] { return preference_changes::store(change, stores); },
            [this, key](const PreferenceSaves::Answer& saved) {
                if (!saved) {
                    preference_refused(key, preference_words::refused(key, saved.error().text));
                    return;
                }
                refusal_.done(*saved);
                rebuild_ = true;
            });
    }
}

void RegionPane::stored_preferences_read(const prefs::SettingsPrefs&)
{
    if (saving_preferences())
        return;
    show_values_in_force();
    rebuild_ = true;
}

void RegionPane::show_values_in_force()
{
    locale_ = settings_file_ ? prefs::load_locale_at(*settings_file_) : prefs::locale_in_force();
    for (Field field : formats::fields) {
        const auto& setting = formats::setting(field);
        const std::string label = formats::label_of(locale_, field);
        actions::emit_settings_action(action_host_, form_,
                                      actions::SettingsAction::set_text(std::string(setting.committed_key), label));
        (void)form_.put(collab_doc::ObjId{}, setting.edit_key, label);
    }
}

collab_doc::Document* RegionPane::preference_form(std::string_view key)
{
    return key.starts_with(owned_prefix) ? &form_ : nullptr;
}

void RegionPane::preference_refused(std::string_view key, const std::string& sentence)
{
    vesk::log::warn({.message = "a preference change was not made",
                     .error = sentence,
                     .op = std::string("preference_change"),
                     .subject = std::string(key)});
    refusal_.show(sentence);
    show_values_in_force();
    rebuild_ = true;
}

void RegionPane::sync(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame)
{
    if (!wake_given_ && context.wake != nullptr) {
        stores_.set_wake([wake = *context.wake] { wake.wake(); });
        wake_given_ = true;
    }
    if (stores_.take_answers())
        rebuild_ = true;
    choices_.collect(form_);
    if (values_in_force_unseeded_)
        announce();

    std::vector<actions::SettingsAction> adopted;
    for (Field field : formats::fields) {
        const auto& setting = formats::setting(field);
        const std::string was = formats::label_of(locale_, field);
        auto [label, changed, outside] = sync_choice(setting.committed_key, setting.edit_key, was);
        // A value that came through the committed key was stored by whoever
        // wrote it there: it is adopted, not stored again.
        if (changed && formats::adopt_label(locale_, field, label) && formats::label_of(locale_, field) != was) {
            rebuild_ = true;
            if (!outside)
                adopted.push_back(actions::SettingsAction::set_text(std::string(setting.committed_key),
                                                                    formats::label_of(locale_, field)));
        }
        // A committed text that is not this value's own label (a currency
        // code in other letters, or a text that names no value, such as a
        // bare "ISO") would differ at every synchronisation: the pane writes
        // its own label back once, so the stored record stays as it is and
        // nothing is saved again frame after frame.
        const std::string own = formats::label_of(locale_, field);
        auto committed = fields::read_text(form_, setting.committed_key);
        if (committed && *committed != own) {
            actions::emit_settings_action(action_host_, form_,
                                          actions::SettingsAction::set_text(std::string(setting.committed_key), own));
            (void)form_.put(collab_doc::ObjId{}, setting.edit_key, own);
        }
    }
    if (!adopted.empty()) {
        persist(adopted);
        // The preview shows the new values.
        rebuild_ = true;
    }
    choices_.reflect(form_);
    sync_child(context, frame);
}

std::optional<vesk_actions::ActionContext> RegionPane::take_change_context()
{
    return change_context("region", "Region & formats", "Change region preferences");
}

vesk_ui::WidgetBox RegionPane::build_view()
{
    return region::build_region_view(locale_, form_, choices_, store_line(stores_.saving(), refusal_));
}

} // namespace settings::panes
