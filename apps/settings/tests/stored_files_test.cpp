// Every file Settings keeps beside other programs, changed on the one path
// each change takes: what another program stored there (its own members,
// entries of a newer desktop) survives a change; while another process
// holds the file's lock the change is refused in words after the bounded
// wait and nothing is written then or later; once free it is made; and a
// file kept as a link stays a link.

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/read_file.hpp"
#include "base/testing/temp_dir.hpp"
#include "catalogue/preference_action.hpp"
#include "panes/shared/preference_changes.hpp"
#include "settings_store/document_lock.hpp"

namespace settings {
namespace {

namespace fs = std::filesystem;
using actions::SettingsAction;
using nlohmann::ordered_json;

// Another process holding the locks of some files, as `flock FILE sleep`
// would, until the holder is dropped; it ends with it.
class LocksHeldElsewhere {
public:
    explicit LocksHeldElsewhere(const std::vector<fs::path>& documents)
    {
        std::vector<std::string> locks;
        for (const auto& document : documents)
            locks.push_back(settings_store::lock_path(document).string());
        int ready[2];
        int release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0)
            return;
        child_ = ::fork();
        if (child_ == 0) {
            // Only calls that are safe in the child of a threaded process.
            ::close(ready[0]);
            ::close(release[1]);
            for (const auto& lock : locks) {
                const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
                if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
                    ::_exit(1);
            }
            const char held = 'h';
            if (::write(ready[1], &held, 1) != 1)
                ::_exit(1);
            char ignored;
            (void)::read(release[0], &ignored, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        char held = 0;
        holding_ = child_ > 0 && ::read(ready[0], &held, 1) == 1 && held == 'h';
        ::close(ready[0]);
    }
    ~LocksHeldElsewhere()
    {
        if (release_ >= 0)
            ::close(release_);
        if (child_ > 0) {
            int status = 0;
            ::waitpid(child_, &status, 0);
        }
    }
    LocksHeldElsewhere(const LocksHeldElsewhere&) = delete;
    LocksHeldElsewhere& operator=(const LocksHeldElsewhere&) = delete;

    bool holding() const { return holding_; }

private:
    pid_t child_ = -1;
    int release_ = -1;
    bool holding_ = false;
};

struct Member {
    const char* pointer; // a JSON pointer into the document
    ordered_json value;
};

struct StoredFile {
    const char* name;
    const char* file;
    // What another program left there: members and entries Settings does
    // not know, around the ones it changes.
    const char* stored;
    SettingsAction change;
    const char* answer;
    // The members that show the change made and what was there kept.
    std::vector<Member> after;
};

// Two applications open mailto: links; the first opens them until one is
// chosen.
const std::vector<desktop_policy::AppCandidate> mail_apps{
    {"org.example.Post", "Post", {*desktop_policy::ResourceKind::scheme("mailto")}},
    {"org.example.Mail", "Mail", {*desktop_policy::ResourceKind::scheme("mailto")}},
};

std::vector<StoredFile> stored_files()
{
    return {
        {"settings.json, appearance",
         "settings.json",
         R"({"zz.other.program":{"kept":[1,2]},"appearance":{"theme":"Light","zz.newer":true}})",
         SettingsAction::set_text("appearance.theme", "Nord"),
         "Theme set to Nord.",
         {{"/appearance/theme", "Nord"}, {"/appearance/zz.newer", true}, {"/zz.other.program/kept/1", 2}}},
        {"settings.json, notifications",
         "settings.json",
         R"({"zz.other.program":{"kept":[1,2]},"notifications":{"zz.newer":"x"}})",
         SettingsAction::set_bool("notifications.do_not_disturb", true),
         "Do Not Disturb turned on.",
         {{"/notifications/do_not_disturb", true}, {"/notifications/zz.newer", "x"}, {"/zz.other.program/kept/1", 2}}},
        {"settings.json, region",
         "settings.json",
         R"({"zz.other.program":{"kept":[1,2]},"locale":{"zz.newer":"x"}})",
         SettingsAction::set_text("region.currency", "EUR"),
         "Currency set to EUR.",
         {{"/locale/zz.newer", "x"}, {"/zz.other.program/kept/1", 2}}},
        {"settings.json, text assistance",
         "settings.json",
         R"({"zz.other.program":{"kept":[1,2]},"text_assistance":{"zz.newer":"x"}})",
         SettingsAction::set_bool("text.check_spelling", false),
         "Check spelling while typing turned off.",
         {{"/text_assistance/check_spelling", false},
          {"/text_assistance/zz.newer", "x"},
          {"/zz.other.program/kept/1", 2}}},
        {"shortcuts.json",
         "shortcuts.json",
         R"({"bindings":{"zz.action-of-a-newer-desktop":"Super+Z"},"zz.other.program":{"kept":[1,2]}})",
         SettingsAction::set_text("shortcuts.search", "Super+K"),
         "Open search shortcut set to Super+K.",
         {{"/bindings/search", "Super+K"},
          {"/bindings/zz.action-of-a-newer-desktop", "Super+Z"},
          {"/zz.other.program/kept/1", 2}}},
        {"desktop-controls.json",
         "desktop-controls.json",
         R"({"zz.other.program":{"kept":[1,2]}})",
         SettingsAction::set_bool("shortcuts.vim_mode", true),
         "Vim navigation (H J K L) turned on.",
         {{"/vim_navigation", true}, {"/zz.other.program/kept/1", 2}}},
        {"default-apps.json",
         "default-apps.json",
         R"({"defaults":{"zz:kind-of-a-newer-desktop":"org.example.New"},"zz.other.program":{"kept":[1,2]}})",
         SettingsAction::set_text("default_apps.scheme.mailto", "org.example.Mail"),
         "Mail opens mailto: links.",
         {{"/defaults/scheme:mailto", "org.example.Mail"},
          {"/defaults/zz:kind-of-a-newer-desktop", "org.example.New"},
          {"/zz.other.program/kept/1", 2}}},
    };
}

class StoredFiles : public ::testing::Test {
protected:
    vesk::testing::TempDir temp;
    fs::path folder = temp.path() / "config";
    fs::path dotfiles = temp.path() / "dotfiles";

    void SetUp() override
    {
        fs::create_directories(folder);
        fs::create_directories(dotfiles);
    }

    preference_changes::Stores stores() const
    {
        preference_changes::Stores stores;
        stores.settings_file = folder / "settings.json";
        stores.default_apps_file = folder / "default-apps.json";
        stores.shortcuts_file = folder / "shortcuts.json";
        stores.desktop_controls_file = folder / "desktop-controls.json";
        stores.candidates = mail_apps;
        return stores;
    }
    static void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }
    static std::string text(const fs::path& path) { return vesk::read_file(path).value_or("<unreadable>"); }
    static void expect_members(const fs::path& path, const std::vector<Member>& members)
    {
        const auto document = ordered_json::parse(text(path), nullptr, false);
        for (const auto& member : members) {
            const ordered_json::json_pointer at(member.pointer);
            ASSERT_TRUE(document.contains(at)) << member.pointer << " in " << document.dump();
            EXPECT_EQ(document.at(at), member.value) << member.pointer;
        }
    }
};

TEST_F(StoredFiles, OneChangeKeepsWhatOthersStoredAndAHeldLockIsRefusedInWords)
{
    const auto files = stored_files();
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        const fs::path path = folder / file.file;
        write(path, file.stored);

        // Held by another process: the change waits its bounded time, then
        // is refused in words; nothing is written.
        {
            LocksHeldElsewhere held({path});
            ASSERT_TRUE(held.holding());
            const auto asked = std::chrono::steady_clock::now();
            const auto answer = preference_changes::store(file.change, stores());
            EXPECT_GE(std::chrono::steady_clock::now() - asked, settings_store::document_lock_wait);
            ASSERT_FALSE(answer) << *answer;
            EXPECT_NE(answer.error().text.find("is being changed by another program; nothing was changed, try again"),
                      std::string::npos)
                << answer.error().text;
            EXPECT_EQ(text(path), file.stored);
        }
        // Refused is never made later: the file is as it was once free.
        EXPECT_EQ(text(path), file.stored);

        auto made = preference_changes::store(file.change, stores());
        ASSERT_TRUE(made) << made.error().text;
        EXPECT_EQ(*made, file.answer);
        expect_members(path, file.after);
        fs::remove(path);
    }
}

// A file kept in a dotfiles folder and linked into place stays linked; the
// file it leads to gets the change, with what others stored kept.
TEST_F(StoredFiles, AFileKeptAsALinkStaysALink)
{
    for (const auto& file : stored_files()) {
        SCOPED_TRACE(file.name);
        const fs::path path = folder / file.file;
        const fs::path target = dotfiles / file.file;
        write(target, file.stored);
        fs::create_symlink(target, path);

        auto made = preference_changes::store(file.change, stores());
        ASSERT_TRUE(made) << made.error().text;
        EXPECT_EQ(*made, file.answer);
        EXPECT_TRUE(fs::is_symlink(path));
        EXPECT_EQ(fs::read_symlink(path), target);
        expect_members(target, file.after);
        fs::remove(path);
        fs::remove(target);
    }
    // A link that leads nowhere is refused in words, and stays as it is.
    fs::create_symlink(dotfiles / "gone" / "settings.json", folder / "settings.json");
    auto refused = preference_changes::store(SettingsAction::set_text("appearance.theme", "Nord"), stores());
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().text.find("which does not exist; the link was left as it is"), std::string::npos)
        << refused.error().text;
    EXPECT_TRUE(fs::is_symlink(folder / "settings.json"));
    EXPECT_FALSE(fs::exists(dotfiles / "gone"));
}

} // namespace
} // namespace settings
