#include "prefs/prefs.hpp"

#include <fstream>
#include <functional>
#include <sstream>
#include <system_error>

#include "atomic_file/atomic_file.hpp"
#include "base/json/codec.hpp"
#include "base/log.hpp"
#include "settings_store/settings_store.hpp"

namespace settings::prefs {

namespace {

using vesk::json::Value;

// What reading the file found: absent, text, or a file that is there but
// could not be read.
struct FileText {
    bool exists = false;
    std::optional<std::string> text;
};

FileText read_whole(const std::filesystem::path& path)
{
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return FileText{ec ? true : false, std::nullopt};
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return FileText{true, std::nullopt};
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad())
        return FileText{true, std::nullopt};
    return FileText{true, std::move(out).str()};
}

template <typename T>
T section_or_default(const Value& document, std::string_view key)
{
    const Value* member = document.find(key);
    if (member == nullptr)
        return T{};
    auto read = T::deserialize(*member);
    if (!read)
        return T{};
    return std::move(*read);
}

std::optional<bool> boolean_member(const Value& object, std::string_view key)
{
    const Value* member = object.find(key);
    if (member == nullptr || member->if_bool() == nullptr)
        return std::nullopt;
    return *member->if_bool();
}

InputPrefs read_input(const Value& document)
{
    const Value* member = document.find("input");
    if (member == nullptr || member->if_object() == nullptr) {
        InputPrefs input = InputPrefs::defaults();
        input.keyboard_layouts.clear();
        input.normalise_sources();
        return input;
    }
    auto read = InputPrefs::deserialize(*member);
    InputPrefs input = read ? std::move(*read) : InputPrefs::defaults();
    if (read) {
        const std::optional<bool> legacy = boolean_member(*member, "natural_scroll");
        input.natural_scroll = legacy.value_or(false);
        input.touchpad_natural_scroll = boolean_member(*member, "touchpad_natural_scroll").or_else([&] {
            return std::optional<bool>(legacy.value_or(true));
        });
        input.mouse_natural_scroll = boolean_member(*member, "mouse_natural_scroll").or_else([&] {
            return std::optional<bool>(legacy.value_or(false));
        });
    }
    const Value* layouts = member->find("keyboard_layouts");
    const Value* older_layouts = member->find("layouts");
    if (layouts == nullptr && older_layouts != nullptr) {
        // Older documents kept the list under "layouts"; take it over so the
        // next save does not lose it.
        std::vector<std::string> list;
        if (vesk::json::Codec<std::vector<std::string>>::read(*older_layouts, list))
            input.keyboard_layouts = std::move(list);
        else
            input.keyboard_layouts.clear();
    } else if (layouts == nullptr) {
        input.keyboard_layouts.clear();
    }
    input.normalise_sources();
    return input;
}

// The existing document as an object to merge into; empty text starts a
// fresh one.
vesk::Result<Value> existing_object(std::string_view existing)
{
    if (existing.empty())
        return Value(vesk::json::Object{});
    auto parsed = vesk::json::parse(existing);
    if (!parsed)
        return vesk::fail("settings.json does not read as JSON (" + parsed.error().text +
                          "); it was left as it is");
    if (parsed->if_object() == nullptr)
        return vesk::fail("settings.json is not a JSON object; it was left as it is");
    return std::move(*parsed);
}

// Reads the file for a read-modify-write: a missing file is the empty text;
// a file that is there but does not read refuses the write.
vesk::Result<std::string> text_for_update(const std::filesystem::path& path)
{
    FileText file = read_whole(path);
    if (!file.exists)
        return std::string();
    if (!file.text)
        return vesk::fail("could not read " + path.string() + "; it was left as it is");
    return std::move(*file.text);
}

vesk::Status write_document(const std::filesystem::path& path,
                            const std::function<vesk::Result<std::string>(std::string_view)>& merge)
{
    std::error_code ec;
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path(), ec);
        if (ec)
            return vesk::fail("could not create " + path.parent_path().string() + ": " + ec.message());
    }
    const std::string existing = VESK_TRY(text_for_update(path));
    const std::string document = VESK_TRY(merge(existing));
    return atomic_file::write(path, document);
}

// Text that does not parse counts as null, which has no members.
Value parse_or_null(std::string_view text)
{
    auto parsed = vesk::json::parse(text);
    if (!parsed)
        return Value();
    return std::move(*parsed);
}

} // namespace

std::optional<std::filesystem::path> settings_path() { return settings_store::settings_path(); }

SettingsPrefs from_document(std::string_view text)
{
    const Value document = parse_or_null(text);
    SettingsPrefs out;
    out.audio = section_or_default<AudioPrefs>(document, "audio");
    out.display = section_or_default<DisplayPrefs>(document, "display");
    out.power = section_or_default<PowerPrefs>(document, "power");
    out.updates = section_or_default<UpdatePrefs>(document, "updates");
    out.appearance = section_or_default<AppearancePrefs>(document, "appearance");
    out.notifications = section_or_default<NotificationPrefs>(document, "notifications");
    out.accessibility = section_or_default<AccessibilityPrefs>(document, "accessibility");
    out.input = read_input(document);
    return out;
}

vesk::Result<std::string> to_document(const SettingsPrefs& preferences, std::string_view existing)
{
    Value document = VESK_TRY(existing_object(existing));
    document.set("version", Value(1));
    document.set("audio", preferences.audio.serialize());
    document.set("display", preferences.display.serialize());
    document.set("input", preferences.input.serialize());
    document.set("power", preferences.power.serialize());
    document.set("updates", preferences.updates.serialize());
    Value* appearance = document.find("appearance");
    if (appearance == nullptr || appearance->if_object() == nullptr) {
        document.set("appearance", Value(vesk::json::Object{}));
        appearance = document.find("appearance");
    }
    const Value written = preferences.appearance.serialize();
    for (const auto& member : *written.if_object())
        appearance->set(member.name, member.value);
    document.set("notifications", preferences.notifications.serialize());
    document.set("accessibility", preferences.accessibility.serialize());
    return vesk::json::dump_pretty(document);
}

vesk::Result<std::string> put_locale(const Locale& locale, std::string_view existing)
{
    Value document = VESK_TRY(existing_object(existing));
    document.set("version", Value(1));
    document.set("locale", locale.serialize());
    return vesk::json::dump_pretty(document);
}

Locale parse_locale(std::string_view text)
{
    auto parsed = vesk::json::parse(text);
    if (!parsed)
        return Locale{};
    return section_or_default<Locale>(*parsed, "locale");
}

SettingsPrefs load_at(const std::filesystem::path& path)
{
    FileText file = read_whole(path);
    if (!file.text) {
        if (file.exists)
            vesk::log::warn({.message = "settings.json cannot be read; using defaults",
                             .error = "the file exists but could not be read",
                             .op = std::string("load preferences"),
                             .subject = path.string()});
        return SettingsPrefs{};
    }
    if (auto parsed = vesk::json::parse(*file.text); !parsed)
        vesk::log::warn({.message = "settings.json does not read; using defaults",
                         .error = parsed.error().text,
                         .op = std::string("load preferences"),
                         .subject = path.string()});
    return from_document(*file.text);
}

vesk::Status save_at(const std::filesystem::path& path, const SettingsPrefs& preferences)
{
    return write_document(path, [&](std::string_view existing) { return to_document(preferences, existing); });
}

Locale load_locale_at(const std::filesystem::path& path)
{
    FileText file = read_whole(path);
    if (!file.text)
        return Locale{};
    return parse_locale(*file.text);
}

vesk::Status save_locale_at(const std::filesystem::path& path, const Locale& locale)
{
    return write_document(path, [&](std::string_view existing) { return put_locale(locale, existing); });
}

SettingsPrefs load()
{
    auto path = settings_path();
    if (!path)
        return SettingsPrefs{};
    return load_at(*path);
}

vesk::Result<std::filesystem::path> save(const SettingsPrefs& preferences)
{
    auto path = settings_path();
    if (!path)
        return vesk::fail("no config dir");
    VESK_TRY_VOID(save_at(*path, preferences));
    return *path;
}

Locale load_locale()
{
    auto path = settings_path();
    if (!path)
        return Locale{};
    return load_locale_at(*path);
}

vesk::Result<std::filesystem::path> save_locale(const Locale& locale)
{
    auto path = settings_path();
    if (!path)
        return vesk::fail("no config dir");
    VESK_TRY_VOID(save_locale_at(*path, locale));
    return *path;
}

} // namespace settings::prefs
