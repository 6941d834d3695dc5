/*
 * Words the sentences a person reads about a setting: that it was changed, that it already had the
 * value, or that the change was refused. Each starts from the setting's key, which `setting_label`
 * turns into a name by trying the special kinds of key first and falling back to the key's last
 * part. Muted applications and quiet hours bypass that name and have sentences of their own.
 * Nothing is kept between calls; the list of applications serves only to replace an id with a
 * name.
 */
#include "panes/shared/preference_words.hpp"

#include <span>
#include <utility>

#include <fmt/format.h>

#include "desktop_policy/kind_names.hpp"
#include "catalogue/preference_keys.hpp"
#include "areas/keyboard_shortcuts/shortcut_catalogue.hpp"

namespace settings::preference_words {

namespace {

using Label = std::pair<std::string_view, std::string_view>;

// The per-application rows of Notifications, by the key's last part.
constexpr Label app_fields[] = {
    {"banners", "Allow banners"},
    {"previews", "Show previews"},
    {"sounds", "Play sounds"},
    {"badges", "Show badges"},
    {"priority", "Priority during focus"},
    {"priority_contacts", "Priority contacts"},
    {"mute", "Mute temporarily"},
};

// The quiet-hours choices read as a sentence of their own: "Quiet hours
// start at 20:00.", not "Quiet hours from set to 20:00.".
struct Schedule {
    std::string_view key;
    // Both patterns take the value at a single {}. They are read as formats at run time, so a
    // malformed one throws when its sentence is made and does not fail the build.
    std::string_view done;
    std::string_view already;
};
constexpr Schedule schedule_words[] = {
    {"notifications.focus.start", "Quiet hours now start at {}.", "Quiet hours already start at {}."},
    {"notifications.focus.end", "Quiet hours now end at {}.", "Quiet hours already end at {}."},
    {"notifications.focus.days", "Quiet hours now apply {}.", "Quiet hours already apply {}."},
};

const Schedule* schedule_of(std::string_view key)
{
    for (const auto& words : schedule_words)
        if (words.key == key)
            return &words;
    // Null sends the caller on to the general sentence.
    return nullptr;
}

// "Every day" and "Weekdays" read inside a sentence as "every day" and "on
// weekdays"; days by name ("Mon, Tue") as "on Mon, Tue".
std::string days_phrase(std::string_view shown)
{
    if (shown == "Every day")
        return "every day";
    if (shown == "Weekdays" || shown == "Weekends")
        return "on " + std::string(1, static_cast<char>(shown[0] - 'A' + 'a')) + std::string(shown.substr(1));
    return "on " + std::string(shown);
}

std::string schedule_sentence(const Schedule& words, std::string_view pattern, std::string_view shown)
{
    // Only the days need rewording; a time goes in as it is shown.
    const std::string value = words.key == "notifications.focus.days" ? days_phrase(shown) : std::string(shown);
    return fmt::format(fmt::runtime(pattern), value);
}

// A label inside a sentence: "high contrast", but "UI scale" and "Do Not
// Disturb" as they are.
std::string in_sentence(std::string label)
{
    // A capital as second letter marks an abbreviation, so "UI scale" keeps its first letter.
    const bool name = label.size() > 1 && label[1] >= 'A' && label[1] <= 'Z';
    // Every word capitalised: a name ("Do Not Disturb").
    bool titled = label.find(' ') != std::string::npos;
    // A label with a space counts as a name until one of its words starts with a small letter. "Do
    // Not Disturb" has none and stays; the "c" in "High contrast" clears the flag, giving "high
    // contrast". A single word such as "Wallpaper" never counts as titled and becomes "wallpaper".
    for (std::size_t i = 0; i < label.size(); ++i)
        if ((i == 0 || label[i - 1] == ' ') && label[i] >= 'a' && label[i] <= 'z')
            titled = false;
    if (!name && !titled && !label.empty() && label[0] >= 'A' && label[0] <= 'Z')
        label[0] = static_cast<char>(label[0] - 'A' + 'a');
    return label;
}

std::string_view find(std::span<const Label> labels, std::string_view key)
{
    for (const auto& [k, label] : labels)
        if (k == key)
            return label;
    // An empty view means not found; the caller tests for it.
    return {};
}

} // namespace

std::string app_name(std::string_view id, const std::vector<desktop_policy::AppCandidate>& apps)
{
    // An application listed without a name is passed over, so the sentence shows its id and not a
    // gap.
    for (const auto& app : apps)
        if (app.id == id && !app.name.empty())
            return app.name;
    return std::string(id);
}

std::string default_app_kind(std::string_view key)
{
    constexpr std::string_view prefix = "default_apps.";
    if (!key.starts_with(prefix))
        return {};
    // The kind's identifier, whose ":" the key writes as ".".
    std::string identifier(key.substr(prefix.size()));
    // "default_apps.mime.image.png" leaves "mime.image.png"; the first dot becomes a colon, then
    // the next one, giving "mime:image:png". Dots further on belong to the subtype and stay.
    const auto dot = identifier.find('.');
    if (dot == std::string::npos)
        return {};
    identifier[dot] = ':';
    // A MIME type's "/" is a ":" in the identifier as well.
    if (identifier.starts_with("mime:"))
        if (const auto slash = identifier.find('.', dot + 1); slash != std::string::npos)
            identifier[slash] = ':';
    auto kind = desktop_policy::ResourceKind::parse(identifier);
    // An identifier that does not parse gives an empty string, which `setting_label` takes as a
    // sign to try its other sources.
    return kind ? desktop_policy::kind_name(*kind) : std::string();
}

std::string setting_label(std::string_view key, const std::vector<desktop_policy::AppCandidate>& apps)
{
    if (auto kind = default_app_kind(key); !kind.empty())
        return "Default app for " + kind;
    // The name its section's row declares it with.
    if (const auto* declaration = actions::preference_key(key); declaration != nullptr && !declaration->label.empty())
        return std::string(declaration->label);
    if (key.starts_with("shortcuts."))
        if (const auto* shortcut = areas::keyboard_shortcuts::shortcut_by_id(key))
            return std::string(shortcut->title) + " shortcut";
    constexpr std::string_view per_app = "notifications.app.";
    if (key.starts_with(per_app)) {
        const std::string_view rest = key.substr(per_app.size());
        // The last dot is the one that counts, because application ids contain dots themselves:
        // "org.example.Mail.sounds" splits into "org.example.Mail" and "sounds", which reads "Play
        // sounds for Mail" when the list has that name.
        const auto dot = rest.rfind('.');
        if (dot != std::string_view::npos)
            if (auto field = find(app_fields, rest.substr(dot + 1)); !field.empty())
                return fmt::format("{} for {}", field, app_name(rest.substr(0, dot), apps));
    }
    // A key of no row (a form's own entry): the last part, in words.
    std::string words(key.substr(key.rfind('.') == std::string_view::npos ? 0 : key.rfind('.') + 1));
    // "panel.icon_size" arrives here as "icon_size" and leaves as "Icon size"; a key without a dot
    // is used whole.
    for (char& c : words)
        if (c == '_')
            c = ' ';
    if (!words.empty() && words[0] >= 'a' && words[0] <= 'z')
        words[0] = static_cast<char>(words[0] - 'a' + 'A');
    return words;
}

std::string changed_to(std::string_view key, std::string_view shown,
                       const std::vector<desktop_policy::AppCandidate>& apps)
{
    // An application muted for a while: "Mail muted for 1 hour."
    constexpr std::string_view per_app = "notifications.app.";
    if (key.starts_with(per_app) && key.ends_with(".mute")) {
        // The 5 is the length of ".mute". What remains between prefix and ending is the
        // application's id, dots included.
        const std::string_view id = key.substr(per_app.size(), key.size() - per_app.size() - 5);
        if (shown == "Not muted")
            return fmt::format("{} is not muted.", app_name(id, apps));
        std::string span(shown);
        // The option's text continues the sentence, so "For 1 hour" becomes "for 1 hour".
        if (!span.empty() && span[0] >= 'A' && span[0] <= 'Z')
            span[0] = static_cast<char>(span[0] - 'A' + 'a');
        return fmt::format("{} muted {}.", app_name(id, apps), span);
    }
    // Tried before the general sentence, which would otherwise word these keys as "set to".
    if (const auto* words = schedule_of(key))
        return schedule_sentence(*words, words->done, shown);
    return fmt::format("{} set to {}.", setting_label(key, apps), shown);
}

std::string unchanged(std::string_view key, const actions::SettingValue& value,
                      const std::vector<desktop_policy::AppCandidate>& apps)
{
    if (const bool* on = std::get_if<bool>(&value.value))
        return fmt::format("{} is already {}.", setting_label(key, apps), *on ? "on" : "off");
    const std::string* text = std::get_if<std::string>(&value.value);
    // A value that is neither a switch nor a text has no wording of its own, so the sentence
    // leaves it out.
    if (text == nullptr)
        return fmt::format("{} was already so; nothing changed.", setting_label(key, apps));
    constexpr std::string_view per_app = "notifications.app.";
    if (key.starts_with(per_app) && key.ends_with(".mute")) {
        const std::string_view id = key.substr(per_app.size(), key.size() - per_app.size() - 5);
        if (*text == "Not muted")
            return fmt::format("{} is already not muted.", app_name(id, apps));
        // The option that covers what is left of the mute in force.
        std::string span(*text);
        if (!span.empty() && span[0] >= 'A' && span[0] <= 'Z')
            span[0] = static_cast<char>(span[0] - 'A' + 'a');
        return fmt::format("{} is already muted {}.", app_name(id, apps), span);
    }
    // The same lookup as in `changed_to`, but with the pattern for a value already in force.
    if (const auto* words = schedule_of(key))
        return schedule_sentence(*words, words->already, *text);
    return fmt::format("{} is already {}.", setting_label(key, apps), *text);
}

std::string refused(std::string_view key, std::string_view why, const std::vector<desktop_policy::AppCandidate>& apps)
{
    // The label is adapted because it stands mid-sentence: "High contrast" and the reason "the
    // file is locked" give "Could not change high contrast: the file is locked."
    std::string sentence = fmt::format("Could not change {}: {}", in_sentence(setting_label(key, apps)), why);
    if (!sentence.ends_with('.'))
        sentence += '.';
    return sentence;
}

std::string changed(std::string_view key, const actions::SettingValue& value,
                    const std::vector<desktop_policy::AppCandidate>& apps)
{
    // Switches are settled here as turned on or off; only texts go on to `changed_to`.
    if (const bool* on = std::get_if<bool>(&value.value))
        return fmt::format("{} turned {}.", setting_label(key, apps), *on ? "on" : "off");
    if (const std::string* text = std::get_if<std::string>(&value.value))
        return changed_to(key, *text, apps);
    return fmt::format("{} changed.", setting_label(key, apps));
}

} // namespace settings::preference_words
