#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "base/interface_thread.hpp"
#include "base/json/value.hpp"
#include "prefs/prefs.hpp"
#include "seed_document.hpp"
#include "settings_store/settings_store.hpp"

using namespace settings::prefs;
using settings::prefs::seed::save_at;
using settings::prefs::seed::save;
namespace fs = std::filesystem;

namespace {

class PreferenceFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() /
               ("vesk-prefs-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        path_ = dir_ / "settings.json";
    }
    void TearDown() override { fs::remove_all(dir_); }

    void write(std::string_view text)
    {
        std::ofstream out(path_, std::ios::binary);
        out << text;
    }
    std::string read() const
    {
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::vector<std::string> top_level_keys() const
    {
        auto v = vesk::json::parse(read());
        std::vector<std::string> keys;
        if (v && v->if_object())
            for (const auto& m : *v->if_object())
                keys.push_back(m.name);
        return keys;
    }

    fs::path dir_;
    fs::path path_;
};

// Points the settings store's configuration root somewhere for one test.
class ConfigRoot {
public:
    explicit ConfigRoot(const char* xdg, const char* home)
    {
        save("XDG_CONFIG_HOME", xdg_);
        save("HOME", home_);
        set("XDG_CONFIG_HOME", xdg);
        set("HOME", home);
    }
    ~ConfigRoot()
    {
        set("XDG_CONFIG_HOME", xdg_ ? xdg_->c_str() : nullptr);
        set("HOME", home_ ? home_->c_str() : nullptr);
    }

private:
    static void save(const char* name, std::optional<std::string>& slot)
    {
        if (const char* v = std::getenv(name))
            slot = v;
    }
    static void set(const char* name, const char* value)
    {
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    std::optional<std::string> xdg_;
    std::optional<std::string> home_;
};

} // namespace

TEST(PreferenceDocument, MigratesNaturalScrolling)
{
    struct Case {
        const char* text;
        bool touchpad;
        bool mouse;
    };
    const Case cases[] = {
        {R"({"input": {"natural_scroll": true}})", true, true},
        {R"({"input": {}})", true, false},
        {R"({"input": {"natural_scroll": false, "mouse_natural_scroll": true}})", false, true},
    };
    for (const auto& c : cases) {
        const SettingsPrefs p = from_document(c.text);
        EXPECT_EQ(p.input.touchpad_natural_scroll, c.touchpad) << c.text;
        EXPECT_EQ(p.input.mouse_natural_scroll, c.mouse) << c.text;
    }
}

TEST(PreferenceDocument, RebuildsOrTakesOverTheLayoutList)
{
    const SettingsPrefs rebuilt = from_document(R"({"input": {"keyboard_layout": "de"}})");
    EXPECT_EQ(rebuilt.input.keyboard_layout, "de");
    EXPECT_EQ(rebuilt.input.keyboard_layouts, std::vector<std::string>{"de"});

    // Older documents named the list "layouts": it must survive the reading,
    // or the next save would drop it.
    const SettingsPrefs older = from_document(R"({"input": {"keyboard_layout": "fr", "layouts": ["us", "fr"]}})");
    EXPECT_EQ(older.input.keyboard_layout, "fr");
    EXPECT_EQ(older.input.keyboard_layouts, (std::vector<std::string>{"us", "fr"}));
}

TEST(PreferenceDocument, ABadSectionFallsBackAlone)
{
    const SettingsPrefs p = from_document(
        R"({"power": 5, "display": {"auto_brightness": true, "night_light": true, "scale": 2.0}})");
    EXPECT_EQ(p.power, PowerPrefs{});
    EXPECT_TRUE(p.display.night_light);
    EXPECT_DOUBLE_EQ(p.display.scale, 2.0);
    EXPECT_EQ(from_document("not json"), SettingsPrefs{});
}

TEST_F(PreferenceFile, FreshDocumentHasTheSectionsInOrder)
{
    ASSERT_TRUE(save_at(path_, SettingsPrefs{}).has_value());
    EXPECT_EQ(top_level_keys(), (std::vector<std::string>{"version", "audio", "display", "input", "power", "updates",
                                                          "appearance", "notifications", "accessibility"}));
    EXPECT_EQ(read().substr(0, 17), "{\n  \"version\": 1,");
    EXPECT_EQ(load_at(path_), SettingsPrefs{});
}

TEST_F(PreferenceFile, KeepsMembersItDoesNotOwnWhereTheyWere)
{
    write(R"({"continuity": {"x": 1}, "appearance": {"wallpaper": "sea.png", "theme": "Light"},
              "power": {"auto_suspend": false, "blank_minutes": 3, "extra": true}, "text_assistance": [1, 2]})");
    SettingsPrefs p = load_at(path_);
    EXPECT_FALSE(p.power.auto_suspend);
    p.appearance.theme = "Nord";
    ASSERT_TRUE(save_at(path_, p).has_value());

    EXPECT_EQ(top_level_keys(),
              (std::vector<std::string>{"continuity", "appearance", "power", "text_assistance", "version", "audio",
                                        "display", "input", "updates", "notifications", "accessibility"}));
    auto doc = vesk::json::parse(read());
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ(*doc->find("continuity"), *vesk::json::parse(R"({"x": 1})"));
    EXPECT_EQ(*doc->find("text_assistance"), *vesk::json::parse("[1, 2]"));
    // Inside the sections too, foreign members stay where they were.
    EXPECT_EQ(*doc->find("appearance")->find("wallpaper"), vesk::json::Value("sea.png"));
    EXPECT_EQ(*doc->find("appearance")->find("theme"), vesk::json::Value("Nord"));
    EXPECT_EQ(*doc->find("power")->find("extra"), vesk::json::Value(true));
}

TEST_F(PreferenceFile, NeverWritesOverAnAppearanceThatIsNotAnObject)
{
    write(R"({"appearance": "Dark"})");
    ASSERT_TRUE(save_at(path_, SettingsPrefs{}).has_value());
    auto kept = vesk::json::parse(read());
    ASSERT_TRUE(kept && kept->find("appearance"));
    EXPECT_EQ(*kept->find("appearance"), vesk::json::Value("Dark"));

    const std::string before = read();
    SettingsPrefs changed = load_at(path_);
    changed.appearance.theme = "Nord";
    auto saved = save_at(path_, changed);
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().text, "settings.json holds “appearance” as a value Settings cannot read (it is not an "
                                  "object); it was left as it is and nothing was changed");
    EXPECT_EQ(read(), before);
}

// One section that does not read must not be reset by a change to another:
// the stored text stays byte for byte, and the warning names the field.
TEST_F(PreferenceFile, ASectionThatDoesNotReadKeepsItsStoredTextThroughOtherChanges)
{
    write(R"({"power": {"suspend_minutes": "fifteen", "blank_minutes": 42, "lock_minutes": 3}, "input": {"tap_to_click": false}})");
    auto problems = unreadable_sections(read());
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].section, "power");
    EXPECT_NE(problems[0].error.find("field `suspend_minutes`"), std::string::npos) << problems[0].error;

    // The fields that did read are loaded; only the wrong one is a default.
    SettingsPrefs p = load_at(path_);
    EXPECT_EQ(p.power.blank_minutes, 42u);
    EXPECT_EQ(p.power.lock_minutes, 3u);
    EXPECT_EQ(p.power.suspend_minutes, PowerPrefs{}.suspend_minutes);
    p.input.tap_to_click = true;
    ASSERT_TRUE(save_at(path_, p).has_value());

    auto doc = vesk::json::parse(read());
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ(*doc->find("power"),
              *vesk::json::parse(R"({"suspend_minutes": "fifteen", "blank_minutes": 42, "lock_minutes": 3})"));
    EXPECT_EQ(*doc->find("input")->find("tap_to_click"), vesk::json::Value(true));

    // A change in that very section replaces the field changed and keeps
    // every other, the one that did not read among them.
    p = load_at(path_);
    p.power.blank_minutes = 1;
    ASSERT_TRUE(save_at(path_, p).has_value());
    auto after = load_at(path_);
    EXPECT_EQ(after.power.blank_minutes, 1u);
    EXPECT_EQ(after.power.lock_minutes, 3u);
    doc = vesk::json::parse(read());
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ(*doc->find("power")->find("suspend_minutes"), vesk::json::Value("fifteen"));
    ASSERT_EQ(unreadable_sections(read()).size(), 1u);

    // A change of the wrong field itself would lose what is stored there:
    // it is refused, naming the file and the field, and nothing is written.
    const std::string before = read();
    p = load_at(path_);
    p.power.suspend_minutes = 20;
    p.power.lock_minutes = 9;
    auto refused = save_at(path_, p);
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(refused.error().text.find("settings.json holds “power.suspend_minutes” as a value Settings cannot read"),
              std::string::npos)
        << refused.error().text;
    EXPECT_EQ(read(), before);
}

TEST_F(PreferenceFile, WrongTypedTopLevelMembersAreKeptToo)
{
    write(R"({"power": 42, "display": [1], "audio": "loud"})");
    ASSERT_TRUE(save_at(path_, load_at(path_)).has_value());
    auto doc = vesk::json::parse(read());
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ(*doc->find("power"), vesk::json::Value(42));
    EXPECT_EQ(*doc->find("audio"), vesk::json::Value("loud"));
    EXPECT_EQ(*doc->find("display"), *vesk::json::parse("[1]"));
}

// An empty or blank file holds no setting: it reads as defaults without a
// complaint, and the next save writes the whole document in its place.
TEST_F(PreferenceFile, ABlankFileIsAnEmptyDocument)
{
    for (std::string_view blank : {std::string_view(""), std::string_view(" \n\t")}) {
        write(blank);
        EXPECT_EQ(load_at(path_), SettingsPrefs{});
        ASSERT_TRUE(save_at(path_, SettingsPrefs{}).has_value());
        EXPECT_EQ(read().substr(0, 17), "{\n  \"version\": 1,");
    }
}

TEST_F(PreferenceFile, AFileTooLargeOrTooDeepIsNeitherReadNorOverwritten)
{
    const std::string deep = "{\"x\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
    const std::string huge = "{\"x\": \"" + std::string(5u << 20, 'a') + "\"}";
    for (const std::string& damaged : {deep, huge}) {
        write(damaged);
        EXPECT_EQ(load_at(path_), SettingsPrefs{});
        auto saved = save_at(path_, SettingsPrefs{});
        ASSERT_FALSE(saved.has_value());
        EXPECT_NE(saved.error().text.find("left as it is"), std::string::npos) << saved.error().text.substr(0, 200);
        EXPECT_EQ(read().size(), damaged.size());
    }
}

TEST_F(PreferenceFile, TheCacheReadsAgainOnlyAfterTheFileChanged)
{
    SettingsPrefs p;
    p.power.blank_minutes = 3;
    ASSERT_TRUE(save_at(path_, p).has_value());
    CachedPrefs cache(path_);
    EXPECT_EQ(cache.get().power.blank_minutes, 3u);

    // Same size, written in place: the stamp still moves (time or inode).
    p.power.blank_minutes = 4;
    ASSERT_TRUE(save_at(path_, p).has_value());
    EXPECT_EQ(cache.get().power.blank_minutes, 4u);

    const SettingsPrefs* first = &cache.get();
    EXPECT_EQ(first, &cache.get());
    std::filesystem::remove(path_);
    EXPECT_EQ(cache.get(), SettingsPrefs{});
}

// Read beside the caller, the first reading and a changed file are
// answered as before (the defaults before the first) until the reading is
// in, which then wakes the caller; nothing is read on its thread, which is
// marked as the interface thread here.
TEST_F(PreferenceFile, TheCacheReadsBesideTheCaller)
{
    SettingsPrefs p;
    p.power.blank_minutes = 3;
    ASSERT_TRUE(save_at(path_, p).has_value());
    CachedPrefs cache(path_);
    std::mutex woken_mutex;
    std::condition_variable woken_changed;
    int woken = 0;
    cache.set_wake([&] {
        std::lock_guard guard(woken_mutex);
        ++woken;
        woken_changed.notify_all();
    });
    auto wait_for_wake = [&](int count) {
        std::unique_lock guard(woken_mutex);
        return woken_changed.wait_for(guard, std::chrono::seconds(30), [&] { return woken == count; });
    };
    // What the window's interface thread calls.
    auto get_beside = [&]() -> const SettingsPrefs& {
        vesk::InterfaceThreadMark interface_thread;
        return cache.get_beside();
    };
    EXPECT_EQ(get_beside(), SettingsPrefs{});
    EXPECT_FALSE(cache.loaded());
    ASSERT_TRUE(wait_for_wake(1));
    EXPECT_EQ(get_beside().power.blank_minutes, 3u);
    EXPECT_TRUE(cache.loaded());
    EXPECT_FALSE(cache.reading());
    EXPECT_EQ(cache.readings(), 1u);

    p.power.blank_minutes = 4;
    ASSERT_TRUE(save_at(path_, p).has_value());
    EXPECT_EQ(get_beside().power.blank_minutes, 3u);
    ASSERT_TRUE(wait_for_wake(2));
    EXPECT_TRUE(cache.reading());
    EXPECT_EQ(get_beside().power.blank_minutes, 4u);
    EXPECT_EQ(cache.current().power.blank_minutes, 4u);
    EXPECT_FALSE(cache.reading());
    EXPECT_EQ(cache.readings(), 2u);
}

// The window's pages take its last reading; a reading of the file on the
// interface thread, by any of settings.json's readers, ends a debug or test
// process naming it.
TEST_F(PreferenceFile, PagesTakeTheWindowsReadingAndAReadingOnTheInterfaceThreadEndsTheProcess)
{
    SettingsPrefs p;
    p.locale.first_day_of_week = FirstDayOfWeek::Sunday;
    ASSERT_TRUE(save_at(path_, p).has_value());
    write(read().substr(0, read().rfind('}')) + R"(,"text_assistance":{"auto_correct":false}})");
    CachedPrefs cache(path_);
    (void)cache.get();
    {
        vesk::InterfaceThreadMark interface_thread;
        const ShownReading shown(&cache);
        EXPECT_EQ(in_force(), cache.current());
        EXPECT_EQ(locale_in_force().first_day_of_week, FirstDayOfWeek::Sunday);
        EXPECT_EQ(member_in_force("text_assistance"), R"({"auto_correct":false})");
    }
    {
        vesk::InterfaceThreadMark interface_thread;
        const ShownReading shown(nullptr);
        EXPECT_EQ(in_force(), SettingsPrefs{});
    }
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_DEATH(
        {
            vesk::InterfaceThreadMark interface_thread;
            (void)load_at(path_);
        },
        "prefs::read .*settings.json would block the interface thread");
    // The cache reads a changed file again.
    write(read() + "\n");
    EXPECT_DEATH(
        {
            vesk::InterfaceThreadMark interface_thread;
            (void)cache.get();
        },
        "prefs::read .*settings.json would block the interface thread");
    EXPECT_DEATH(
        {
            vesk::InterfaceThreadMark interface_thread;
            (void)settings_store::load_at(path_);
        },
        "settings_store::load_at .*settings.json would block the interface thread");
}

TEST_F(PreferenceFile, LocaleSaveTouchesOnlyVersionAndLocale)
{
    write(R"({"power": {"odd": true}, "version": 7})");
    ASSERT_TRUE(write_members(path_, MemberChanges<Locale>{}.set(&Locale::time_format, HourCycle::H12)).has_value());
    auto doc = vesk::json::parse(read());
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ(*doc->find("power"), *vesk::json::parse(R"({"odd": true})"));
    EXPECT_EQ(*doc->find("version"), vesk::json::Value(1));
    EXPECT_EQ(load_locale_at(path_).time_format, HourCycle::H12);
}

// A change writes its own section and no other: a section nobody changed is
// not laid down with its defaults, which would pin them for every other
// program that reads the document.
TEST_F(PreferenceFile, AChangeWritesItsOwnSectionAlone)
{
    write(R"({"version":1,"zz_other":{"kept":true}})");
    const auto sections = [&] {
        std::vector<std::string> names;
        auto doc = vesk::json::parse(read());
        if (doc && doc->if_object())
            for (const auto& member : *doc->if_object())
                names.push_back(member.name);
        return names;
    };
    ASSERT_TRUE(write_members(path_, MemberChanges<PowerPrefs>{}.set(&PowerPrefs::lock_minutes, 1u)).has_value());
    EXPECT_EQ(sections(), (std::vector<std::string>{"version", "zz_other", "power"}));
    ASSERT_TRUE(
        write_members(path_, MemberChanges<AppearancePrefs>{}.set(&AppearancePrefs::high_contrast, true)).has_value());
    EXPECT_EQ(sections(), (std::vector<std::string>{"version", "zz_other", "power", "appearance"}));
    EXPECT_EQ(load_at(path_).power.lock_minutes, 1u);
    EXPECT_TRUE(load_at(path_).appearance.high_contrast);
}

TEST_F(PreferenceFile, AnUnreadableFileGivesDefaultsAndIsNotOverwritten)
{
    for (std::string_view broken : {std::string_view(R"({"power": {"auto_suspend": fal)"), std::string_view("[1, 2]"),
                                    std::string_view("\xff\xfe garbage")}) {
        write(broken);
        EXPECT_EQ(load_at(path_), SettingsPrefs{});
        auto saved = save_at(path_, SettingsPrefs{});
        ASSERT_FALSE(saved.has_value());
        EXPECT_NE(saved.error().text.find("left as it is"), std::string::npos) << saved.error().text;
        EXPECT_EQ(read(), broken);
        // Even a change that asks for nothing is refused: nothing was read
        // to decide it on.
        EXPECT_FALSE(write_members(path_, MemberChanges<Locale>{}).has_value());
        EXPECT_EQ(read(), broken);
    }
}

TEST_F(PreferenceFile, WritesAtomicallyAndKeepsTheFileMode)
{
    write("{}");
    ASSERT_EQ(::chmod(path_.c_str(), 0600), 0);
    ASSERT_TRUE(save_at(path_, SettingsPrefs{}).has_value());
    struct stat st {};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Nothing but the document and its lock file is left in the folder.
    std::vector<fs::path> entries(fs::directory_iterator(dir_), fs::directory_iterator{});
    std::ranges::sort(entries);
    EXPECT_EQ(entries, (std::vector<fs::path>{path_, dir_ / "settings.json.lock"}));
}

TEST_F(PreferenceFile, CreatesMissingFolders)
{
    const fs::path nested = dir_ / "a" / "b" / "settings.json";
    ASSERT_TRUE(save_at(nested, SettingsPrefs{}).has_value());
    EXPECT_TRUE(fs::exists(nested));
}

TEST_F(PreferenceFile, FollowsTheConfigurationRoot)
{
    {
        ConfigRoot root(nullptr, nullptr);
        EXPECT_EQ(settings_path(), std::nullopt);
        EXPECT_EQ(load(), SettingsPrefs{});
        auto saved = save(SettingsPrefs{});
        ASSERT_FALSE(saved.has_value());
        EXPECT_EQ(saved.error().text, "no config dir");
    }
    {
        ConfigRoot root(dir_.c_str(), nullptr);
        SettingsPrefs p;
        p.display.scale = 1.5;
        auto saved = save(p);
        ASSERT_TRUE(saved.has_value());
        EXPECT_TRUE(fs::exists(dir_ / "vesk" / "settings.json"));
        EXPECT_DOUBLE_EQ(load().display.scale, 1.5);
    }
}

namespace {

// The other writer: keeps its own member "zz_other" of the document up to
// date every 5 ms through the settings store, and checks before each write
// that the member still holds the value it wrote last. Runs until `stop`
// is closed; exits 0, or 1 the first time its member went back.
[[noreturn]] void keep_own_member(const fs::path& path, int stop)
{
    std::uint64_t last = 0;
    for (std::uint64_t next = 1;; ++next) {
        char byte;
        if (::read(stop, &byte, 1) == 0)
            ::_exit(0);
        auto document = settings_store::load_at(path);
        if (last != 0) {
            if (!document || !document->contains("zz_other") || (*document)["zz_other"] != last)
                ::_exit(1);
        }
        // A busy machine may keep the lock from it past its bound: that
        // write is refused in words and made by a later turn.
        if (auto written = settings_store::update_section_at(path, "zz_other", next); !written) {
            if (written.error().text.find("is being changed by another program") == std::string::npos)
                ::_exit(2);
            continue;
        }
        last = next;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace

// Two processes write the document at once, each its own member: neither
// ever finds its member gone back to an older value.
TEST_F(PreferenceFile, TwoWritersNeverUndoEachOther)
{
    ASSERT_TRUE(save_at(path_, SettingsPrefs{}).has_value());
    int stop[2];
    ASSERT_EQ(::pipe(stop), 0);
    ASSERT_EQ(::fcntl(stop[0], F_SETFL, O_NONBLOCK), 0);
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        ::close(stop[1]);
        keep_own_member(path_, stop[0]);
    }
    ::close(stop[0]);
    bool on = false;
    for (int change = 0; change < 200; ++change) {
        on = !on;
        auto written = write_members(path_, MemberChanges<AppearancePrefs>{}.set(&AppearancePrefs::high_contrast, on));
        ASSERT_TRUE(written.has_value()) << written.error().text;
        ASSERT_EQ(load_at(path_).appearance.high_contrast, on) << "change " << change;
    }
    ::close(stop[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the other writer's member went back; 2: its write failed";
    auto document = vesk::json::parse(read());
    ASSERT_TRUE(document.has_value());
    EXPECT_NE(document->find("zz_other"), nullptr);
}
