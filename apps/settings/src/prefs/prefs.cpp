#include "prefs/prefs.hpp"

#include <algorithm>
#include <functional>
#include <mutex>
#include <thread>
#include <sys/stat.h>
#include <system_error>

#include "base/interface_thread.hpp"
#include "base/json/codec.hpp"
#include "base/large_work.hpp"
#include "base/log.hpp"
#include "base/stored_json.hpp"
#include "prefs/member_splice.hpp"
#include "prefs/section_merge.hpp"
#include "settings_store/document_lock.hpp"
#include "settings_store/settings_store.hpp"
#include "settings_store/store_write.hpp"

namespace settings::prefs {

namespace {

using vesk::json::Value;

// A preference document is a few kilobytes; anything past this is not one,
// and reading it would stall the user-interface thread.
constexpr std::size_t settings_file_limit = 4u << 20;

// What reading the file found: absent, text, or a file that is there but
// could not be read (and why).
struct FileText {
    bool exists = false;
    std::optional<std::string> text;
    std::string error;
};

FileText read_whole(const std::filesystem::path& path)
{
    // A large document takes longer than a frame to read and parse: the
    // window reads it beside its interface thread (CachedPrefs::get_beside)
    // and its pages show that reading (in_force).
    vesk::refuse_file_access_on_interface_thread("prefs::read", path.string());
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return FileText{ec ? true : false, std::nullopt, ec ? ec.message() : std::string()};
    auto text = vesk::read_stored_json(path, settings_file_limit);
    if (!text)
        return FileText{true, std::nullopt, text.error().text};
    return FileText{true, std::move(*text), {}};
}

// A file of nothing but white space holds no setting: it reads as an empty
// document, and the next save writes a full one in its place.
bool is_blank(std::string_view text)
{
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

template <typename T>
T section_or_default(const Value& document, std::string_view key)
{
    const Value* member = document.find(key);
    if (member == nullptr)
        return T{};
    auto read = T::deserialize(*member);
    if (!read)
        return T::deserialize_keeping(*member);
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
    if (is_blank(existing))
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
        return vesk::fail("could not read " + path.string() + " (" + file.error + "); it was left as it is");
    return std::move(*file.text);
}

// The document's read-modify-write under the store's lock: `merge` is given
// the text as stored now and answers the new text, or none to leave the file
// as it is. Answers whether the file was written.
vesk::Result<bool> write_document(const std::filesystem::path& path,
                                  const std::function<vesk::Result<std::optional<std::string>>(std::string_view)>& merge)
{
    vesk::LargeWork work;
    auto lock = VESK_TRY(settings_store::lock_document(path));
    const std::string existing = VESK_TRY(text_for_update(path));
    work.grew_by(existing.size());
    const std::optional<std::string> document = VESK_TRY(merge(existing));
    if (!document)
        return false;
    // Written larger than it is read, the document would refuse every later
    // reading and change.
    if (document->size() > settings_file_limit)
        return vesk::fail("settings.json would grow past 4 MiB, more than Settings reads; it was left as it is");
    VESK_TRY_VOID(settings_store::StoreWrite::write(lock, path, *document));
    return true;
}

// Text that does not parse counts as null, which has no members.
Value parse_or_null(std::string_view text)
{
    auto parsed = vesk::json::parse(text);
    if (!parsed)
        return Value();
    return std::move(*parsed);
}

template <typename T>
void check_section(const Value& document, std::string_view key, std::vector<SectionProblem>& out)
{
    const Value* member = document.find(key);
    if (member == nullptr)
        return;
    if (auto read = T::deserialize(*member); !read)
        out.push_back(SectionProblem{std::string(key), read.error().text});
}

bool is_unreadable(const std::vector<SectionProblem>& problems, std::string_view key)
{
    for (const auto& problem : problems)
        if (problem.section == key)
            return true;
    return false;
}

template <typename T>
detail::SectionReader reader_of()
{
    return detail::SectionReader{
        [](std::string_view name, const Value& stored) { return T::check_field(name, stored); },
        [](const Value& stored) -> vesk::Status {
            VESK_TRY_VOID(T::deserialize(stored));
            return {};
        }};
}

// "input" is read only from an object: a stored value of another kind was
// not read, so it is not written over.
detail::SectionReader input_reader()
{
    detail::SectionReader reader = reader_of<InputPrefs>();
    reader.whole = [](const Value&) -> vesk::Status { return vesk::fail("it is not an object"); };
    return reader;
}

} // namespace

namespace {

// The owned sections of a parsed document that are present but do not read.
std::vector<SectionProblem> problems_of(const Value& document)
{
    std::vector<SectionProblem> problems;
    if (document.if_object() == nullptr)
        return problems;
    check_section<AudioPrefs>(document, "audio", problems);
    check_section<DisplayPrefs>(document, "display", problems);
    check_section<InputPrefs>(document, "input", problems);
    if (const Value* input = document.find("input"); input != nullptr && input->if_object() == nullptr &&
                                                       !is_unreadable(problems, "input"))
        problems.push_back(SectionProblem{"input", "expected an object"});
    check_section<PowerPrefs>(document, "power", problems);
    check_section<UpdatePrefs>(document, "updates", problems);
    check_section<AppearancePrefs>(document, "appearance", problems);
    check_section<NotificationPrefs>(document, "notifications", problems);
    check_section<AccessibilityPrefs>(document, "accessibility", problems);
    check_section<Locale>(document, "locale", problems);
    return problems;
}

// The record of a parsed document; a value that is not an object has no
// members and reads as the defaults.
SettingsPrefs from_value(const Value& document)
{
    SettingsPrefs out;
    out.audio = section_or_default<AudioPrefs>(document, "audio");
    out.display = section_or_default<DisplayPrefs>(document, "display");
    out.power = section_or_default<PowerPrefs>(document, "power");
    out.updates = section_or_default<UpdatePrefs>(document, "updates");
    out.appearance = section_or_default<AppearancePrefs>(document, "appearance");
    out.notifications = section_or_default<NotificationPrefs>(document, "notifications");
    out.accessibility = section_or_default<AccessibilityPrefs>(document, "accessibility");
    out.locale = section_or_default<Locale>(document, "locale");
    out.input = read_input(document);
    return out;
}

} // namespace

std::vector<SectionProblem> unreadable_sections(std::string_view text)
{
    if (is_blank(text))
        return {};
    return problems_of(parse_or_null(text));
}

std::optional<std::filesystem::path> settings_path() { return settings_store::settings_path(); }

SettingsPrefs from_document(std::string_view text) { return from_value(parse_or_null(text)); }

namespace {

// The record merged into the stored document; none when it changes nothing.
vesk::Result<std::optional<std::string>> merge_document(const SettingsPrefs& preferences, std::string_view existing)
{
    Value document = VESK_TRY(existing_object(existing));
    const SettingsPrefs loaded = from_document(existing);
    // First in a fresh document; written only with a change of a section.
    document.set("version", Value(1));
    bool changed = false;
    auto merge = [&](std::string_view key, const auto& now, const auto& before,
                     const detail::SectionReader& reader) -> vesk::Status {
        changed = VESK_TRY(detail::merge_section(document, key, now.serialize(), before.serialize(), reader)) || changed;
        return {};
    };
    VESK_TRY_VOID(merge("audio", preferences.audio, loaded.audio, reader_of<AudioPrefs>()));
    VESK_TRY_VOID(merge("display", preferences.display, loaded.display, reader_of<DisplayPrefs>()));
    VESK_TRY_VOID(merge("input", preferences.input, loaded.input, input_reader()));
    VESK_TRY_VOID(merge("power", preferences.power, loaded.power, reader_of<PowerPrefs>()));
    VESK_TRY_VOID(merge("updates", preferences.updates, loaded.updates, reader_of<UpdatePrefs>()));
    VESK_TRY_VOID(merge("appearance", preferences.appearance, loaded.appearance, reader_of<AppearancePrefs>()));
    VESK_TRY_VOID(
        merge("notifications", preferences.notifications, loaded.notifications, reader_of<NotificationPrefs>()));
    VESK_TRY_VOID(
        merge("accessibility", preferences.accessibility, loaded.accessibility, reader_of<AccessibilityPrefs>()));
    // The locale is another page's, written only when it is what changed.
    if (!(preferences.locale == loaded.locale))
        VESK_TRY_VOID(merge("locale", preferences.locale, loaded.locale, reader_of<Locale>()));
    if (!changed)
        return std::optional<std::string>();
    return std::optional<std::string>(vesk::json::dump_pretty(document));
}

} // namespace

vesk::Result<std::string> to_document(const SettingsPrefs& preferences, std::string_view existing)
{
    auto merged = VESK_TRY(merge_document(preferences, existing));
    return merged ? std::move(*merged) : std::string(existing);
}

Locale parse_locale(std::string_view text)
{
    auto parsed = vesk::json::parse(text);
    if (!parsed)
        return Locale{};
    return section_or_default<Locale>(*parsed, "locale");
}

namespace {

// One reading of the file with everything a cache answers from it, and the
// warnings a load gives.
// `kept`: the top-level members outside the record kept as text, besides
// CachedPrefs::kept_members.
CachedPrefs::Snapshot read_snapshot(const std::filesystem::path& path, vesk::FileStamp stamp,
                                    std::span<const std::string> kept = {})
{
    CachedPrefs::Snapshot snapshot;
    snapshot.stamp = stamp;
    vesk::LargeWork work;
    FileText file = read_whole(path);
    if (file.text)
        work.grew_by(file.text->size());
    if (!file.text) {
        if (file.exists) {
            snapshot.document_unread = file.error;
            vesk::log::warn({.message = "settings.json cannot be read; using defaults",
                             .error = file.error,
                             .op = std::string("load preferences"),
                             .subject = path.string()});
        }
        return snapshot;
    }
    if (is_blank(*file.text))
        return snapshot;
    // Parsed once: the record, the members and the problems all come from it.
    auto parsed = vesk::json::parse(*file.text);
    if (!parsed) {
        snapshot.document_unread = "settings.json does not read as JSON (" + parsed.error().text + ")";
        vesk::log::warn({.message = "settings.json does not read; using defaults",
                         .error = parsed.error().text,
                         .op = std::string("load preferences"),
                         .subject = path.string()});
        return snapshot;
    }
    snapshot.prefs = from_value(*parsed);
    const auto* members = parsed->if_object();
    if (members == nullptr) {
        snapshot.document_unread = "settings.json is not a JSON object";
        return snapshot;
    }
    for (const auto& member : *members) {
        snapshot.sections.push_back(member.name);
        if (std::ranges::find(CachedPrefs::kept_members, member.name) != std::end(CachedPrefs::kept_members) ||
            std::ranges::find(kept, member.name) != kept.end())
            snapshot.members.emplace_back(member.name, vesk::json::dump(member.value));
    }
    snapshot.problems = problems_of(*parsed);
    for (const auto& problem : snapshot.problems)
        vesk::log::warn({.message = "settings.json section `" + problem.section +
                                    "` does not read; its defaults are in force and its stored text is kept",
                         .error = problem.error,
                         .op = std::string("load preferences"),
                         .subject = problem.section});
    return snapshot;
}

} // namespace

SettingsPrefs load_at(const std::filesystem::path& path) { return read_snapshot(path, vesk::FileStamp()).prefs; }

// The reading out beside the caller and what it brought in.
struct CachedPrefs::Beside {
    std::mutex mutex;
    std::optional<Snapshot> arrived;
    bool out = false;
    std::function<void()> wake;
};

CachedPrefs::CachedPrefs(std::filesystem::path path, std::vector<std::string> kept)
    : path_(std::move(path)), beside_(std::make_shared<Beside>())
{
    kept_.assign(std::begin(kept_members), std::end(kept_members));
    for (auto& name : kept)
        if (std::ranges::find(kept_, name) == kept_.end())
            kept_.push_back(std::move(name));
}

bool CachedPrefs::take_arrived_and_look()
{
    {
        std::lock_guard guard(beside_->mutex);
        if (beside_->arrived) {
            current_ = std::move(*beside_->arrived);
            beside_->arrived.reset();
            loaded_ = true;
            ++readings_;
        }
    }
    return !loaded_ || vesk::FileStamp::of(path_) != current_.stamp;
}

const SettingsPrefs& CachedPrefs::get()
{
    if (take_arrived_and_look()) {
        current_ = read_snapshot(path_, vesk::FileStamp::of(path_), kept_);
        loaded_ = true;
        ++readings_;
    }
    return current_.prefs;
}

const SettingsPrefs& CachedPrefs::get_beside()
{
    if (!take_arrived_and_look())
        return current_.prefs;
    {
        std::lock_guard guard(beside_->mutex);
        if (beside_->out)
            return current_.prefs;
        beside_->out = true;
    }
    // The reading before this one has ended (nothing is out): its thread is
    // gathered before the next one starts.
    if (reader_.joinable())
        reader_.join();
    try {
        reader_ = std::jthread([beside = beside_, path = path_, stamp = vesk::FileStamp::of(path_), kept = kept_] {
            Snapshot snapshot = read_snapshot(path, stamp, kept);
            std::function<void()> wake;
            {
                std::lock_guard guard(beside->mutex);
                beside->arrived = std::move(snapshot);
                beside->out = false;
                wake = beside->wake;
            }
            if (wake)
                wake();
        });
    } catch (const std::system_error&) {
        // No thread: the next `get` reads it.
        std::lock_guard guard(beside_->mutex);
        beside_->out = false;
    }
    return current_.prefs;
}

bool CachedPrefs::reading() const
{
    std::lock_guard guard(beside_->mutex);
    return beside_->out || beside_->arrived.has_value();
}

void CachedPrefs::set_wake(std::function<void()> wake)
{
    std::lock_guard guard(beside_->mutex);
    beside_->wake = std::move(wake);
}

std::optional<std::string> CachedPrefs::unreadable(std::string_view section) const
{
    if (current_.document_unread)
        return current_.document_unread;
    for (const auto& problem : current_.problems)
        if (problem.section == section)
            return problem.error;
    return std::nullopt;
}

bool CachedPrefs::has_section(std::string_view name) const
{
    return std::ranges::find(current_.sections, name) != current_.sections.end();
}

std::optional<std::string> CachedPrefs::member_text(std::string_view name) const
{
    for (const auto& [member, text] : current_.members)
        if (member == name)
            return text;
    return std::nullopt;
}

namespace {

// The window's cache while it holds a `ShownReading` on this thread.
struct Shown {
    const CachedPrefs* cache = nullptr;
    bool held = false;
};
thread_local Shown shown;

} // namespace

ShownReading::ShownReading(const CachedPrefs* cache) : previous_(shown.cache), previous_held_(shown.held)
{
    shown = Shown{cache, true};
}

ShownReading::~ShownReading() { shown = Shown{previous_, previous_held_}; }

SettingsPrefs in_force()
{
    if (shown.held)
        return shown.cache != nullptr ? shown.cache->current() : SettingsPrefs{};
    return load();
}

Locale locale_in_force()
{
    if (shown.held)
        return shown.cache != nullptr ? shown.cache->current().locale : Locale{};
    return load_locale();
}

std::optional<std::string> document_unread_in_force()
{
    if (shown.held)
        return shown.cache != nullptr ? shown.cache->document_unread() : std::nullopt;
    auto path = settings_path();
    if (!path)
        return std::nullopt;
    return read_snapshot(*path, vesk::FileStamp()).document_unread;
}

std::optional<std::string> member_in_force(std::string_view name)
{
    if (shown.held)
        return shown.cache != nullptr ? shown.cache->member_text(name) : std::nullopt;
    auto path = settings_path();
    if (!path)
        return std::nullopt;
    const std::string kept[] = {std::string(name)};
    for (const auto& [member, text] : read_snapshot(*path, vesk::FileStamp(), kept).members)
        if (member == name)
            return text;
    return std::nullopt;
}

namespace {

// Where each section lives in the record, and its name in the document.
template <typename Section>
struct Place;
template <>
struct Place<AudioPrefs> {
    static constexpr std::string_view name = "audio";
    static constexpr AudioPrefs SettingsPrefs::*field = &SettingsPrefs::audio;
};
template <>
struct Place<DisplayPrefs> {
    static constexpr std::string_view name = "display";
    static constexpr DisplayPrefs SettingsPrefs::*field = &SettingsPrefs::display;
};
template <>
struct Place<InputPrefs> {
    static constexpr std::string_view name = "input";
    static constexpr InputPrefs SettingsPrefs::*field = &SettingsPrefs::input;
};
template <>
struct Place<PowerPrefs> {
    static constexpr std::string_view name = "power";
    static constexpr PowerPrefs SettingsPrefs::*field = &SettingsPrefs::power;
};
template <>
struct Place<UpdatePrefs> {
    static constexpr std::string_view name = "updates";
    static constexpr UpdatePrefs SettingsPrefs::*field = &SettingsPrefs::updates;
};
template <>
struct Place<AppearancePrefs> {
    static constexpr std::string_view name = "appearance";
    static constexpr AppearancePrefs SettingsPrefs::*field = &SettingsPrefs::appearance;
};
template <>
struct Place<NotificationPrefs> {
    static constexpr std::string_view name = "notifications";
    static constexpr NotificationPrefs SettingsPrefs::*field = &SettingsPrefs::notifications;
};
template <>
struct Place<AccessibilityPrefs> {
    static constexpr std::string_view name = "accessibility";
    static constexpr AccessibilityPrefs SettingsPrefs::*field = &SettingsPrefs::accessibility;
};
template <>
struct Place<Locale> {
    static constexpr std::string_view name = "locale";
    static constexpr Locale SettingsPrefs::*field = &SettingsPrefs::locale;
};

// The one check every writer of a section passes: the section, when it is
// stored, reads whole. A field that does not read would be taken for its
// default, so a change decided against it could answer "already" or write
// over a value nobody read.
vesk::Status section_reads(const Value& document, std::string_view section)
{
    for (const auto& problem : problems_of(document))
        if (problem.section == section)
            return std::unexpected(detail::unreadable_value(section, problem.error));
    return {};
}

} // namespace

template <typename Section>
bool same_section(const SettingsPrefs& a, const SettingsPrefs& b, std::string_view name)
{
    return name != Place<Section>::name || a.*Place<Section>::field == b.*Place<Section>::field;
}

bool same_sections(const SettingsPrefs& a, const SettingsPrefs& b, std::span<const std::string_view> names)
{
    return std::ranges::all_of(names, [&](std::string_view name) {
        return same_section<AudioPrefs>(a, b, name) && same_section<DisplayPrefs>(a, b, name) &&
               same_section<InputPrefs>(a, b, name) && same_section<PowerPrefs>(a, b, name) &&
               same_section<UpdatePrefs>(a, b, name) && same_section<AppearancePrefs>(a, b, name) &&
               same_section<NotificationPrefs>(a, b, name) && same_section<AccessibilityPrefs>(a, b, name) &&
               same_section<Locale>(a, b, name);
    });
}

template <typename Section>
vesk::Result<Written<Section>> write_members(const std::filesystem::path& path, const DecideMembers<Section>& decide)
{
    Written<Section> written;
    auto wrote = write_document(path, [&](std::string_view existing) -> vesk::Result<std::optional<std::string>> {
        // A document or section that does not read refuses every change,
        // one equal to the default included: nothing was read to compare
        // it with.
        Value document = VESK_TRY(existing_object(existing));
        VESK_TRY_VOID(section_reads(document, Place<Section>::name));
        SettingsPrefs record = from_value(document);
        Section& stored = record.*Place<Section>::field;
        const MemberChanges<Section> changes = VESK_TRY(decide(std::as_const(stored)));
        Section wanted = stored;
        changes.put_into(wanted);
        if constexpr (std::is_same_v<Section, InputPrefs>)
            wanted.normalise_sources();
        if (wanted == stored) {
            written.stored = std::move(stored);
            return std::optional<std::string>();
        }
        // Only this section is written: a section nobody changed, stored or
        // not, is left as it is rather than laid down with its defaults.
        document.set("version", Value(1));
        const detail::SectionReader reader = [] {
            if constexpr (std::is_same_v<Section, InputPrefs>)
                return input_reader();
            else
                return reader_of<Section>();
        }();
        const bool merged = VESK_TRY(
            detail::merge_section(document, Place<Section>::name, wanted.serialize(), stored.serialize(), reader));
        written.stored = std::move(wanted);
        if (!merged)
            return std::optional<std::string>();
        const std::string_view changed[] = {"version", Place<Section>::name};
        return std::optional<std::string>(detail::write_changed_members(document, existing, changed));
    });
    if (!wrote)
        return std::unexpected(std::move(wrote.error()));
    written.changed = *wrote;
    return written;
}

#define VESK_PREFS_WRITE_MEMBERS(Section)                                                                             \
    template vesk::Result<Written<Section>> write_members<Section>(const std::filesystem::path&,                     \
                                                                   const DecideMembers<Section>&);
VESK_PREFS_WRITE_MEMBERS(AudioPrefs)
VESK_PREFS_WRITE_MEMBERS(DisplayPrefs)
VESK_PREFS_WRITE_MEMBERS(InputPrefs)
VESK_PREFS_WRITE_MEMBERS(PowerPrefs)
VESK_PREFS_WRITE_MEMBERS(UpdatePrefs)
VESK_PREFS_WRITE_MEMBERS(AppearancePrefs)
VESK_PREFS_WRITE_MEMBERS(NotificationPrefs)
VESK_PREFS_WRITE_MEMBERS(AccessibilityPrefs)
VESK_PREFS_WRITE_MEMBERS(Locale)
#undef VESK_PREFS_WRITE_MEMBERS

Locale load_locale_at(const std::filesystem::path& path)
{
    FileText file = read_whole(path);
    if (!file.text)
        return Locale{};
    return parse_locale(*file.text);
}

SettingsPrefs load()
{
    auto path = settings_path();
    if (!path)
        return SettingsPrefs{};
    return load_at(*path);
}

Locale load_locale()
{
    auto path = settings_path();
    if (!path)
        return Locale{};
    return load_locale_at(*path);
}

namespace seed {

// A whole record laid down at once, for tests that seed a document; the
// application's changes take `write_members`, which names what changed.
vesk::Status save_at(const std::filesystem::path& path, const SettingsPrefs& preferences)
{
    VESK_TRY_VOID(write_document(path, [&](std::string_view existing) { return merge_document(preferences, existing); }));
    return {};
}

vesk::Status save(const SettingsPrefs& preferences)
{
    auto path = settings_path();
    if (!path)
        return vesk::fail("no config dir");
    return save_at(*path, preferences);
}

} // namespace seed

} // namespace settings::prefs
