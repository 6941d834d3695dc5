#pragma once

#include <compare>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

// Which application opens which kind of file or link.
namespace desktop_policy {

// A file extension, MIME type or URL scheme. Its identifier is the category,
// a colon and the value, with the MIME slash written as a colon as well:
// "ext:pdf", "mime:text:plain", "scheme:mailto". With every ":" read as "."
// an identifier fits [A-Za-z0-9._-], so it can name a preference key.
class ResourceKind {
public:
    enum class Category : std::uint8_t { Extension, Mime, Scheme };

    // Values are taken in lower case; an extension may start with a dot.
    // Refused (none): empty values, a MIME type without exactly one "/", and
    // characters outside a-z, 0-9, '.', '_' and '-' (so "image/svg+xml" and
    // "git+ssh" are not offered).
    static std::optional<ResourceKind> extension(std::string_view ext);
    static std::optional<ResourceKind> mime(std::string_view type);
    static std::optional<ResourceKind> scheme(std::string_view scheme);
    static std::optional<ResourceKind> parse(std::string_view identifier);

    Category category() const { return category_; }
    const std::string& value() const { return value_; } // "pdf", "text/plain", "mailto"
    std::string identifier() const;

    // ".pdf files", "text/plain content", "mailto: links".
    std::string display_label() const;

    // Extensions, then MIME types, then schemes; within each by value.
    friend std::strong_ordering operator<=>(const ResourceKind&, const ResourceKind&) = default;
    friend bool operator==(const ResourceKind&, const ResourceKind&) = default;

private:
    ResourceKind(Category category, std::string value) : category_(category), value_(std::move(value)) {}
    Category category_;
    std::string value_;
};

// One installed application offered as a handler.
struct AppCandidate {
    std::string id;
    std::string name;
    std::set<ResourceKind> kinds; // the kinds it declares it opens

    bool handles(const ResourceKind& kind) const { return kinds.contains(kind); }

    friend bool operator==(const AppCandidate&, const AppCandidate&) = default;
};

// The user's own choices, kept in the configuration root so they follow the
// user's identity.
class PersonalDefaults {
public:
    // "default-apps.json" in the configuration root.
    static std::optional<std::filesystem::path> path();

    // Never fails: missing gives none; a file that cannot be read gives none
    // and its error (`load_error`).
    static PersonalDefaults load();
    static PersonalDefaults load_at(const std::filesystem::path& file);

    std::optional<std::string> lookup(const ResourceKind& kind) const;

    // Records `app_id` for `kind`; refused unless a candidate with that id
    // handles the kind.
    vesk::Status set(const ResourceKind& kind, std::string_view app_id, const std::vector<AppCandidate>& candidates);

    // What recording a choice for a kind answers: the application id to
    // record, none to leave the file as it is, or a refusal.
    using DecideChoice = std::function<vesk::Result<std::optional<std::string>>(const PersonalDefaults& stored)>;
    // Records one kind's choice in the stored file, on the one way a stored
    // file is changed (settings_store::change_json_file: under its lock with
    // a bounded wait, never on the interface thread). `decide` is given the
    // choices as stored then; only that kind's entry is written, so kinds
    // this desktop does not know (a newer device's) and every other member
    // stay. A file that does not read is refused and left as it is.
    // Answers whether the file was written (false: already so).
    static vesk::Result<bool> change_choice_at(const std::filesystem::path& file, const ResourceKind& kind,
                                               const DecideChoice& decide);

    const std::map<ResourceKind, std::string>& choices() const { return choices_; }
    const std::optional<std::string>& load_error() const { return load_error_; }

private:
    std::map<ResourceKind, std::string> choices_;
    std::optional<std::string> load_error_;
};

class DefaultAppResolver {
public:
    // The effective default: a workspace's shared choice when it names a
    // candidate that handles the kind; else the personal default (kept even
    // when that application is not installed here: the choice follows the
    // user between devices); else the first candidate, in candidate order,
    // that handles the kind; else none.
    static std::optional<std::string> resolve(const ResourceKind& kind, const std::vector<AppCandidate>& candidates,
                                              const PersonalDefaults& personal,
                                              const std::optional<std::string>& workspace_override);
};

} // namespace desktop_policy
