#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "base/result.hpp"
#include "runtime/storage_service.hpp"
#include "sim/machine.hpp"

// The sync-storage service of the simulated machine: its synced files
// ("storage.synced_files": name, size in bytes, whether a copy is kept on
// this device), served on the socket the storage client connects to.
namespace sim {

class MachineStorageBackend final : public runtime_fs::storage::StorageBackend {
public:
    explicit MachineStorageBackend(std::shared_ptr<Machine> machine) : machine_(std::move(machine)) {}

    // A file kept on this device can be freed (its size is reclaimable); one
    // held only remotely frees nothing. Calls "storage.snapshot".
    vesk::Result<runtime_fs::storage::SyncSnapshot> snapshot() override;
    // Drops the local copies of the named files, kept in the machine state.
    // An unknown name refuses the whole request. Calls "storage.evict".
    vesk::Result<runtime_fs::storage::EvictionReport> evict(
        const std::vector<runtime_fs::storage::EvictionSelection>& selections) override;

private:
    std::shared_ptr<Machine> machine_;
};

// Serves the machine's synced files on `socket` (normally
// runtime_fs::storage::socket_path()) until the handle is dropped. When a
// service already answers there, nothing is started and the handle is
// empty: the client reaches that one.
vesk::Result<std::unique_ptr<runtime_fs::storage::StorageService>> start_storage_service(
    std::shared_ptr<Machine> machine, const std::filesystem::path& socket);

} // namespace sim
