/*
 * Turns extensions, MIME types and schemes into checked, lower-case kinds, keeps the user's
 * application for a kind, and works out which application opens it. Text from callers and
 * identifiers from the stored file go through the same cleaning, so equal kinds compare equal and
 * can serve as map keys. Loading and changing the stored file both read its choices through one
 * function and so agree on what a choice is. A change then edits one entry of the JSON document
 * itself instead of writing the map back. Resolving touches no file and works on choices already
 * in memory.
 */
#include "desktop_policy/default_apps.hpp"

#include <algorithm>
#include <cctype>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/interface_thread.hpp"
#include "base/log.hpp"
#include "base/read_file.hpp"
#include "settings_store/settings_store.hpp"
#include "settings_store/stored_file.hpp"
#include "settings_store/strict_json.hpp"

namespace desktop_policy {

namespace fs = std::filesystem;
using Value = nlohmann::ordered_json;

namespace {

bool allowed(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-'; }

// Lower-cases and checks one part of a kind: "PDF" gives "pdf", while "c++" gives none at its
// first plus sign. Each half of a MIME type comes here on its own, so the limit of 127 characters
// holds for a half and not for the whole type.
std::optional<std::string> clean(std::string_view text)
{
    std::string out;
    for (char c : text) {
        // The cast to unsigned char is needed because std::tolower is undefined for negative
        // values other than EOF, and a signed char is negative for bytes above 127.
        char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!allowed(lower))
            return std::nullopt;
        out += lower;
    }
    if (out.empty() || out.size() > 127)
        return std::nullopt;
    return out;
}

constexpr std::string_view prefix(ResourceKind::Category c)
{
    switch (c) {
    case ResourceKind::Category::Extension:
        return "ext";
    case ResourceKind::Category::Mime:
        return "mime";
    case ResourceKind::Category::Scheme:
        return "scheme";
    }
    return "ext";
}

using vesk::log::warn;

} // namespace

std::optional<ResourceKind> ResourceKind::extension(std::string_view ext)
{
    // Only one dot is dropped, so ".tar.gz" becomes "tar.gz", and a lone "." becomes empty and is
    // refused by clean.
    if (ext.starts_with('.'))
        ext.remove_prefix(1);
    auto value = clean(ext);
    if (!value)
        return std::nullopt;
    return ResourceKind(Category::Extension, std::move(*value));
}

std::optional<ResourceKind> ResourceKind::mime(std::string_view type)
{
    auto slash = type.find('/');
    if (slash == std::string_view::npos || type.find('/', slash + 1) != std::string_view::npos)
        return std::nullopt;
    // The halves are cleaned apart because clean refuses a slash. "text/plain" splits at 4 into
    // "text" and "plain"; "text/" leaves an empty second half and gives none.
    auto major = clean(type.substr(0, slash));
    auto minor = clean(type.substr(slash + 1));
    if (!major || !minor)
        return std::nullopt;
    return ResourceKind(Category::Mime, *major + "/" + *minor);
}

std::optional<ResourceKind> ResourceKind::scheme(std::string_view scheme)
{
    auto value = clean(scheme);
    // A scheme has to begin with a letter, so "7z" is refused here though it passes as an
    // extension. clean never gives an empty value, so there is a front character to read.
    if (!value || !std::isalpha(static_cast<unsigned char>(value->front())))
        return std::nullopt;
    return ResourceKind(Category::Scheme, std::move(*value));
}

std::optional<ResourceKind> ResourceKind::parse(std::string_view identifier)
{
    auto colon = identifier.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    // The category is compared as written, so "EXT:pdf" gives none, while "ext:PDF" is accepted
    // and becomes "pdf".
    auto category = identifier.substr(0, colon);
    auto rest = identifier.substr(colon + 1);
    // extension would drop a leading dot, and "ext:.pdf" would then be a second spelling of
    // "ext:pdf".
    if (category == "ext")
        return rest.starts_with('.') ? std::nullopt : extension(rest);
    if (category == "scheme")
        return scheme(rest);
    if (category == "mime") {
        auto second = rest.find(':');
        if (second == std::string_view::npos)
            return std::nullopt;
        // Puts the slash back and leaves the checks to mime: "text:plain" becomes "text/plain".
        // Only the first colon of the rest is turned, so "a:b:c" becomes "a/b:c" and is refused
        // for the colon left in it. The joined temporary lives until the call returns, and the
        // kind holds a string of its own.
        return mime(std::string(rest.substr(0, second)) + "/" + std::string(rest.substr(second + 1)));
    }
    return std::nullopt;
}

std::string ResourceKind::identifier() const
{
    std::string value = value_;
    // Only a MIME value can hold a slash, and it holds exactly one, which is what lets parse
    // reverse this.
    std::replace(value.begin(), value.end(), '/', ':');
    return fmt::format("{}:{}", prefix(category_), value);
}

std::string ResourceKind::display_label() const
{
    switch (category_) {
    case Category::Extension:
        return fmt::format(".{} files", value_);
    case Category::Mime:
        return fmt::format("{} content", value_);
    case Category::Scheme:
        return fmt::format("{}: links", value_);
    }
    return value_;
}

std::optional<fs::path> PersonalDefaults::path()
{
    auto root = settings_store::config_root();
    if (!root)
        return std::nullopt;
    return *root / "default-apps.json";
}

PersonalDefaults PersonalDefaults::load()
{
    auto file = path();
    // Without a configuration root the result is empty and carries no load error, just as for a
    // missing file.
    return file ? load_at(*file) : PersonalDefaults{};
}

namespace {

// The choices a document holds; a kind this desktop does not know is a
// newer device's, kept in the file and not read.
vesk::Result<std::map<ResourceKind, std::string>> choices_of(const Value& value)
{
    auto choices = value.is_object() ? value.find("defaults") : value.end();
    if (!value.is_object() || choices == value.end() || !choices->is_object())
        return vesk::fail("missing field `defaults`");
    std::map<ResourceKind, std::string> out;
    for (const auto& [identifier, app] : choices->items()) {
        auto kind = ResourceKind::parse(identifier);
        // The skip comes before the type check below, so an unknown kind may hold any JSON value.
        // A known kind whose value is not a string fails the whole read.
        if (!kind)
            continue;
        if (!app.is_string())
            return std::unexpected(
                settings_store::json::expect_type_error("PersonalDefaults", identifier, app, "an application id").error());
        // Identifiers that differ only in the case of the value, such as "ext:PDF" and "ext:pdf",
        // parse to one kind; the one met later wins.
        out[*kind] = app.get<std::string>();
    }
    return out;
}

} // namespace

PersonalDefaults PersonalDefaults::load_at(const fs::path& file)
{
    vesk::refuse_file_access_on_interface_thread("PersonalDefaults::load_at", file.native());
    PersonalDefaults defaults;
    std::error_code ec;
    if (!fs::exists(file, ec))
        return defaults;
    auto read = [&]() -> vesk::Result<std::map<ResourceKind, std::string>> {
        auto text = VESK_TRY(vesk::read_file(file));
        auto value = VESK_TRY(settings_store::json::parse_strict(text));
        return choices_of(value);
    }();
    // On failure the choices stay empty, and only load_error tells this apart from a user who has
    // chosen nothing.
    if (!read) {
        warn("personal default applications are unreadable", read.error().text, "personal_defaults_load");
        defaults.load_error_ = read.error().text;
        return defaults;
    }
    defaults.choices_ = std::move(*read);
    return defaults;
}

vesk::Result<bool> PersonalDefaults::change_choice_at(const fs::path& file, const ResourceKind& kind,
                                                      const DecideChoice& decide)
{
    // Read as strictly as `load_at` reads: a change refuses what it refuses.
    settings_store::StoredFileRules rules;
    rules.refuse_repeated_keys = true;
    rules.content_name = "default apps";
    return settings_store::change_json_file(file, [&](Value& document) -> vesk::Status {
        // A new file holds no choices yet.
        vesk::Result<std::map<ResourceKind, std::string>> choices = std::map<ResourceKind, std::string>();
        // An empty document must not reach choices_of, which would refuse it for having no
        // "defaults" object.
        if (!document.empty())
            choices = choices_of(document);
        if (!choices)
            return vesk::fail(fmt::format("the stored default apps could not be read ({}); they were left as they are",
                                          choices.error().text));
        // decide sees the choices just read from the file, not those of a PersonalDefaults loaded
        // earlier, which may be out of date by now.
        PersonalDefaults stored;
        stored.choices_ = std::move(*choices);
        const std::optional<std::string> app = VESK_TRY(decide(stored));
        // Only this kind's entry: every other member, and the kinds this
        // desktop does not know, stay as stored.
        if (app && stored.lookup(kind) != *app)
            document["defaults"][kind.identifier()] = *app;
        return {};
    }, rules);
}

std::optional<std::string> PersonalDefaults::lookup(const ResourceKind& kind) const
{
    auto it = choices_.find(kind);
    if (it == choices_.end())
        return std::nullopt;
    return it->second;
}

vesk::Status PersonalDefaults::set(const ResourceKind& kind, std::string_view app_id, const std::vector<AppCandidate>& candidates)
{
    // One candidate must match both the id and the kind. On success only the map in memory
    // changes; storing a choice is the work of change_choice_at.
    bool offered = std::any_of(candidates.begin(), candidates.end(),
                               [&](const AppCandidate& c) { return c.id == app_id && c.handles(kind); });
    if (!offered)
        return vesk::fail(fmt::format("{} does not open {}", app_id, kind.display_label()));
    choices_[kind] = std::string(app_id);
    return {};
}

std::optional<std::string> DefaultAppResolver::resolve(const ResourceKind& kind, const std::vector<AppCandidate>& candidates,
                                                       const PersonalDefaults& personal,
                                                       const std::optional<std::string>& workspace_override)
{
    // An override that names no candidate able to open the kind is passed over, not reported. With
    // candidates A and B both opening "ext:pdf", an override of "C" and a personal choice of "B",
    // the answer is B; without the personal choice it is A.
    if (workspace_override) {
        for (const auto& c : candidates)
            if (c.id == *workspace_override && c.handles(kind))
                return c.id;
    }
    if (auto chosen = personal.lookup(kind))
        return chosen;
    for (const auto& c : candidates)
        if (c.handles(kind))
            return c.id;
    return std::nullopt;
}

} // namespace desktop_policy
