#pragma once

// A small home for the Storage pane's tests: data and cache folders with a
// few items (one cache entry a link to a folder outside every root), and the
// simulated machine's sync-storage service on a socket of the test's own.
// An eviction can be held at the service until the test lets it go, as a
// slow service would hold it.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "actions/operation_encoding.hpp"
#include "operation_status.hpp"
#include "panes/shared/device_local_frame.hpp"
#include "panes/storage/storage_model.hpp"
#include "runtime/storage_service.hpp"
#include "sim/storage_service.hpp"
#include "sim/state_json.hpp"
#include "sim/testing.hpp"

namespace storage_fixture {

namespace fs = std::filesystem;
namespace sync_fs = runtime_fs::storage;
using Op = settings::actions::StorageOperation;

inline constexpr std::chrono::seconds worker_limit{20};

inline void write_bytes(const fs::path& file, std::size_t count)
{
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << std::string(count, 'x');
}

inline std::string key_of(const Op& operation)
{
    return settings::actions::operation_key(settings::actions::storage_operation_id, operation);
}

// The service end, holding evictions while `hold` is set and snapshots while
// `hold_snapshots` is.
class GatedBackend final : public sync_fs::StorageBackend {
public:
    explicit GatedBackend(std::shared_ptr<sim::Machine> machine) : inner_(std::move(machine)) {}

    vesk::Result<sync_fs::SyncSnapshot> snapshot() override
    {
        {
            std::unique_lock guard(mutex_);
            ++snapshots_asked_;
            changed_.notify_all();
            changed_.wait(guard, [&] { return !snapshots_held_; });
        }
        return inner_.snapshot();
    }
    vesk::Result<sync_fs::EvictionReport> evict(const std::vector<sync_fs::EvictionSelection>& selections) override
    {
        {
            std::unique_lock guard(mutex_);
            ++evictions_;
            changed_.notify_all();
            changed_.wait(guard, [&] { return !held_; });
        }
        return inner_.evict(selections);
    }

    void hold()
    {
        std::lock_guard guard(mutex_);
        held_ = true;
    }
    void release()
    {
        {
            std::lock_guard guard(mutex_);
            held_ = false;
        }
        changed_.notify_all();
    }
    void hold_snapshots()
    {
        std::lock_guard guard(mutex_);
        snapshots_held_ = true;
    }
    void release_snapshots()
    {
        {
            std::lock_guard guard(mutex_);
            snapshots_held_ = false;
        }
        changed_.notify_all();
    }
    // Waits until the service has been asked for `count` snapshots.
    bool wait_for_snapshots(int count)
    {
        std::unique_lock guard(mutex_);
        return changed_.wait_for(guard, worker_limit, [&] { return snapshots_asked_ >= count; });
    }
    // Waits until the service has taken `count` evictions.
    bool wait_for_evictions(int count)
    {
        std::unique_lock guard(mutex_);
        return changed_.wait_for(guard, worker_limit, [&] { return evictions_ >= count; });
    }
    int evictions()
    {
        std::lock_guard guard(mutex_);
        return evictions_;
    }

private:
    sim::MachineStorageBackend inner_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool snapshots_held_ = false;
    int evictions_ = 0;
    int snapshots_asked_ = 0;
};

// The folders, the machine and its service.
struct StorageHome {
    StorageHome()
    {
        roots.app_data_root = dir.path() / "data";
        roots.installed_apps_root = dir.path() / "data" / "vesk" / "apps";
        roots.cache_root = dir.path() / "cache";
        write_bytes(*roots.installed_apps_root / "org.example.Editor" / "editor", 4000);
        write_bytes(*roots.app_data_root / "org.example.Editor" / "notes.db", 2500);
        write_bytes(*roots.cache_root / "fontconfig" / "a.cache", 700);
        write_bytes(*roots.cache_root / "thumbnails" / "large" / "1.png", 1300);
        write_bytes(outside / "precious.txt", 9);
        fs::create_symlink(outside, *roots.cache_root / "link-to-outside");
        // A link inside a cache folder, pointing out as well.
        fs::create_symlink(outside, *roots.cache_root / "thumbnails" / "escape");
    }

    // Starts the service over the seed machine (gated: evictions can be held).
    void start_service()
    {
        backend = std::make_shared<GatedBackend>(machine);
        fs::create_directories(socket.parent_path());
        auto started = sync_fs::StorageService::start(socket, backend);
        ASSERT_TRUE(started) << started.error().text;
        service = std::move(*started);
    }

    settings::panes::storage::StorageSources sources(
        std::shared_ptr<os_actions::tool_intent::ToolOpener> tools = nullptr) const
    {
        settings::panes::storage::StorageSources out;
        out.discover_roots = [roots = roots] { return roots; };
        out.socket = socket;
        out.tools = std::move(tools);
        return out;
    }

    // The synced files the machine keeps a local copy of.
    std::vector<std::string> local_files() const
    {
        std::vector<std::string> names;
        auto read = machine->read("test.storage", [&](const sim::Json& state) -> vesk::Status {
            for (const auto& file : state["storage"]["synced_files"])
                if (file.value("local", false))
                    names.push_back(file["name"]);
            return {};
        });
        EXPECT_TRUE(read);
        return names;
    }

    ~StorageHome()
    {
        // A held eviction or snapshot must not keep the service's thread
        // from ending.
        if (backend) {
            backend->release();
            backend->release_snapshots();
        }
    }

    sim::testing::TempDir dir;
    fs::path outside = dir.path() / "outside";
    fs::path socket = dir.path() / "run" / "fs-storage.sock";
    desktop_policy::storage::StorageRoots roots;
    std::shared_ptr<sim::Machine> machine = sim::testing::machine_from(sim::Machine::seed_text());
    std::shared_ptr<GatedBackend> backend;
    std::unique_ptr<sync_fs::StorageService> service;
};

// The application's side of the cells.
struct AppCells {
    settings::CommandCell commands{settings::DeviceLocalCommand::none()};
    settings::StatusCell status{settings::OperationStatus::idle()};

    settings::panes::FrameCells frame() const
    {
        settings::panes::FrameCells cells;
        cells.attach_command_cell(commands);
        cells.attach_status_cell(status);
        return cells;
    }
    void accept(const Op& operation)
    {
        status.publish(settings::OperationStatus::pending(key_of(operation)));
        commands.publish(settings::DeviceLocalCommand{operation});
    }
};

} // namespace storage_fixture
