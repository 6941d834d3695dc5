// The Storage pane's model driven frame by frame: the scan off the
// interface thread, the snapshot and evictions over the sync-storage
// socket, the cache clean-up within its root, and the outcomes it publishes.

#include <algorithm>

#include <gtest/gtest.h>

#include "panes/shared/form_fields.hpp"
#include "panes/storage/storage_keys.hpp"
#include "panes/storage/storage_texts.hpp"
#include "storage_fixture.hpp"

namespace {

using namespace storage_fixture;
using settings::OperationStatus;
using settings::panes::storage::StorageModel;
namespace keys = settings::panes::storage::keys;
namespace texts = settings::panes::storage::texts;

// Checks the byte formatter on its own, then drives a StorageModel by hand over the fixture's
// home. The model starts its workers when it is constructed, and a test usually settles it before
// asking for anything. A request goes in through the application cells or as a click in the form,
// one sync lets the model pick it up, and a second settle carries it to the outcome read from the
// status cell. The same form and frame cells go into every sync of a test. Tests that must catch
// work midway hold the backend first and release it later.
struct FormatCase {
    std::uint64_t bytes;
    std::string_view text;
};

TEST(StorageTexts, FormatsBytesInDecimalUnits)
{
    // The unit is chosen before rounding: 999'999'999 is below a full gigabyte, so it stays in
    // megabytes, and 999.999999 rounds to "1000.0 MB". Plain bytes carry no decimal.
    constexpr FormatCase cases[] = {
        {0, "0 B"},           {512, "512 B"},           {999, "999 B"},
        {1000, "1.0 kB"},     {1'500'000, "1.5 MB"},    {12'000'000, "12.0 MB"},
        {2'000'000'000, "2.0 GB"}, {999'999'999, "1000.0 MB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(settings::panes::storage::format_bytes(c.bytes), c.text) << c.bytes;
}

class StorageModelTest : public ::testing::Test {
protected:
    // The service runs before a test body constructs its model. A test that wants no service has
    // to reset it first.
    void SetUp() override { home.start_service(); }

    // Lets every running worker finish, then one synchronisation.
    void settle(StorageModel& model)
    {
        // A sync can start further work, such as the snapshot after an eviction, so busy is asked
        // again each round. Ten rounds bound the loop if the model never goes quiet. A failed
        // ASSERT leaves only this helper, and the test body goes on.
        for (int round = 0; round < 10 && model.busy(); ++round) {
            ASSERT_TRUE(model.wait_for_workers(worker_limit));
            model.sync(form, frame);
        }
        model.sync(form, frame);
    }

    void press(StorageModel& model, std::string_view key)
    {
        // The click is a true value left in the form under that key; the sync below is what acts
        // on it.
        settings::panes::fields::put_bool(form, key, true);
        model.sync(form, frame);
    }

    StorageHome home;
    AppCells app;
    // Made from app, so it must stay declared after it.
    settings::panes::FrameCells frame = app.frame();
    collab_doc::Document form;
};

TEST_F(StorageModelTest, ScanFillsInOffTheInterfaceThread)
{
    StorageModel model(home.sources());
    // Nothing was measured on this thread.
    EXPECT_TRUE(model.scanning());
    EXPECT_EQ(model.status_text(), std::optional<std::string>(texts::loading));
    settle(model);
    ASSERT_TRUE(model.scan());
    EXPECT_EQ(model.scan_done(), model.scan_total());
    auto totals = model.scan()->totals();
    EXPECT_EQ(totals[desktop_policy::storage::StorageCategory::Cache], 2000u);
    ASSERT_TRUE(model.preview());
    EXPECT_EQ(model.preview()->items.size(), 3u);
    ASSERT_TRUE(model.sync_snapshot());
    EXPECT_FALSE(model.status_text());
}

TEST_F(StorageModelTest, FreeingSyncedFilesGoesThroughTheServiceAndKeepsItsReport)
{
    StorageModel model(home.sources());
    settle(model);
    // Fixes the starting count, so that the empty list further down shows files were really
    // evicted.
    ASSERT_EQ(home.local_files().size(), 4u);

    app.accept(Op::FreeSyncedFiles{});
    model.sync(form, frame);
    EXPECT_TRUE(model.evicting());
    settle(model);

    EXPECT_TRUE(home.local_files().empty());
    EXPECT_EQ(app.status.get(),
              OperationStatus::succeeded(key_of(Op::FreeSyncedFiles{}), std::string(texts::reclaimed)));
    // The snapshot fetched after the eviction leaves the report standing.
    ASSERT_TRUE(model.sync_snapshot());
    // The usage was measured again after the eviction: nothing is left to free.
    EXPECT_EQ(model.sync_snapshot()->usage.at(0).safe_to_free, 0u);
    EXPECT_EQ(settings::widgets::text_of(model.message()), "Freed 3.1 GB from 4 synced files.");
    // A reading of the synced storage is no outcome: the card's own line
    // says nothing.
    EXPECT_FALSE(model.status_text());
}

TEST_F(StorageModelTest, SecondFreeRequestWhileOneRunsIsRefusedAndLeavesItAlone)
{
    StorageModel model(home.sources());
    settle(model);
    // Held before the click; otherwise the first eviction could end before the second request
    // arrives, and there would be nothing to refuse.
    home.backend->hold();

    // A click starts the first request; the action host then asks again.
    press(model, keys::free_synced);
    // Waits until the eviction has reached the backend, so the second request surely meets a
    // running one.
    ASSERT_TRUE(home.backend->wait_for_evictions(1));
    app.accept(Op::FreeSyncedFiles{});
    model.sync(form, frame);
    EXPECT_EQ(app.status.get(),
              OperationStatus::failed(key_of(Op::FreeSyncedFiles{}), std::string(texts::freeing_already)));
    EXPECT_TRUE(model.evicting());

    // The running one ends as its own: one eviction reached the service.
    home.backend->release();
    settle(model);
    EXPECT_FALSE(model.evicting());
    // The count tells a refused request from one that was queued and run later, which would make
    // it 2.
    EXPECT_EQ(home.backend->evictions(), 1);
    EXPECT_TRUE(home.local_files().empty());
}

TEST_F(StorageModelTest, FreeingBeforeTheFirstSnapshotSaysItIsStillMeasured)
{
    // Must come before the model is constructed, because construction already asks for the first
    // snapshot.
    home.backend->hold_snapshots();
    StorageModel model(home.sources());
    ASSERT_TRUE(home.backend->wait_for_snapshots(1));
    ASSERT_TRUE(model.loading_snapshot());
    app.accept(Op::FreeSyncedFiles{});
    model.sync(form, frame);
    EXPECT_EQ(app.status.get(),
              OperationStatus::failed(key_of(Op::FreeSyncedFiles{}), std::string(texts::scan_running)));
    // The refused request touched no file.
    EXPECT_EQ(home.local_files().size(), 4u);

    home.backend->release_snapshots();
    settle(model);
    // The refusal is not remembered: the same request succeeds once a snapshot is there.
    app.accept(Op::FreeSyncedFiles{});
    model.sync(form, frame);
    settle(model);
    EXPECT_EQ(app.status.get(),
              OperationStatus::succeeded(key_of(Op::FreeSyncedFiles{}), std::string(texts::reclaimed)));
    EXPECT_TRUE(home.local_files().empty());
}

TEST_F(StorageModelTest, ClickDuringARequestsEvictionDoesNotCompleteIt)
{
    StorageModel model(home.sources());
    settle(model);
    home.backend->hold();
    app.accept(Op::FreeSyncedFiles{});
    model.sync(form, frame);
    ASSERT_TRUE(home.backend->wait_for_evictions(1));
    // The click is turned away while the request's eviction runs. The status must stay pending,
    // neither failed by the click nor completed early.
    press(model, keys::free_synced);
    EXPECT_EQ(app.status.get(), OperationStatus::pending(key_of(Op::FreeSyncedFiles{})));
    home.backend->release();
    settle(model);
    EXPECT_EQ(app.status.get(),
              OperationStatus::succeeded(key_of(Op::FreeSyncedFiles{}), std::string(texts::reclaimed)));
}

TEST_F(StorageModelTest, CleanupRemovesOnlyWhatLiesInsideTheCacheRoot)
{
    StorageModel model(home.sources());
    settle(model);
    app.accept(Op::CleanupCaches{});
    model.sync(form, frame);
    EXPECT_TRUE(model.cleaning());
    settle(model);

    EXPECT_EQ(app.status.get(), OperationStatus::succeeded(key_of(Op::CleanupCaches{}), std::string(texts::cleaned)));
    // The links went; what they pointed at did not.
    EXPECT_TRUE(fs::exists(home.outside / "precious.txt"));
    // is_empty throws for a path that does not exist, so this also shows that the cache root
    // itself was kept.
    EXPECT_TRUE(fs::is_empty(*home.roots.cache_root));
    EXPECT_TRUE(fs::exists(*home.roots.app_data_root / "org.example.Editor" / "notes.db"));
    // The scan and the preview were taken again.
    ASSERT_TRUE(model.preview());
    EXPECT_TRUE(model.preview()->items.empty());
    EXPECT_EQ(model.scan()->totals()[desktop_policy::storage::StorageCategory::Cache], 0u);
}

TEST_F(StorageModelTest, RequestsThatCannotBeCarriedOutEndWithASentence)
{
    struct Case {
        const char* name;
        Op operation;
        std::string_view message;
    };
    // No service and no tools.
    home.service.reset();
    StorageModel model(home.sources());
    settle(model);
    ASSERT_FALSE(model.sync_snapshot());
    EXPECT_EQ(*model.status_text(), "Sync storage is unavailable on this device");
    // A Case keeps only a view of its message, so the text needs a named string that outlives the
    // loop.
    const std::string unavailable = *model.status_text();

    const Case cases[] = {
        // The service's absence, not a claim that nothing is reclaimable.
        {"free without the service", Op::FreeSyncedFiles{}, unavailable},
        {"disks without tools", Op::OpenDisks{}, texts::no_tools},
    };
    // Both refusals are published by the same sync that picks the request up, so no settle is
    // needed between the cases.
    for (const auto& c : cases) {
        app.accept(c.operation);
        model.sync(form, frame);
        EXPECT_EQ(app.status.get(), OperationStatus::failed(key_of(c.operation), std::string(c.message))) << c.name;
    }
}

TEST_F(StorageModelTest, CleanupWithoutACacheRootHasNothingToClean)
{
    auto sources = home.sources();
    // Default roots name no cache directory. The rest of the sources stay as the fixture made
    // them, so only the clean-up lacks its target.
    sources.discover_roots = [] { return desktop_policy::storage::StorageRoots{}; };
    StorageModel model(std::move(sources));
    settle(model);
    app.accept(Op::CleanupCaches{});
    model.sync(form, frame);
    EXPECT_EQ(app.status.get(), OperationStatus::failed(key_of(Op::CleanupCaches{}), std::string(texts::no_cache)));
}

} // namespace
