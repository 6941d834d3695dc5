// Every file Settings keeps beside other programs, changed on the one path
// each change takes: what another program stored there (its own members,
// entries of a newer desktop) survives a change; while another process
// holds the file's lock the change is refused in words after the bounded
// wait and nothing is written then or later; once free it is made; a file
// kept as a link stays a link; and a file cut short refuses the change and
// is left as it was.

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/read_file.hpp"
#include "base/testing/temp_dir.hpp"
#include "catalogue/preference_action.hpp"
#include "executor/provider_changes.hpp"
#include "mesh/mesh_files.hpp"
#include "panes/shared/preference_changes.hpp"
#include "settings_store/document_lock.hpp"
#include "settings_store/hardware/display_transaction.hpp"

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

// Where the files of one run live.
struct Places {
    fs::path folder;      // the configuration (and identity) folder
    fs::path system_root; // a root the files must not be led out of
};

// One change of a stored file, made on its store's one path; answers the
// sentence the caller hears (empty where that path answers none).
using Change = std::function<vesk::Result<std::string>(const Places&)>;

struct StoredFile {
    const char* name;
    const char* file;
    // What another program left there: members and entries Settings does
    // not know, around the ones it changes.
    const char* stored;
    Change change;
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

Change preference(SettingsAction action)
{
    return [action = std::move(action)](const Places& places) {
        preference_changes::Stores stores;
        stores.settings_file = places.folder / "settings.json";
        stores.default_apps_file = places.folder / "default-apps.json";
        stores.shortcuts_file = places.folder / "shortcuts.json";
        stores.desktop_controls_file = places.folder / "desktop-controls.json";
        stores.candidates = mail_apps;
        return preference_changes::store(action, stores);
    };
}

Change provider(actions::AgentProviderOperation operation)
{
    return [operation = std::move(operation)](const Places& places) {
        return executor::change_providers(operation, places.folder / "agent-providers.json", places.folder / "vault");
    };
}

Change peer_seen(std::string node, std::uint64_t when)
{
    return [node = std::move(node), when](const Places& places) -> vesk::Result<std::string> {
        VESK_TRY_VOID(::device_mesh::record_home_peer_seen(places.folder, node, when, places.system_root));
        return std::string();
    };
}

// Scale 2 for the built-in output, staged on a layout in which the second
// output stood at the origin; another program has moved it since.
Change display_scale_applied()
{
    return [](const Places& places) -> vesk::Result<std::string> {
        using namespace settings_store::hardware;
        DisplayConfig staged_from;
        staged_from.outputs["eDP-1"].scale = 1.0;
        staged_from.outputs["HDMI-A-1"].x = 0;
        DisplayConfig staged = staged_from;
        staged.outputs["eDP-1"].scale = 2.0;
        TransactionStore store({.dir = places.folder, .hardware = [] { return std::optional<DisplayHardwareSnapshot>(); }});
        auto requested = store.request(staged, staged_from);
        if (!requested)
            return std::unexpected(std::move(requested.error()));
        return std::string();
    };
}

const char* const provider_list = R"({"zz.other.program":{"kept":[1,2]},"version":1,"default_provider":null,
    "profiles":[{"id":"team","label":"Team","endpoint":"https://models.example.org/v1","protocol":"openai-compatible",
    "zz.newer":"x","models":[{"id":"m","display_name":"M","zz.newer":"y"}]}]})";

std::vector<StoredFile> stored_files()
{
    using Provider = actions::AgentProviderOperation;
    return {
        {"settings.json, appearance",
         "settings.json",
         R"({"zz.other.program":{"kept":[1,2]},"appearance":{"theme":"Light","zz.newer":true}})",
         preference(SettingsAction::set_text("appearance.theme", "Nord")),
         "Theme set to Nord.",
         {{"/appearance/theme", "Nord"}, {"/appearance/zz.newer", true}, {"/zz.other.program/kept/1", 2}}},
        {"settings.json, notifications",
         "settings.json",
         R"({"zz.other.program":{"kept":[1,2]},"notifications":{"zz.newer":"x"}})",
         preference(SettingsAction::set_bool("notifications.do_not_disturb", true)),
         "Do Not Disturb turned on.",
         {{"/notifications/do_not_disturb", true}, {"/notifications/zz.newer", "x"}, {"/zz.other.program/kept/1", 2}}},
        {"settings.json, region",
         "settings.json",
         R"({"zz.other.program":{"kept":[1,2]},"locale":{"zz.newer":"x"}})",
         preference(SettingsAction::set_text("region.currency", "EUR")),
         "Currency set to EUR.",
         {{"/locale/zz.newer", "x"}, {"/zz.other.program/kept/1", 2}}},
        {"settings.json, text assistance",
         "settings.json",
         R"({"zz.other.program":{"kept":[1,2]},"text_assistance":{"zz.newer":"x"}})",
         preference(SettingsAction::set_bool("text.check_spelling", false)),
         "Check spelling while typing turned off.",
         {{"/text_assistance/check_spelling", false},
          {"/text_assistance/zz.newer", "x"},
          {"/zz.other.program/kept/1", 2}}},
        {"shortcuts.json",
         "shortcuts.json",
         R"({"bindings":{"zz.action-of-a-newer-desktop":"Super+Z"},"zz.other.program":{"kept":[1,2]}})",
         preference(SettingsAction::set_text("shortcuts.search", "Super+K")),
         "Open search shortcut set to Super+K.",
         {{"/bindings/search", "Super+K"},
          {"/bindings/zz.action-of-a-newer-desktop", "Super+Z"},
          {"/zz.other.program/kept/1", 2}}},
        {"desktop-controls.json",
         "desktop-controls.json",
         R"({"zz.other.program":{"kept":[1,2]}})",
         preference(SettingsAction::set_bool("shortcuts.vim_mode", true)),
         "Vim navigation (H J K L) turned on.",
         {{"/vim_navigation", true}, {"/zz.other.program/kept/1", 2}}},
        {"default-apps.json",
         "default-apps.json",
         R"({"defaults":{"zz:kind-of-a-newer-desktop":"org.example.New"},"zz.other.program":{"kept":[1,2]}})",
         preference(SettingsAction::set_text("default_apps.scheme.mailto", "org.example.Mail")),
         "Mail opens mailto: links.",
         {{"/defaults/scheme:mailto", "org.example.Mail"},
          {"/defaults/zz:kind-of-a-newer-desktop", "org.example.New"},
          {"/zz.other.program/kept/1", 2}}},
        {"agent-providers.json, a provider added",
         "agent-providers.json",
         provider_list,
         provider(Provider::Add{"openai-compatible"}),
         "Added an OpenAI-compatible provider.",
         {{"/profiles/1/protocol", "openai-compatible"},
          {"/profiles/0/zz.newer", "x"},
          {"/profiles/0/models/0/zz.newer", "y"},
          {"/zz.other.program/kept/1", 2}}},
        {"agent-providers.json, a provider's details",
         "agent-providers.json",
         provider_list,
         provider(Provider::SetDetails{"team", "Team models", "https://models.example.org/v2", "m"}),
         "Saved the details of Team models.",
         {{"/profiles/0/endpoint", "https://models.example.org/v2"},
          {"/profiles/0/default_model", "m"},
          {"/profiles/0/zz.newer", "x"},
          {"/profiles/0/models/0/zz.newer", "y"},
          {"/zz.other.program/kept/1", 2}}},
        {"home-peer-health.json",
         "home-peer-health.json",
         R"({"zz.node-of-another-program":5,"node-a":1})",
         peer_seen("node-a", 7),
         "",
         {{"/node-a", 7}, {"/zz.node-of-another-program", 5}}},
        {"display-config.json",
         "display-config.json",
         R"({"zz.other.program":{"kept":[1,2]},"outputs":{"eDP-1":{"scale":1.0,"zz.newer":"x"},"HDMI-A-1":{"x":1920}}})",
         display_scale_applied(),
         "",
         {{"/outputs/eDP-1/scale", 2.0},
          {"/outputs/eDP-1/zz.newer", "x"},
          {"/outputs/HDMI-A-1/x", 1920},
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

    Places places() const { return {folder, temp.path()}; }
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
            const auto answer = file.change(places());
            EXPECT_GE(std::chrono::steady_clock::now() - asked, settings_store::document_lock_wait);
            ASSERT_FALSE(answer) << *answer;
            EXPECT_NE(answer.error().text.find("is being changed by another program; nothing was changed, try again"),
                      std::string::npos)
                << answer.error().text;
            EXPECT_EQ(text(path), file.stored);
        }
        // Refused is never made later: the file is as it was once free.
        EXPECT_EQ(text(path), file.stored);

        auto made = file.change(places());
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

        auto made = file.change(places());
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
    auto refused = preference(SettingsAction::set_text("appearance.theme", "Nord"))(places());
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().text.find("which does not exist; the link was left as it is"), std::string::npos)
        << refused.error().text;
    EXPECT_TRUE(fs::is_symlink(folder / "settings.json"));
    EXPECT_FALSE(fs::exists(dotfiles / "gone"));
}

// A file cut short (a writer that died mid-write, a full disk) does not
// read: the change is refused in words, and the file is left as it was, not
// replaced by one holding only this change.
TEST_F(StoredFiles, AFileCutShortRefusesTheChangeAndIsLeftAsItWas)
{
    for (const auto& file : stored_files()) {
        SCOPED_TRACE(file.name);
        const fs::path path = folder / file.file;
        const std::string stored = file.stored;
        const std::string cut = stored.substr(0, stored.size() / 2);
        write(path, cut);

        auto refused = file.change(places());
        ASSERT_FALSE(refused) << *refused;
        EXPECT_NE(refused.error().text.find(file.file), std::string::npos) << refused.error().text;
        EXPECT_NE(refused.error().text.find("it was left as it is"), std::string::npos) << refused.error().text;
        EXPECT_EQ(text(path), cut);
        fs::remove(path);
    }
}

} // namespace
} // namespace settings
