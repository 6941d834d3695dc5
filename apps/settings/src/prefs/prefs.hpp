#pragma once

// The application's preference document "settings.json" in the settings
// store's configuration root. Loading never fails: a field that is missing
// or does not read is its default, field by field. Saving takes the settings
// store's lock, reads the file again and writes only the fields that
// changed, each in its place inside its section (a missing section whole),
// so every member this application does not own is kept where it is, in the
// sections and around them; then it replaces the file atomically. A save
// that changes nothing leaves the file alone.
//
// A file that exists but is not a JSON object (or is too large or too deeply
// nested to be one of ours) is never overwritten: loading gives defaults with
// a warning, and saving refuses with an error, so the user's (or another
// component's) data in it is not lost to a blind rewrite. Likewise a stored
// field of ours that does not read is loaded as its default with a warning,
// kept byte for byte by saves that do not change it, and a save that would
// write over it is refused with a sentence naming settings.json and the
// field. A file of nothing but white space is an empty document.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/file_stamp.hpp"
#include "base/result.hpp"
#include "prefs/member_changes.hpp"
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
    Locale locale;

    friend bool operator==(const SettingsPrefs&, const SettingsPrefs&) = default;
};

// The document's path; none when the settings store names no configuration
// root.
std::optional<std::filesystem::path> settings_path();

SettingsPrefs load();
Locale load_locale();

// The one write path of the sections this application owns. Under the
// settings store's lock it reads the document and refuses when the document
// does not read, or when the section is stored but does not read whole (a
// field of the wrong kind would be taken for its default, so even a request
// equal to the default is refused); otherwise `decide` is given the section
// as stored at that moment and answers the members to set (or refuses, and
// the refusal is answered as it is). The members that then differ are
// written, each in its place, before the lock is let go; when none differs
// the file is left alone. Whether anything changed is decided here, on the
// document read under the lock, never on a copy a page read earlier.
template <typename Section>
struct Written {
    // False: every member asked for already held its value.
    bool changed = false;
    // The section as stored once the write is done.
    Section stored;
};
template <typename Section>
using DecideMembers = std::function<vesk::Result<MemberChanges<Section>>(const Section& stored)>;
template <typename Section>
vesk::Result<Written<Section>> write_members(const std::filesystem::path& path, const DecideMembers<Section>& decide);
template <typename Section>
vesk::Result<Written<Section>> write_members(const std::filesystem::path& path, MemberChanges<Section> changes)
{
    return write_members<Section>(path, [&](const Section&) -> vesk::Result<MemberChanges<Section>> { return changes; });
}

// The same against an explicit file.
SettingsPrefs load_at(const std::filesystem::path& path);
Locale load_locale_at(const std::filesystem::path& path);

// Text to record, with the migration of the older input keys.
SettingsPrefs from_document(std::string_view text);
// The record merged into the existing document text (empty text: a fresh
// document); the text as it is when the record changes nothing. Refuses
// existing text that is not a JSON object, and a change of a stored field
// that does not read.
vesk::Result<std::string> to_document(const SettingsPrefs& preferences, std::string_view existing);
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
    // `kept`: more top-level members outside the record to keep as text
    // (the sections that hold a section's own values), besides
    // `kept_members`.
    explicit CachedPrefs(std::filesystem::path path, std::vector<std::string> kept = {});
    // The document as it is now: read again here when the file changed.
    // Never on the interface thread, which takes `get_beside`.
    const SettingsPrefs& get();
    // The document as last read, never read here: the first reading and
    // every change of the file are read on a thread of their own
    // (`reading` meanwhile), which calls the wake once it is in; until then
    // the record before it (the defaults before the first) is answered. For
    // a caller that looks every frame and must not wait for a large file.
    const SettingsPrefs& get_beside();
    bool reading() const;
    void set_wake(std::function<void()> wake);

    // The record as last read, without looking at the file.
    const SettingsPrefs& current() const { return current_.prefs; }
    // Whether any reading has come in yet.
    bool loaded() const { return loaded_; }
    // How many readings have come in: whoever built something on one knows
    // whether a later one came.
    std::uint64_t readings() const { return readings_; }
    // The text of a top-level member the record does not hold, as last
    // read, for the few that pages show (`kept_members`); none when absent.
    std::optional<std::string> member_text(std::string_view name) const;

    const std::filesystem::path& path() const { return path_; }
    // Whether the document as last read has this top-level member.
    bool has_section(std::string_view name) const;
    // Why the section, as last read, does not read: the whole document's
    // reason when it does not read at all; none when it reads or is absent.
    std::optional<std::string> unreadable(std::string_view section) const;
    // Why the whole document, as last read, does not read.
    const std::optional<std::string>& document_unread() const { return current_.document_unread; }

    // What one reading of the file found.
    struct Snapshot {
        SettingsPrefs prefs;
        std::vector<std::string> sections;
        std::optional<std::string> document_unread;
        std::vector<SectionProblem> problems;
        // The kept members outside the record, each as its text.
        std::vector<std::pair<std::string, std::string>> members;
        vesk::FileStamp stamp;
    };
    // The top-level members outside the record every reading keeps as text.
    static constexpr std::string_view kept_members[] = {"text_assistance", "continuity"};
    // Those this cache keeps: `kept_members` and the ones it was given.
    std::span<const std::string> kept() const { return kept_; }

private:
    struct Beside;
    // Takes a reading that came in beside the caller; answers whether the
    // file changed since the record now held was read.
    bool take_arrived_and_look();

    std::filesystem::path path_;
    std::vector<std::string> kept_;
    Snapshot current_;
    bool loaded_ = false;
    std::uint64_t readings_ = 0;
    std::shared_ptr<Beside> beside_;
    // The thread of the last reading beside the caller; gathered when the
    // cache goes, so no reading outlives it.
    std::jthread reader_;
};

// What code on the interface thread reads instead of the file: the document
// as the window last read it. The window holds a `ShownReading` over its
// cache while it builds and synchronises its pages and answers its callers,
// and `in_force` answers from it there; elsewhere (a worker, a test, a tool)
// it reads the file. A page never reads settings.json on the interface
// thread: a reading there ends a debug or test process naming it.
class ShownReading {
public:
    // `cache` null: no configuration folder is known, and the defaults are
    // in force.
    explicit ShownReading(const CachedPrefs* cache);
    ~ShownReading();
    ShownReading(const ShownReading&) = delete;
    ShownReading& operator=(const ShownReading&) = delete;

private:
    const CachedPrefs* previous_;
    bool previous_held_;
};

SettingsPrefs in_force();
Locale locale_in_force();
// A kept member outside the record (CachedPrefs::kept), as its text.
std::optional<std::string> member_in_force(std::string_view name);
// Why the whole document does not read (not JSON, not an object, not
// readable); none when it reads or is absent.
std::optional<std::string> document_unread_in_force();

// Whether two records hold the same values in the named sections
// ("display", "locale", …); an unknown name compares nothing.
bool same_sections(const SettingsPrefs& a, const SettingsPrefs& b, std::span<const std::string_view> names);

} // namespace settings::prefs
