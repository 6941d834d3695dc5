/*
 * Carries one settings action through to a stored value and a sentence for the caller. `store`
 * finds the key's declaration, checks the value against it and picks a writer by the declared
 * store. The writers for settings.json, default applications and shortcuts decide in a callback
 * that is handed the stored state, so a refusal, "already" and "changed" come from the same look
 * at the file. Reading back a section's own value goes through one shared type check, whether the
 * text comes from the file or from the window's last reading. Nothing is kept between calls.
 */
#include "panes/shared/preference_changes.hpp"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/interface_thread.hpp"
#include "base/json/codec.hpp"
#include "base/stored_json.hpp"
#include "base/panic.hpp"
#include "catalogue/preference_action.hpp"
#include "catalogue/preference_keys.hpp"
#include "desktop_policy/kind_names.hpp"
#include "areas/accessibility/accessibility_options.hpp"
#include "areas/appearance/appearance_changes.hpp"
#include "areas/default_apps/personal_apps.hpp"
#include "areas/keyboard_shortcuts/shortcut_catalogue.hpp"
#include "areas/mouse_keyboard/text_assistance_keys.hpp"
#include "areas/notifications/notification_changes.hpp"
#include "areas/region_formats/region_changes.hpp"
#include "panes/shared/preference_words.hpp"
#include "prefs/prefs.hpp"
#include "settings_store/hardware/shortcuts.hpp"
#include "settings_store/settings_store.hpp"

namespace settings::preference_changes {

namespace {

using actions::SettingsAction;
using actions::SettingValue;

// 4 shifted left by 20 is 4,194,304: the limit `settings_text` gives `read_stored_json`.
constexpr std::size_t settings_file_limit = 4u << 20;

// Null when the value holds the other type, which is how the code below tells a switch from a
// text. The pointer looks into `value` and must not outlive it.
const bool* as_bool(const SettingValue& value) { return std::get_if<bool>(&value.value); }
const std::string* as_text(const SettingValue& value) { return std::get_if<std::string>(&value.value); }

vesk::Error failure(std::string text) { return vesk::Error{std::move(text)}; }

// The stored document's text; a missing file is the empty document.
vesk::Result<std::string> settings_text(const std::filesystem::path& path)
{
    std::error_code ec;
    // Empty text is returned just for a file known to be absent. When the check itself fails,
    // `exists` is false too but `ec` is set; the code then goes on to the read, so the trouble
    // surfaces as an error and does not pass for a document with nothing stored.
    if (!std::filesystem::exists(path, ec) && !ec)
        return std::string();
    // Placed after the existence check, so a missing file is answered without reaching this guard.
    vesk::refuse_file_access_on_interface_thread("preference_changes::settings_text", path.string());
    auto text = vesk::read_stored_json(path, settings_file_limit);
    if (!text)
        return std::unexpected(failure(fmt::format("settings.json could not be read ({}); nothing was changed",
                                                   text.error().text)));
    return std::move(*text);
}

// --- appearance, accessibility and notifications: sections of SettingsPrefs

using AppearanceChanges = areas::appearance::AppearanceChanges;
using NotificationChanges = areas::notifications::NotificationChanges;

// The value's type picks the decider. The text branch dereferences without a test, so it counts on
// the value being one of the two types. The stored section matters to the text decider alone; a
// switch is decided from its key and value.
vesk::Result<AppearanceChanges> appearance_change(std::string_view key, const SettingValue& value,
                                                  const prefs::AppearancePrefs& stored)
{
    namespace ap = areas::appearance;
    if (const bool* on = as_bool(value))
        return ap::bool_change(key, *on);
    return ap::text_change(key, *as_text(value), stored);
}

vesk::Result<NotificationChanges> notifications_change(const actions::PreferenceKey& declaration, std::string_view key,
                                                       const SettingValue& value,
                                                       const prefs::NotificationPrefs& stored)
{
    namespace an = areas::notifications;
    // Two stores share this function: keys of the whole notifications section, decided by their
    // full key, and keys of one application's rule, decided by the application and a field name.
    if (declaration.store == actions::PreferenceStore::Notifications) {
        if (const bool* on = as_bool(value))
            return an::bool_change(key, *on, stored);
        return an::text_change(key, *as_text(value), stored);
    }
    // One application's rule; its declaration has vetted the id.
    const std::string_view app = actions::family_item(declaration, key);
    // Drops the suffix's first character, so a suffix such as ".sound" would give the field
    // "sound". The suffix must not be empty: `substr(1)` on an empty one throws.
    const std::string_view field = declaration.suffix.substr(1);
    if (const bool* on = as_bool(value))
        return an::app_switch_change(app, field, *on, stored);
    return an::app_mute_change(app, *as_text(value), stored);
}

// The answer to a change the write path decided: what it did, or that the
// value was already in force.
template <typename Section>
vesk::Result<std::string> answer(const vesk::Result<prefs::Written<Section>>& written, std::string_view key,
                                 const SettingValue& value, const std::vector<desktop_policy::AppCandidate>& apps)
{
    // The write path's refusals name settings.json themselves, and the
    // deciders' name the value.
    if (!written)
        return std::unexpected(written.error());
    // `changed` was settled by the write itself, so "already" describes the section as it was
    // stored at that moment and not what a pane was showing.
    if (!written->changed)
        return preference_words::unchanged(key, value, apps);
    return preference_words::changed(key, value, apps);
}

// Each case differs in the section type it gives `write_members`, and that type fixes which part
// of settings.json is read and written. `apps` plays no part in the decision; it is passed on for
// the wording of the answer.
vesk::Result<std::string> store_in_settings(const actions::PreferenceKey& declaration, std::string_view key,
                                            const SettingValue& value, const std::filesystem::path& path,
                                            const std::vector<desktop_policy::AppCandidate>& apps)
{
    using S = actions::PreferenceStore;
    namespace ax = areas::accessibility;
    // Decided and written under the settings store's lock, on the section
    // as it is stored then: a member another writer stored meanwhile is
    // never put back, and "already" is what the file holds.
    switch (declaration.store) {
    case S::Appearance:
        return answer(prefs::write_members<prefs::AppearancePrefs>(
                          path, [&](const prefs::AppearancePrefs& stored) { return appearance_change(key, value, stored); }),
                      key, value, apps);
    case S::Accessibility: {
        // The accessibility deciders look at two sections and answer with changes for both, while
        // one write opens a single section. This wrapper lets both branches below share the choice
        // between switch and text.
        auto decide = [&](const prefs::AppearancePrefs& appearance,
                          const prefs::AccessibilityPrefs& accessibility) -> vesk::Result<ax::AccessibilityChange> {
            return as_bool(value) ? ax::bool_change(key, *as_bool(value), appearance, accessibility)
                                  : ax::text_change(key, *as_text(value), appearance, accessibility);
        };
        if (ax::kept_in_appearance(key))
            return answer(prefs::write_members<prefs::AppearancePrefs>(
                              path,
                              [&](const prefs::AppearancePrefs& stored) -> vesk::Result<AppearanceChanges> {
                                  // A default `AccessibilityPrefs` fills the place of the section
                                  // that is not open here, and just the appearance half of the
                                  // decision is kept. A decider for a key kept in appearance must
                                  // therefore neither depend on the accessibility values nor put
                                  // part of its change in the other half.
                                  return VESK_TRY(decide(stored, prefs::AccessibilityPrefs{})).appearance;
                              }),
                          key, value, apps);
        return answer(prefs::write_members<prefs::AccessibilityPrefs>(
                          path,
                          [&](const prefs::AccessibilityPrefs& stored)
                              -> vesk::Result<prefs::MemberChanges<prefs::AccessibilityPrefs>> {
                              // The mirror of the branch above: the appearance argument is a
                              // default and the accessibility half is what gets written.
                              return VESK_TRY(decide(prefs::AppearancePrefs{}, stored)).accessibility;
                          }),
                      key, value, apps);
    }
    // Both stores live in the same section; `notifications_change` tells them apart by the
    // declaration, which is why it is captured along with the key.
    case S::Notifications:
    case S::NotificationApp:
        return answer(prefs::write_members<prefs::NotificationPrefs>(
                          path,
                          [&](const prefs::NotificationPrefs& stored) {
                              return notifications_change(declaration, key, value, stored);
                          }),
                      key, value, apps);
    // `store` sends the other stores to their own functions before it calls this one. Arriving
    // here means that its dispatch and this switch no longer agree, which is a programming error
    // and not something to tell the user.
    default: vesk::panic("a preference of another store reached settings.json's sections");
    }
}

// --- region: the "locale" section

vesk::Result<std::string> store_region(std::string_view key, const std::string& text, const std::filesystem::path& path)
{
    // Carries the chosen region's label out of the callback, since the answer names the region by
    // that label and not by the text that was sent.
    std::string shown;
    auto written = prefs::write_members<prefs::Locale>(
        path, [&](const prefs::Locale&) -> vesk::Result<prefs::MemberChanges<prefs::Locale>> {
            // The changes follow from the key and the text alone, so the stored locale is not
            // consulted here; `written->changed` later says whether they altered anything. The
            // label is taken before the changes are returned, so it is also there for the
            // "already" sentence.
            auto choice = VESK_TRY(areas::region_formats::region_change(key, text));
            shown = std::move(choice.label);
            return std::move(choice.changes);
        });
    if (!written)
        return std::unexpected(std::move(written.error()));
    if (!written->changed)
        return preference_words::unchanged(key, SettingValue(shown));
    return preference_words::changed_to(key, shown);
}

// --- text assistance: the "text_assistance" section, owned by the input layer

// Sets `member` of the section `name` to `wanted` as the section is stored
// at the moment of writing, keeping its other members. Answers whether it
// changed anything.
vesk::Result<bool> set_section_member(const std::filesystem::path& path, std::string_view name,
                                      const std::string& member, const nlohmann::ordered_json& wanted)
{
    // Set inside the callback just before the new section is handed over, thus before the write
    // has succeeded. It may be read only after `saved` has been checked; after a failed write it
    // can still be true.
    bool changed = false;
    auto saved = settings_store::modify_section_at(
        path, name,
        [&](const nlohmann::ordered_json& stored) -> vesk::Result<std::optional<nlohmann::ordered_json>> {
            // A null section counts as one not stored yet and starts out as an empty object below.
            // Another type, such as a list or a number, is refused, because setting a member would
            // mean throwing that value away.
            if (!stored.is_null() && !stored.is_object())
                return vesk::fail(fmt::format("settings.json holds “{}” as a value Settings cannot read (it is not "
                                              "an object); it was left as it is and nothing was changed",
                                              name));
            // Works on a copy of the whole section, so the members that are not being set go back
            // as they were, in their stored order.
            nlohmann::ordered_json section = stored.is_object() ? stored : nlohmann::ordered_json::object();
            // `contains` has to come first: `operator[]` on a missing member would insert a null.
            // The comparison includes the JSON type, so with true wanted, a stored true ends here
            // with an empty optional and no write, while a stored text "true" is replaced.
            if (section.contains(member) && section[member] == wanted)
                return std::optional<nlohmann::ordered_json>();
            section[member] = wanted;
            changed = true;
            return std::optional<nlohmann::ordered_json>(std::move(section));
        });
    if (!saved)
        return std::unexpected(std::move(saved.error()));
    return changed;
}

vesk::Result<std::string> store_text_assistance(std::string_view key, bool on, const std::filesystem::path& path)
{
    namespace mk = areas::mouse_keyboard;
    // The member's name is looked up, not cut from the key. A key that the table of the input
    // section does not know is refused with the prefix used for other invalid targets.
    const auto member = mk::text_assistance_member(key);
    if (!member)
        return std::unexpected(failure(std::string(actions::invalid_target_prefix) + std::string(key)));
    // Both a failed write and an unreadable section leave through `VESK_TRY`; false means the
    // member already held this value.
    if (!VESK_TRY(set_section_member(path, mk::text_assistance_section, std::string(*member), on)))
        return preference_words::unchanged(key, SettingValue(on));
    return preference_words::changed(key, SettingValue(on));
}

// --- a section's own values: the settings.json section named by its slug

// The section's member as stored, which must be an object.
vesk::Result<nlohmann::ordered_json> section_object(nlohmann::ordered_json stored, PaneId section)
{
    // This also catches text that did not parse: `section_value_in_force` parses without
    // exceptions, and the discarded value that results is not an object. Null is refused as well,
    // so callers settle an absent section before they come here.
    if (!stored.is_object())
        return std::unexpected(failure(fmt::format("the stored {} settings could not be read (expected an object); "
                                                   "they were left as they are and nothing was changed",
                                                   section.title())));
    return stored;
}

vesk::Result<nlohmann::ordered_json> own_section(const std::string& document, PaneId section)
{
    // `settings_text` answers a missing file with empty text; that is a section with nothing
    // stored in it, not a failure.
    if (document.empty())
        return nlohmann::ordered_json::object();
    auto parsed = nlohmann::ordered_json::parse(document, nullptr, false);
    const std::string name(section.slug());
    if (!parsed.is_object() || !parsed.contains(name))
        return nlohmann::ordered_json::object();
    return section_object(std::move(parsed[name]), section);
}

// Gives a JSON boolean or a JSON string, the two types `value_in_section` accepts when it reads
// the value back. A third kind of setting value would need a branch in both places.
nlohmann::ordered_json json_of(const SettingValue& value)
{
    if (const bool* on = as_bool(value))
        return *on;
    return *as_text(value);
}

vesk::Result<std::string> store_section_value(const actions::PreferenceKey& declaration, std::string_view key,
                                              const SettingValue& value, const std::filesystem::path& path)
{
    // Applies to a text whose declaration lists choices; switches and texts without a list pass
    // straight through. The match is exact, so a different case or a stray space is refused, and
    // this happens before the file is touched.
    if (const std::string* text = as_text(value);
        text != nullptr && !declaration.choices.empty() && std::ranges::find(declaration.choices, *text) ==
                                                               declaration.choices.end()) {
        std::string names;
        // Joins the choices as a sentence would: "a", "a or b", "a, b or c". The test for the
        // first item precedes the test for the last, so a single choice gets no "or" in front.
        // With three, index 1 takes the comma and index 2, where i + 1 equals 3, takes " or ".
        for (std::size_t i = 0; i < declaration.choices.size(); ++i)
            names += (i == 0 ? "" : i + 1 == declaration.choices.size() ? " or " : ", ") +
                     std::string(declaration.choices[i]);
        return std::unexpected(failure(fmt::format("“{}” is not offered; choose {}", *text, names)));
    }
    // The member is named by the complete key, and `value_in_section` looks it up by the same
    // name; changing one without the other would make stored values appear absent.
    if (!VESK_TRY(set_section_member(path, declaration.section.slug(), std::string(key), json_of(value))))
        return preference_words::unchanged(key, value);
    return preference_words::changed(key, value);
}

// --- default applications

vesk::Result<std::string> store_default_app(std::string_view key, const std::string& text, const Stores& stores)
{
    // The key is matched by turning each kind the candidates handle into its settings key. A kind
    // that no candidate handles is therefore never found, even if the key is properly declared,
    // and ends in the refusal below.
    std::optional<desktop_policy::ResourceKind> kind;
    for (const auto& candidate : stores.candidates)
        for (const auto& handled : candidate.kinds)
            if (areas::default_apps::settings_key(handled) == key)
                kind = handled;
    if (!kind) {
        // The words for the kind may be empty, in which case the general sentence is used so the
        // message does not break off after "opens".
        const std::string what = preference_words::default_app_kind(key);
        return std::unexpected(failure(what.empty() ? std::string("no installed application opens what that names")
                                                    : "no installed application opens " + what));
    }
    // The catalogue offers "Name — id"; an id alone is taken as well.
    std::string_view id = text;
    // Searches from the end, so a name with a dash of its own still works: "Notes — Pro — notes"
    // gives "notes". The separator's length is taken from the string itself because the dash takes
    // up more than one byte. Text without the separator is used whole.
    if (auto dash = id.rfind(" — "); dash != std::string_view::npos)
        id = id.substr(dash + std::string_view(" — ").size());
    auto path = stores.default_apps_file ? stores.default_apps_file : desktop_policy::PersonalDefaults::path();
    if (!path)
        return std::unexpected(failure("no config dir"));
    const std::string name = preference_words::app_name(id, stores.candidates);
    // Worked out here but not acted on until inside the callback. Refusing at once would turn down
    // an application that is already the stored default but is no longer installed, where the
    // answer should be "already opens".
    const bool offered = std::ranges::any_of(stores.candidates, [&](const auto& c) {
        return c.id == id && c.handles(*kind);
    });
    // Decided on the choices as stored under the file's lock, never on a
    // copy read earlier.
    bool chosen = false;
    // The callback has three ways out: an empty optional when the application is the default
    // already, an error when it does not open this kind, or the id to store. `chosen` is set on
    // the last one alone, so an error that arrives with it set came from the write and gets a
    // different sentence.
    auto written = desktop_policy::PersonalDefaults::change_choice_at(
        *path, *kind, [&](const desktop_policy::PersonalDefaults& stored) -> vesk::Result<std::optional<std::string>> {
            // The application that opens the kind now, stored (installed
            // here or not) or the first that opens it, is already the
            // default.
            if (desktop_policy::DefaultAppResolver::resolve(*kind, stores.candidates, stored, std::nullopt) ==
                std::string(id))
                return std::optional<std::string>();
            if (!offered)
                return std::unexpected(failure(fmt::format("“{}” is not an installed application that opens {}", text,
                                                           desktop_policy::kind_name(*kind))));
            chosen = true;
            return std::optional<std::string>(std::string(id));
        });
    if (!written) {
        // Chosen, then not written: the write itself failed.
        if (chosen)
            return std::unexpected(failure("could not save the default application: " + written.error().text));
        return std::unexpected(written.error());
    }
    if (!*written)
        return fmt::format("{} already opens {}.", name, desktop_policy::kind_name(*kind));
    return fmt::format("{} opens {}.", name, desktop_policy::kind_name(*kind));
}

// --- keyboard shortcuts

vesk::Result<std::string> store_desktop_control(std::string_view key, const SettingValue& value, const Stores& stores)
{
    using settings_store::hardware::DesktopControlsConfig;
    // Just the value reaches the file; the key serves the wording of the answer. A second key
    // declared for this store would change the same vim navigation setting, so it would need its
    // own branch here.
    auto path = stores.desktop_controls_file ? stores.desktop_controls_file : DesktopControlsConfig::path();
    if (!path)
        return std::unexpected(failure("no config dir"));
    // Decided on the file as stored under its lock, never on a copy.
    auto written = DesktopControlsConfig::change_vim_navigation_at(*path, *as_bool(value));
    if (!written)
        return std::unexpected(written.error());
    return *written ? preference_words::changed(key, value) : preference_words::unchanged(key, value);
}

vesk::Result<std::string> store_shortcut(std::string_view key, const SettingValue& value, const Stores& stores)
{
    using namespace settings_store::hardware;
    // The preference key doubles as the shortcut's id in the catalogue, whose record supplies the
    // action to bind.
    const auto* record = areas::keyboard_shortcuts::shortcut_by_id(key);
    if (record == nullptr)
        return std::unexpected(failure(std::string(actions::invalid_target_prefix) + std::string(key)));
    auto path = stores.shortcuts_file ? stores.shortcuts_file : ShortcutConfig::path();
    if (!path)
        return std::unexpected(failure("no config dir"));
    // The pane's own check, on the shortcuts as stored under the file's
    // lock, so a conflict is told in the pane's words whether the pane is
    // open or not, and never decided on a copy read earlier.
    std::optional<KeyChord> chosen;
    auto written = ShortcutConfig::change_binding_at(
        *path, record->action, [&](const ShortcutConfig& stored) -> vesk::Result<std::optional<KeyChord>> {
            // On a refusal `VESK_TRY` leaves before the assignment, so `chosen` stays empty and
            // the error is passed on as it is. Once the chord is accepted, `chosen` marks later
            // errors as failures of the write. The chord is returned even if it equals the stored
            // one; `change_binding_at` reports whether that changed anything.
            chosen = VESK_TRY(areas::keyboard_shortcuts::check_chord(stored, record->action, *as_text(value)));
            return chosen;
        });
    if (!written) {
        // Chosen, then not written: the write itself failed.
        if (chosen)
            return std::unexpected(failure("could not save the keyboard shortcuts: " + written.error().text));
        return std::unexpected(written.error());
    }
    // `chosen` is dereferenced untested in both answers, which relies on a successful call having
    // run the callback. The sentence shows the chord as `display` writes it, not the text that was
    // sent.
    if (!*written)
        return preference_words::unchanged(key, SettingValue(chosen->display()));
    return preference_words::changed_to(key, chosen->display());
}

} // namespace

namespace {

// The declaration of a key kept as its section's own value.
vesk::Result<const actions::PreferenceKey*> section_value_declaration(std::string_view key)
{
    const actions::PreferenceKey* declaration = actions::preference_key(key);
    // An undeclared key and a key of another store get the same refusal, so the readers below
    // never look for, say, a shortcut in a settings.json section.
    if (declaration == nullptr || declaration->store != actions::PreferenceStore::SectionValue)
        return std::unexpected(failure(std::string(actions::invalid_target_prefix) + std::string(key)));
    return declaration;
}

// The key's value in its section as stored; none when absent.
vesk::Result<std::optional<SettingValue>> value_in_section(const actions::PreferenceKey& declaration,
                                                           std::string_view key, const nlohmann::ordered_json& section)
{
    const auto found = section.find(std::string(key));
    if (found == section.end())
        return std::optional<SettingValue>();
    // The declared type and the stored type must agree. A switch stored as the text "on" matches
    // neither test and ends in the error below, so the pane does not mistake it for an absent
    // value and show its default. Declared choices are not checked on reading: a stored text that
    // is no longer offered is returned as it stands.
    if (declaration.type == actions::PreferenceType::Bool && found->is_boolean())
        return std::optional<SettingValue>(SettingValue(found->get<bool>()));
    if (declaration.type == actions::PreferenceType::Text && found->is_string())
        return std::optional<SettingValue>(SettingValue(found->get<std::string>()));
    return std::unexpected(failure(fmt::format("the stored {} settings could not be read ({} is not {}); they were "
                                               "left as they are",
                                               declaration.section.title(), key,
                                               declaration.type == actions::PreferenceType::Bool ? "on or off"
                                                                                                 : "a text")));
}

} // namespace

vesk::Result<std::optional<SettingValue>> section_value(std::string_view key, const Stores& stores)
{
    // Checked before the path, so a key of another store is an error even when there is no
    // settings file to look in.
    const actions::PreferenceKey* declaration = VESK_TRY(section_value_declaration(key));
    auto path = stores.settings_file ? stores.settings_file : prefs::settings_path();
    // With no place for settings, reading answers "nothing stored", whereas `store` refuses, since
    // a change would have nowhere to go.
    if (!path)
        return std::optional<SettingValue>();
    // This reads the file, so the interface thread should use `section_value_in_force` instead.
    const std::string document = VESK_TRY(settings_text(*path));
    const nlohmann::ordered_json section = VESK_TRY(own_section(document, declaration->section));
    return value_in_section(*declaration, key, section);
}

vesk::Result<std::optional<SettingValue>> section_value_in_force(std::string_view key)
{
    const actions::PreferenceKey* declaration = VESK_TRY(section_value_declaration(key));
    const auto text = prefs::member_in_force(declaration->section.slug());
    // No text for the section means nothing is stored, which is kept apart from text that is
    // present but does not read: that one becomes an error in `section_object`.
    if (!text)
        return std::optional<SettingValue>();
    const nlohmann::ordered_json section = VESK_TRY(
        section_object(nlohmann::ordered_json::parse(*text, nullptr, false), declaration->section));
    return value_in_section(*declaration, key, section);
}

std::vector<std::string> section_value_sections()
{
    std::vector<std::string> names;
    // Several keys can belong to one section, so a slug already collected is skipped; the result
    // follows the order of first declaration.
    for (const auto& declaration : actions::preference_keys())
        if (declaration.store == actions::PreferenceStore::SectionValue &&
            std::ranges::find(names, declaration.section.slug()) == names.end())
            names.emplace_back(declaration.section.slug());
    return names;
}

std::string done_message(const SettingsAction& action)
{
    // Accepts an action of another kind and answers with a general sentence, unlike `store`, which
    // demands a `SetSetting`.
    const auto* change = std::get_if<SettingsAction::SetSetting>(&action.value);
    if (change == nullptr)
        return "The setting was changed.";
    return preference_words::changed(change->key, change->value);
}

vesk::Result<std::string> store(const SettingsAction& action, const Stores& stores)
{
    using S = actions::PreferenceStore;
    // `std::get` throws for another kind of action, so the caller must have made sure that this is
    // a `SetSetting`.
    const auto& change = std::get<SettingsAction::SetSetting>(action.value);
    const std::string& key = change.key;
    const actions::PreferenceKey* declaration = actions::preference_key(key);
    // The gate for all the writers: they dereference `as_bool` and `as_text` without testing for
    // null, counting on the value's type having been matched to the key here. A writer called from
    // elsewhere would need the same check first.
    if (declaration == nullptr || !actions::accepts_setting(key, change.value))
        return std::unexpected(failure(std::string(actions::invalid_target_prefix) + key));
    // No default: a store added to the declarations without a place here
    // does not compile quietly.
    switch (declaration->store) {
    case S::DefaultApp: return store_default_app(key, *as_text(change.value), stores);
    case S::Shortcut: return store_shortcut(key, change.value, stores);
    case S::DesktopControls: return store_desktop_control(key, change.value, stores);
    // The stores above keep files of their own and find the paths themselves. The ones from here
    // on share settings.json, so they leave the switch and have its path worked out once below.
    case S::Region:
    case S::TextAssistance:
    case S::Appearance:
    case S::Accessibility:
    case S::Notifications:
    case S::NotificationApp:
    case S::SectionValue: break;
    }
    auto path = stores.settings_file ? stores.settings_file : prefs::settings_path();
    if (!path)
        return std::unexpected(failure("no config dir"));
    if (declaration->store == S::Region)
        return store_region(key, *as_text(change.value), *path);
    if (declaration->store == S::TextAssistance)
        return store_text_assistance(key, *as_bool(change.value), *path);
    if (declaration->store == S::SectionValue)
        return store_section_value(*declaration, key, change.value, *path);
    // What remains is Appearance, Accessibility, Notifications and NotificationApp, the cases
    // `store_in_settings` handles. Another store kept in settings.json needs its own branch above
    // this line or a case there, or it ends in the panic.
    return store_in_settings(*declaration, key, change.value, *path, stores.candidates);
}

} // namespace settings::preference_changes
