// The Storage pane on the whole road, through the real application object:
// operations started through the action host are taken by the pane, carried
// out over the sync-storage socket or the desktop's tools, and polled to
// their outcome; the pane's buttons do the same by mouse and keyboard, and
// frames keep coming while a request runs.

#include <regex>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "base/testing/scoped_env.hpp"
#include "runtime/unix_stream.hpp"
#include "sim/machine.hpp"
#include "panes/storage/storage_keys.hpp"
#include "panes/storage/storage_pane.hpp"
#include "storage_fixture.hpp"
#include "test_support.hpp"
#include "vesk_ui/widgets/button.hpp"
#include "vesk_ui/widgets/progress_bar.hpp"

namespace {

using namespace storage_fixture;
using settings::panes::StoragePane;
using vesk_ui::PollOutcome;
using vesk_ui::StartOutcome;
namespace keys = settings::panes::storage::keys;

constexpr std::uint8_t effect = 1;

bool completed(const PollOutcome& outcome) { return std::holds_alternative<PollOutcome::Completed>(outcome.value); }

std::string message_of(const PollOutcome& outcome)
{
    if (const auto* done = std::get_if<PollOutcome::Completed>(&outcome.value))
        return done->message;
    if (const auto* failed = std::get_if<PollOutcome::Failed>(&outcome.value))
        return failed->message;
    return {};
}

class StorageEndToEnd : public ::testing::Test {
public:
    StorageEndToEnd()
    {
        // The pane finds the service under the system root, as on a machine.
        backend = std::make_shared<GatedBackend>(machine);
        auto socket = runtime_fs::storage::socket_path();
        fs::create_directories(socket.parent_path());
        auto started = sync_fs::StorageService::start(socket, backend);
        EXPECT_TRUE(started) << started.error().text;
        if (started)
            service = std::move(*started);
        // Something to clean in the user's cache.
        write_bytes(home.path() / "cache" / "thumbnails" / "1.png", 1300);
        write_bytes(home.path() / "outside" / "keep.txt", 9);
        fs::create_symlink(home.path() / "outside", home.path() / "cache" / "link-out");

        harness = std::make_unique<vesk_ui::testing::Harness>(
            [this]() -> vesk_ui::WidgetBox {
                auto made = settings::SettingsApp::create_over(machine);
                app = made.get();
                return made;
            },
            settings::testing::AppHarness::default_options());
        harness->run_until_settled(20);
        app->select_pane(settings::sections::storage);
        settle();
    }
    ~StorageEndToEnd() override { backend->release(); }

    StoragePane* pane()
    {
        auto found = harness->find_by_type("StoragePane");
        return found.empty() ? nullptr : dynamic_cast<StoragePane*>(found.front());
    }

    void settle()
    {
        for (int round = 0; round < 20; ++round) {
            harness->run_until_settled(20);
            StoragePane* shown = pane();
            if (shown == nullptr || !shown->model().busy())
                break;
            ASSERT_TRUE(shown->model().wait_for_workers(worker_limit));
        }
        harness->run_until_settled(20);
    }

    PollOutcome run(std::string_view payload)
    {
        auto start = harness->start_operation(effect, settings::actions::storage_operation_id, payload);
        if (const auto* failed = std::get_if<StartOutcome::Failed>(&start.outcome.value))
            return PollOutcome::failed(start.handle, "refused", failed->text);
        // Until an outcome arrives, not for a number of rounds: some answers
        // come over the storage socket, which a busy machine can delay.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < limit) {
            auto outcome = harness->poll(start.handle);
            if (!outcome.is_none())
                return outcome;
            settle();
            std::this_thread::yield();
        }
        return PollOutcome::none();
    }

    std::vector<std::string> opened_tools()
    {
        std::vector<std::string> opened;
        auto read = machine->read("test.tools", [&](const sim::Json& state) -> vesk::Status {
            for (const auto& tool : state["tools"]["opened"])
                opened.push_back(tool.value("tool", std::string()));
            return {};
        });
        EXPECT_TRUE(read);
        return opened;
    }

    std::size_t local_files()
    {
        std::size_t count = 0;
        auto read = machine->read("test.storage", [&](const sim::Json& state) -> vesk::Status {
            for (const auto& file : state["storage"]["synced_files"])
                count += file.value("local", false) ? 1 : 0;
            return {};
        });
        EXPECT_TRUE(read);
        return count;
    }

    std::string button_label(std::string_view id)
    {
        auto* button = dynamic_cast<vesk_ui::Button*>(harness->find_by_id(id));
        return button != nullptr ? button->label() : std::string();
    }

    settings::testing::IsolatedHome home;
    sim::testing::TempDir root;
    vesk::testing::ScopedEnv system_root{"VESK_SYSTEM_ROOT", root.path().string()};
    std::shared_ptr<sim::Machine> machine = sim::testing::machine_from(sim::Machine::seed_text());
    std::shared_ptr<GatedBackend> backend;
    std::unique_ptr<sync_fs::StorageService> service;
    std::unique_ptr<vesk_ui::testing::Harness> harness;
    settings::SettingsApp* app = nullptr;
};

TEST_F(StorageEndToEnd, EveryOperationEndsWithItsSentence)
{
    struct Case {
        std::string_view payload;
        bool completed;
        std::string_view message;
    };
    const Case cases[] = {
        {R"("OpenDisks")", true, "Opened Disks."},
        {R"("OpenBackups")", true, "Opened Backups."},
        {R"("FreeSyncedFiles")", true, "Synced-file reclamation completed."},
        // A second request finds nothing to do, and says so.
        {R"("FreeSyncedFiles")", true, "Nothing left to free: no synced file is stored on this device."},
        {R"("CleanupCaches")", true, "Application caches cleaned."},
        {R"("CleanupCaches")", true, "Nothing left to clean: the application caches are already clean."},
    };
    for (const auto& c : cases) {
        auto outcome = run(c.payload);
        EXPECT_EQ(completed(outcome), c.completed) << c.payload;
        EXPECT_EQ(message_of(outcome), c.message) << c.payload;
    }
    // The page says it in its message strip, not inside a card.
    constexpr std::string_view clean = "Nothing left to clean: the application caches are already clean.";
    EXPECT_TRUE(settings::testing::strip_shows(*harness, clean));
    EXPECT_FALSE(settings::testing::page_shows(*harness, clean));
    EXPECT_EQ(local_files(), 0u);
    EXPECT_EQ(opened_tools(), (std::vector<std::string>{"disks", "backups"}));
    EXPECT_TRUE(fs::exists(home.path() / "outside" / "keep.txt"));
    EXPECT_FALSE(fs::exists(home.path() / "cache" / "thumbnails"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(home.path() / "cache" / "link-out")));
}

// Whether anything is left to free is said by the job, from what the
// service holds when it runs: the page's list, read before another program
// changed the files, decides nothing.
TEST_F(StorageEndToEnd, TheJobDecidesWhetherAnythingIsLeftToFree)
{
    ASSERT_TRUE(completed(run(R"("FreeSyncedFiles")")));
    ASSERT_EQ(local_files(), 0u);
    // Another program keeps a synced file on this device again; the page's
    // copy still says there is nothing to free.
    auto kept = machine->change("test.storage", [](sim::Json& state) -> vesk::Status {
        state["storage"]["synced_files"][0]["local"] = true;
        return {};
    });
    ASSERT_TRUE(kept);

    auto freed = run(R"("FreeSyncedFiles")");
    EXPECT_TRUE(completed(freed));
    EXPECT_EQ(message_of(freed), "Synced-file reclamation completed.");
    EXPECT_EQ(local_files(), 0u);
}

TEST_F(StorageEndToEnd, ToolThatCannotBeOpenedFailsWithTheToolsSentence)
{
    auto removed = machine->change("test.tools", [](sim::Json& state) -> vesk::Status {
        state["tools"]["installed"] = sim::Json::array({"backups"});
        return {};
    });
    ASSERT_TRUE(removed);
    auto outcome = run(R"("OpenDisks")");
    EXPECT_FALSE(completed(outcome));
    EXPECT_EQ(message_of(outcome), "Disks is not installed");
    EXPECT_TRUE(completed(run(R"("OpenBackups")")));
}

TEST_F(StorageEndToEnd, MalformedRequestsAreRefusedAndChangeNothing)
{
    const std::string_view payloads[] = {R"("Nope")", R"({"FreeSyncedFiles":{}})", "42", "not json"};
    for (auto payload : payloads) {
        auto start = harness->start_operation(effect, settings::actions::storage_operation_id, payload);
        EXPECT_TRUE(std::holds_alternative<StartOutcome::Failed>(start.outcome.value)) << payload;
    }
    settle();
    EXPECT_EQ(local_files(), 4u);
    EXPECT_TRUE(opened_tools().empty());
    EXPECT_TRUE(fs::exists(home.path() / "cache" / "thumbnails" / "1.png"));
}

TEST_F(StorageEndToEnd, FreeButtonShowsTheFreedSpaceAndFramesKeepComingMeanwhile)
{
    EXPECT_EQ(button_label(keys::free_button), "Free 3.1 GB");
    backend->hold();
    ASSERT_TRUE(harness->click_id(keys::free_button));
    harness->frame();
    ASSERT_TRUE(backend->wait_for_evictions(1));
    for (int i = 0; i < 5; ++i) {
        auto report = harness->frame();
        EXPECT_TRUE(report.drawn) << "frame " << i;
        EXPECT_EQ(harness->find_by_id(keys::free_button), nullptr);
        EXPECT_NE(harness->find_by_label("Verifying remote copies and freeing local space\u2026"), nullptr);
    }
    backend->release();
    settle();
    EXPECT_EQ(local_files(), 0u);
    constexpr std::string_view freed = "Freed 3.1 GB from 4 synced files.";
    EXPECT_TRUE(settings::testing::strip_shows(*harness, freed));
    EXPECT_FALSE(settings::testing::page_shows(*harness, freed));
}

TEST_F(StorageEndToEnd, ToolButtonsWorkFromTheKeyboard)
{
    // Each tool button, focused, opens its tool with Enter or Space.
    struct Press {
        std::string_view id;
        vesk_ui::Key key;
        const char* said;
    };
    const Press presses[] = {{keys::disks_button, vesk_ui::Key::Enter, "Opened Disks."},
                             {keys::backups_button, vesk_ui::Key::Space, "Opened Backups."}};
    for (const auto& [id, key, said] : presses) {
        // A press after a while, not the second half of a double press.
        harness->advance(vesk_ui::double_click_time);
        auto* button = harness->find_by_id(id);
        ASSERT_NE(button, nullptr) << id;
        // The focused button is scrolled into view first.
        ASSERT_TRUE(harness->runtime().focus(button));
        settle();
        button = harness->find_by_id(id);
        const vesk_ui::Rect before = button->get_rect();
        harness->press_key(key);
        // Never silent: the page's strip says what opened, once the tool
        // was started, and the button stays where it was.
        EXPECT_TRUE(harness->run_until([&] { return settings::testing::strip_shows(*harness, said); })) << id;
        button = harness->find_by_id(id);
        ASSERT_NE(button, nullptr) << id;
        EXPECT_EQ(button->get_rect(), before) << id;
    }
    EXPECT_EQ(opened_tools(), (std::vector<std::string>{"disks", "backups"}));
}

TEST_F(StorageEndToEnd, ControlsHaveReadableNames)
{
    const std::string tree = harness->accessibility_json();
    for (std::string_view name : {"Free 3.1 GB", "Open Disks", "Open Backups"})
        EXPECT_NE(tree.find(name), std::string::npos) << name;
    // The clean-up button names what it removes: the thumbnail and whatever
    // the application itself keeps in the cache by then; it asks first.
    EXPECT_TRUE(std::regex_search(tree, std::regex("\"Remove [0-9.]+ kB\u2026\""))) << tree;
}

} // namespace

namespace {

// The application serves the simulated machine's synced files on the socket
// under the simulated system root while it runs, and never on the real one.
TEST(StorageServiceOfTheApplication, ServesTheSimulatedMachineWhileItRuns)
{
    settings::testing::IsolatedHome home;
    sim::testing::TempDir root;
    vesk::testing::ScopedEnv system_root("VESK_SYSTEM_ROOT", root.path().string());
    const auto socket = runtime_fs::storage::socket_path();
    {
        vesk::testing::ScopedEnv machine_kind("VESK_MACHINE", "system");
        auto app = settings::SettingsApp::create();
        EXPECT_FALSE(runtime_fs::UnixStream::connect(socket, std::chrono::milliseconds(500)));
    }
    vesk::testing::ScopedEnv machine_kind("VESK_MACHINE", nullptr);
    ASSERT_TRUE(sim::Machine::prepare_default());
    auto app = settings::SettingsApp::create();
    auto stream = runtime_fs::UnixStream::connect(socket, std::chrono::milliseconds(2000));
    ASSERT_TRUE(stream) << stream.error().text;
    auto snapshot = sync_fs::StorageClient(std::move(*stream)).snapshot();
    ASSERT_TRUE(snapshot) << snapshot.error().text;
    EXPECT_EQ(snapshot->items.size(), 6u);
    app.reset();
    EXPECT_FALSE(runtime_fs::UnixStream::connect(socket, std::chrono::milliseconds(500)));
}

} // namespace
