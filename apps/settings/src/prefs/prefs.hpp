#pragma once

// The application's preference document "settings.json" in the settings
// store's configuration root. Loading never fails: whatever does not read
// falls back to defaults, section by section. Saving reads the file again,
// replaces only the sections this application owns (keeping every other
// member and the order of members) and replaces the file atomically.
//
// A file that exists but is not a JSON object (or is too large or too deeply
// nested to be one of ours) is never overwritten: loading gives defaults with
// a warning, and saving refuses with an error, so the user's (or another
// component's) data in it is not lost to a blind rewrite. Likewise a section
// that does not read is loaded as its defaults with a warning naming the
// section and the field, and a save that does not change that section keeps
// its stored text. A file of nothing but white space is an empty document.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_stamp.hpp"
#include "base/result.hpp"
#include "prefs/sections.hpp"

namespace settings::prefs {

// The combined record of the sections this application owns.
struct SettingsPrefs {
    AudioPrefs audio;
    DisplayPrefs display;
    InputPrefs input;
    PowerPrefs power;
    UpdatePrefs updates;
    AppearancePrefs appearance;
    NotificationPrefs notifications;
    AccessibilityPrefs accessibility;

    friend bool operator==(const SettingsPrefs&, const SettingsPrefs&) = default;
};

// The document's path; none when the settings store names no configuration
// root.
std::optional<std::filesystem::path> settings_path();

SettingsPrefs load();
vesk::Result<std::filesystem::path> save(const SettingsPrefs& preferences);
Locale load_locale();
vesk::Result<std::filesystem::path> save_locale(const Locale& locale);

// The same against an explicit file.
SettingsPrefs load_at(const std::filesystem::path& path);
vesk::Status save_at(const std::filesystem::path& path, const SettingsPrefs& preferences);
Locale load_locale_at(const std::filesystem::path& path);
vesk::Status save_locale_at(const std::filesystem::path& path, const Locale& locale);

// Text to record, with the migration of the older input keys.
SettingsPrefs from_document(std::string_view text);
// The record merged into the existing document text (empty text: a fresh
// document). Refuses existing text that is not a JSON object.
vesk::Result<std::string> to_document(const SettingsPrefs& preferences, std::string_view existing);
vesk::Result<std::string> put_locale(const Locale& locale, std::string_view existing);
Locale parse_locale(std::string_view text);

// The owned sections of a document that are present but do not read, each
// with the refusal that names the field.
struct SectionProblem {
    std::string section;
    std::string error;
};
std::vector<SectionProblem> unreadable_sections(std::string_view text);

// The document as last read, read again only when the file changed (its
// inode, size or modification time), so answering a request does not read
// the file each time.
class CachedPrefs {
public:
    explicit CachedPrefs(std::filesystem::path path);
    const SettingsPrefs& get();
    const std::filesystem::path& path() const { return path_; }
    // Whether the document as last read has this top-level member.
    bool has_section(std::string_view name) const;

private:

    std::filesystem::path path_;
    SettingsPrefs prefs_;
    std::vector<std::string> sections_;
    vesk::FileStamp stamp_;
    bool loaded_ = false;
};

} // namespace settings::prefs
