/*
 * Turns key chord text such as `Super+Shift+/` into a comparable form, and keeps the shortcut
 * bindings and desktop controls in JSON files under the config root. KeyChord::parse and display()
 * convert both ways, and bindings are keyed by the action's position in shortcut_action_names. The
 * load() functions fall back to defaults with a warning when a file cannot be read, while
 * load_at() returns the error. The change functions edit the stored document through
 * change_json_file and refuse a file that load_at() would refuse, so a damaged file is not
 * replaced by defaults.
 */
#include "settings_store/hardware/shortcuts.hpp"

#include <algorithm>
#include <cctype>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <vector>

#include "warn.hpp"
#include "base/interface_thread.hpp"
#include "base/panic.hpp"
#include "base/read_file.hpp"
#include "settings_store/settings_store.hpp"
#include "settings_store/stored_file.hpp"
#include "settings_store/strict_json.hpp"

namespace settings_store::hardware {

namespace fs = std::filesystem;
using json::Value;

namespace {

std::string lower(std::string_view text)
{
    std::string out(text);
    // std::tolower is undefined for negative values, so the lambda takes each character as
    // unsigned char.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

struct Alias {
    std::string_view name; // lower case
    std::string_view canonical;
};

// Different spellings of a key end in one canonical name, so chords written with `prior` and
// `pageup` compare equal. The search uses a lower-cased token, so a name with a capital here would
// not match.
constexpr Alias key_aliases[] = {
    {"space", "Space"},       {"tab", "Tab"},           {"return", "Return"},     {"enter", "Return"},
    {"escape", "Escape"},     {"esc", "Escape"},        {"backspace", "BackSpace"}, {"delete", "Delete"},
    {"del", "Delete"},        {"insert", "Insert"},     {"home", "Home"},         {"end", "End"},
    {"pageup", "PageUp"},     {"page_up", "PageUp"},    {"prior", "PageUp"},      {"pagedown", "PageDown"},
    {"page_down", "PageDown"}, {"next", "PageDown"},    {"page up", "PageUp"},    {"page down", "PageDown"},    {"left", "Left"},         {"right", "Right"},
    {"up", "Up"},             {"down", "Down"},         {"print", "Print"},       {"menu", "Menu"},
    {"minus", "-"},           {"equal", "="},           {"comma", ","},           {"period", "."},
    {"slash", "/"},           {"backslash", "\\"},      {"semicolon", ";"},       {"apostrophe", "'"},
    {"grave", "`"},           {"bracketleft", "["},     {"bracketright", "]"},    {"question", "?"},
    {"plus", "+"},
};

// Accepts F1 to F24 with a capital F. The three-character bound keeps n to two digits, and the
// test on key[1] refuses a leading zero: `F01` fails although its number is 1.
bool is_function_key(std::string_view key)
{
    if (key.size() < 2 || key.size() > 3 || key[0] != 'F')
        return false;
    int n = 0;
    for (char c : key.substr(1)) {
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + (c - '0');
    }
    return key[1] != '0' && n >= 1 && n <= 24;
}

// Gives the one spelling under which a key is stored and compared, or nullopt for an unknown key.
// A single character must be printable ASCII other than space and is put in upper case, so `o` and
// `O` are the same key; space has to be written by name.
std::optional<std::string> canonical_key(std::string_view token)
{
    if (token.size() == 1) {
        unsigned char c = static_cast<unsigned char>(token[0]);
        if (c <= ' ' || c >= 0x7f)
            return std::nullopt;
        return std::string(1, static_cast<char>(std::toupper(c)));
    }
    auto name = lower(token);
    for (const auto& alias : key_aliases)
        if (alias.name == name)
            return std::string(alias.canonical);
    if (name.size() >= 2 && name[0] == 'f') {
        // The name is in lower case by now, so the capital F is put back before the check: `f12`
        // becomes `F12`, while `f25` falls through to nullopt.
        std::string f = "F" + name.substr(1);
        if (is_function_key(f))
            return f;
    }
    return std::nullopt;
}

std::optional<std::uint8_t> modifier_bit(std::string_view token)
{
    auto name = lower(token);
    if (name == "super" || name == "meta" || name == "logo" || name == "mod4")
        return KeyChord::Super;
    if (name == "ctrl" || name == "control")
        return KeyChord::Ctrl;
    if (name == "alt" || name == "mod1")
        return KeyChord::Alt;
    if (name == "shift")
        return KeyChord::Shift;
    return std::nullopt;
}

// The position found here is the key used in bindings, while the files store the name. Reordering
// shortcut_action_names therefore also requires reordering the shipped chords in defaults().
std::optional<std::uint8_t> action_index(std::string_view name)
{
    for (std::uint8_t i = 0; i < shortcut_action_count; ++i)
        if (shortcut_action_names[i] == name)
            return i;
    return std::nullopt;
}

std::optional<fs::path> in_config_root(std::string_view name)
{
    auto root = config_root();
    if (!root)
        return std::nullopt;
    return *root / name;
}

} // namespace

std::optional<KeyChord> KeyChord::parse(std::string_view text)
{
    // The key is the last token; a chord ending in "++" has the plus key.
    std::string_view key_token;
    // Left unset when the text has no modifier part at all. `F5` leaves it unset and passes, but
    // `+A` sets it to an empty string, which modifier_bit refuses.
    std::optional<std::string_view> modifier_part;
    if (text == "+") {
        key_token = text;
    } else if (text.ends_with("++")) {
        // In `Super++` the last plus is the key and the one before it is the separator, so both
        // are cut and `Super` remains. This has to come before the rfind branch, which would find
        // an empty key.
        key_token = "+";
        modifier_part = text.substr(0, text.size() - 2);
    } else if (auto plus = text.rfind('+'); plus != std::string_view::npos) {
        key_token = text.substr(plus + 1);
        modifier_part = text.substr(0, plus);
    } else {
        key_token = text;
    }
    KeyChord chord;
    if (modifier_part) {
        std::string_view rest = *modifier_part;
        for (;;) {
            auto plus = rest.find('+');
            auto bit = modifier_bit(rest.substr(0, plus));
            // A modifier may appear once under whichever spelling: `Super+Meta+A` is refused
            // because both names give the same bit.
            if (!bit || (chord.modifiers & *bit))
                return std::nullopt;
            chord.modifiers |= *bit;
            if (plus == std::string_view::npos)
                break;
            rest = rest.substr(plus + 1);
        }
    }
    auto key = canonical_key(key_token);
    if (!key)
        return std::nullopt;
    chord.key = std::move(*key);
    // Without a modifier only a function key makes a chord, so `F5` is accepted and a bare `A` or
    // `Space` is not.
    if (chord.modifiers == 0 && !is_function_key(chord.key))
        return std::nullopt;
    return chord;
}

// Modifiers come out in a fixed order whatever order was parsed: `shift+super+o` displays as
// `Super+Shift+O`. The result is also the stored form and parses back to the same chord, including
// `Super++` for the plus key.
std::string KeyChord::display() const
{
    std::string out;
    for (auto [bit, name] : {std::pair{Super, "Super"}, {Ctrl, "Ctrl"}, {Alt, "Alt"}, {Shift, "Shift"}})
        if (modifiers & bit) {
            out += name;
            out += '+';
        }
    return out + key;
}

ShortcutConfig ShortcutConfig::defaults()
{
    // Each chord belongs to the action at the same position in shortcut_action_names. An entry
    // that does not parse stops the program through the panic below, so a new action needs a valid
    // chord here.
    constexpr std::string_view shipped[shortcut_action_count] = {
        "Super+Space",       "Super+O",           "Super+Escape",          "Super+S",
        "Super+Shift+/",     "Super+Left",        "Super+Right",           "Super+[",
        "Super+]",           "Super+Up",          "Super+Down",            "Super+PageUp",
        "Super+PageDown",    "Super+Shift+Up",    "Super+Shift+Down",      "Super+Shift+PageUp",
        "Super+Shift+PageDown", "Super+Shift+Left", "Super+Shift+Right",   "Super+-",
        "Super+=",
    };
    ShortcutConfig config;
    for (std::uint8_t i = 0; i < shortcut_action_count; ++i) {
        auto chord = KeyChord::parse(shipped[i]);
        if (!chord)
            vesk::panic("shipped shortcut does not parse");
        config.bindings.emplace(i, std::move(*chord));
    }
    return config;
}

std::optional<fs::path> ShortcutConfig::path() { return in_config_root("shortcuts.json"); }

ShortcutConfig ShortcutConfig::load()
{
    auto file = path();
    // Comes before fs::exists because that call already touches the disk.
    vesk::refuse_file_access_on_interface_thread("ShortcutConfig::load", file ? file->native() : "");
    std::error_code ec;
    if (!file || !fs::exists(*file, ec))
        return defaults();
    // A single bad binding makes load_at fail, and then the defaults replace the whole
    // configuration in memory; the file itself is not touched.
    auto config = load_at(*file);
    if (!config) {
        detail::warn("shortcut configuration is unreadable; using the defaults", config.error().text, "shortcuts_load");
        return defaults();
    }
    return std::move(*config);
}

namespace {

// The configuration a document holds: an action it does not mention keeps
// its default; names this build does not know are a newer desktop's.
vesk::Result<ShortcutConfig> shortcuts_of(const Value& value)
{
    if (!value.is_object())
        return vesk::fail(fmt::format("invalid type: {}, expected struct ShortcutConfig", json::describe(value)));
    ShortcutConfig config = ShortcutConfig::defaults();
    auto bindings = value.find("bindings");
    if (bindings == value.end())
        return config;
    if (!bindings->is_object())
        return std::unexpected(json::expect_type_error("ShortcutConfig", "bindings", *bindings, "a map").error());
    for (const auto& [name, chord_text] : bindings->items()) {
        auto action = action_index(name);
        if (!action)
            continue;
        // Null means the action was deliberately left without a chord, which differs from an
        // absent name: erasing takes away the default that was filled in above.
        if (chord_text.is_null()) {
            config.bindings.erase(*action);
            continue;
        }
        if (!chord_text.is_string())
            return std::unexpected(json::expect_type_error("ShortcutConfig", name, chord_text, "a key chord").error());
        auto chord = KeyChord::parse(chord_text.get<std::string>());
        if (!chord)
            return vesk::fail(fmt::format("ShortcutConfig: `{}` is not a key chord", chord_text.get<std::string>()));
        config.bindings[*action] = std::move(*chord);
    }
    return config;
}

vesk::Result<DesktopControlsConfig> controls_of(const Value& value)
{
    constexpr std::string_view keys[] = {"vim_navigation"};
    auto f = VESK_TRY(json::Fields::of(value, "DesktopControlsConfig", keys));
    DesktopControlsConfig config;
    VESK_TRY_VOID(f.read("vim_navigation", config.vim_navigation));
    return config;
}

// The files are read strictly (load_at): a change refuses what they refuse.
StoredFileRules as_strictly_as_read(std::string_view content_name)
{
    StoredFileRules rules;
    rules.refuse_repeated_keys = true;
    rules.content_name = content_name;
    return rules;
}

vesk::Error unreadable(std::string_view what, const vesk::Error& why)
{
    return vesk::Error(fmt::format("the stored {} could not be read ({}); they were left as they are", what, why.text));
}

} // namespace

vesk::Result<ShortcutConfig> ShortcutConfig::load_at(const fs::path& file)
{
    vesk::refuse_file_access_on_interface_thread("ShortcutConfig::load_at", file.native());
    auto text = VESK_TRY(vesk::read_file(file));
    auto value = VESK_TRY(json::parse_strict(text));
    return shortcuts_of(value);
}

// Lets decide choose the new chord for one action from the stored configuration with defaults
// filled in, where nullopt means unbound. An error from decide ends the change before anything is
// written. The result is true only when the file was rewritten.
vesk::Result<bool> ShortcutConfig::change_binding_at(const fs::path& file, std::uint8_t action,
                                                     const DecideBinding& decide)
{
    // Checked first because action indexes shortcut_action_names further down.
    if (action >= shortcut_action_count)
        return vesk::fail(fmt::format("there is no shortcut action {}", action));
    return change_json_file(file, [&](Value& document) -> vesk::Status {
        auto stored = shortcuts_of(document);
        if (!stored)
            return std::unexpected(unreadable("keyboard shortcuts", stored.error()));
        const std::optional<KeyChord> chord = VESK_TRY(decide(*stored));
        const KeyChord* now = stored->chord(action);
        // Compared with the binding in effect, defaults included. Choosing the default chord for
        // an action the file does not mention therefore leaves the document as it is, and so does
        // unbinding an action that has no chord.
        if (chord ? now != nullptr && *now == *chord : now == nullptr)
            return {};
        // Only this binding: every other member, and the bindings of
        // actions this build does not know, stay as stored.
        Value& bindings = document["bindings"];
        // shortcuts_of has already refused a stored `bindings` that is null, so a null here is the
        // member that operator[] has just created.
        if (bindings.is_null())
            bindings = Value::object();
        // Unbinding writes null instead of removing the name, since an absent name would bring the
        // default back at the next load.
        bindings[std::string(shortcut_action_names[action])] = chord ? Value(chord->display()) : Value();
        return {};
    }, as_strictly_as_read("keyboard shortcuts"));
}

// The pointer refers into bindings and is good only while that entry stays in place; it is null
// when the action has no chord.
const KeyChord* ShortcutConfig::chord(std::uint8_t action) const
{
    auto it = bindings.find(action);
    return it == bindings.end() ? nullptr : &it->second;
}

// Returns nullopt when the chord was set. Otherwise nothing changes and the result names the
// action that already holds the chord, or repeats the given action when it is out of range.
// Setting an action to the chord it already has is not a conflict.
std::optional<std::uint8_t> ShortcutConfig::set(std::uint8_t action, const KeyChord& new_chord)
{
    if (action >= shortcut_action_count)
        return action;
    for (const auto& [other, bound] : bindings)
        if (other != action && bound == new_chord)
            return other;
    bindings[action] = new_chord;
    return std::nullopt;
}

std::optional<fs::path> DesktopControlsConfig::path() { return in_config_root("desktop-controls.json"); }

DesktopControlsConfig DesktopControlsConfig::load()
{
    auto file = path();
    vesk::refuse_file_access_on_interface_thread("DesktopControlsConfig::load", file ? file->native() : "");
    std::error_code ec;
    // No config root or no file is the normal first-run state, so it gives the defaults without a
    // warning.
    if (!file || !fs::exists(*file, ec))
        return {};
    auto config = load_at(*file);
    if (!config) {
        detail::warn("desktop controls configuration is unreadable; using the defaults", config.error().text, "desktop_controls_load");
        return {};
    }
    return *config;
}

vesk::Result<DesktopControlsConfig> DesktopControlsConfig::load_at(const fs::path& file)
{
    vesk::refuse_file_access_on_interface_thread("DesktopControlsConfig::load_at", file.native());
    auto text = VESK_TRY(vesk::read_file(file));
    auto value = VESK_TRY(json::parse_strict(text));
    return controls_of(value);
}

vesk::Result<bool> DesktopControlsConfig::change_vim_navigation_at(const fs::path& file, bool on)
{
    return change_json_file(file, [&](Value& document) -> vesk::Status {
        auto stored = controls_of(document);
        if (!stored)
            return std::unexpected(unreadable("desktop controls", stored.error()));
        // An equal value leaves the document untouched, so change_json_file sees no difference,
        // skips the write and returns false.
        if (stored->vim_navigation != on)
            document["vim_navigation"] = on;
        return {};
    }, as_strictly_as_read("desktop controls"));
}

} // namespace settings_store::hardware
