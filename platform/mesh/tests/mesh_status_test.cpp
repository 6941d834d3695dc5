/*
 * Checks how relay health is derived from the relay's metrics and replication status files, and
 * how a roaming provenance file is read together with its modification time. The fixture writes a
 * valid metrics file under a temporary system root and records its modification time in `changed`.
 * Tests then pass times computed from `changed` to relay_metrics, so ages are exact and nothing
 * has to sleep. The status file carries its update time inside its JSON, so its age depends on the
 * text written and not on when it was written.
 */
#include "mesh/mesh_status.hpp"

#include <fstream>
#include <gtest/gtest.h>

#include "base/testing/temp_dir.hpp"

using namespace device_mesh;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

void write_text(const fs::path& path, const std::string& text)
{
    // An output stream does not create missing directories, and its state is not checked here, so
    // without this the write would fail silently.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::chrono::system_clock::time_point changed_at(const fs::path& file)
{
    // The file clock may have its own epoch and a finer resolution, so the time is converted to
    // system time and then cast to the duration the return type needs.
    return std::chrono::time_point_cast<std::chrono::system_clock::duration>(
        std::chrono::file_clock::to_sys(fs::last_write_time(file)));
}

// A system root holding the relay's files where the default configuration
// names them.
class RelayFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        write_text(metrics_file(), R"({"uptime_s": 10, "connected_peers": 1, "relayed_bytes": 0})");
        // Read back from the file system and not from the clock, because the age limit is measured
        // from the stored modification time.
        changed = changed_at(metrics_file());
        config.role = vesk_relay::DeviceRole::AlwaysOn;
        config.full_content_replication = true;
    }

    fs::path metrics_file() const { return system.resolve(config.metrics_dir.string()) / "metrics.json"; }
    fs::path status_file() const { return system.resolve(config.replication_status.string()); }

    std::string status(std::string_view state, bool full, std::chrono::system_clock::time_point updated) const
    {
        // The cast drops anything below a millisecond, so the written time can be slightly earlier
        // than `updated`, by less than 1 ms.
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(updated.time_since_epoch()).count();
        return "{\"state\": \"" + std::string(state) + "\", \"full_content_replication\": " + (full ? "true" : "false") +
               ", \"updated_at_ms\": " + std::to_string(ms) + "}";
    }

    vesk::testing::TempDir tmp;
    // Built from `tmp`, so it must stay declared after it.
    vesk::SystemPaths system{tmp.path()};
    vesk_relay::RelayConfig config;
    std::chrono::system_clock::time_point changed;
};

TEST_F(RelayFiles, MetricsOlderThanFiveSecondsAreOffline)
{
    vesk_relay::RelayConfig interactive;
    // The limit is inclusive: an age of 5000 ms is still online and 5001 ms is not. A modification
    // time ahead of the given time counts as fresh.
    EXPECT_EQ(relay_metrics(interactive, system, changed + 5s), RelayHealth::Online);
    EXPECT_EQ(relay_metrics(interactive, system, changed + 5001ms), RelayHealth::Offline);
    EXPECT_EQ(relay_metrics(interactive, system, changed - 1h), RelayHealth::Online);

    write_text(metrics_file(), "not metrics");
    // Rewriting moves the modification time, so it is read again. With an age of zero, only the
    // unparsable content can make the relay offline.
    auto rewritten = changed_at(metrics_file());
    EXPECT_EQ(relay_metrics(interactive, system, rewritten), RelayHealth::Offline);
    fs::remove(metrics_file());
    EXPECT_EQ(relay_metrics(interactive, system, changed), RelayHealth::Offline);
}

TEST_F(RelayFiles, AnAlwaysOnFullCopyIsReadyOnlyWithAFreshReadyStatus)
{
    // The metrics are 1 s old in every case, well within their limit, so the status file alone
    // decides the result.
    const auto now = changed + 1s;
    struct Case {
        const char* what;
        std::optional<std::string> status;
        RelayHealth health;
    };
    // Any doubt about the status file gives Syncing, not Offline and not an error. Only a "ready"
    // full copy with a recent or future update time gives Ready.
    const Case cases[] = {
        {"fresh ready", status("ready", true, now - 5000ms), RelayHealth::Ready},
        {"stale ready", status("ready", true, now - 6s), RelayHealth::Syncing},
        {"update from the future", status("ready", true, now + 1h), RelayHealth::Ready},
        {"still copying", status("copying", true, now), RelayHealth::Syncing},
        {"not a full copy", status("ready", false, now), RelayHealth::Syncing},
        {"no update time", R"({"state": "ready", "full_content_replication": true})", RelayHealth::Syncing},
        {"unreadable", "{", RelayHealth::Syncing},
        {"missing", std::nullopt, RelayHealth::Syncing},
    };
    for (const auto& c : cases) {
        // Clears the file of the previous case so that "missing" really finds none. Removing a
        // file that is not there returns false and does not throw, which the first pass relies on.
        fs::remove(status_file());
        if (c.status)
            write_text(status_file(), *c.status);
        EXPECT_EQ(relay_metrics(config, system, now), c.health) << c.what;
    }
    // The last case left no status file behind, so Online here shows that the status file does not
    // matter once a full copy is not asked for.
    config.full_content_replication = false;
    EXPECT_EQ(relay_metrics(config, system, now), RelayHealth::Online);
}

TEST(RoamingProvenanceFile, ReadsWithItsTimeOrTellsWhy)
{
    vesk::testing::TempDir tmp;
    const fs::path file = tmp.path() / "roaming-provenance.json";
    // A file that does not exist is no error: all three members stay empty.
    auto none = load_roaming_provenance(file);
    EXPECT_FALSE(none.provenance || none.error || none.modified);

    write_text(file, R"({"settings": [], "wifi_profiles": []})");
    auto read = load_roaming_provenance(file);
    ASSERT_TRUE(read.provenance);
    EXPECT_TRUE(read.provenance->holds_no_entries());
    EXPECT_FALSE(read.error);
    EXPECT_EQ(read.modified, modification_time(file));

    write_text(file, R"({"settings": 7})");
    // A file that exists but cannot be parsed still reports its modification time next to the
    // error.
    auto broken = load_roaming_provenance(file);
    EXPECT_FALSE(broken.provenance);
    ASSERT_TRUE(broken.error);
    EXPECT_TRUE(broken.error->starts_with("Roaming provenance is unavailable; no conflict decision is shown: "))
        << *broken.error;
    EXPECT_TRUE(broken.modified);
}

} // namespace
