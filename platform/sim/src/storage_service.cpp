/*
 * Exposes the machine's synced files to the storage service: a snapshot reads them out of the
 * state document, and an eviction clears their local flag inside one machine change. Both read an
 * entry through the same function, so an entry the snapshot skips cannot be evicted either. Usage
 * totals are summed anew from the entries at each snapshot. Starting the service probes the socket
 * first and hands the backend over only when nothing answers there.
 */
#include "sim/storage_service.hpp"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "runtime/unix_stream.hpp"
#include "sim/state_json.hpp"

namespace sim {

namespace storage = runtime_fs::storage;

namespace {

struct SyncedFile {
    std::string name;
    std::uint64_t size = 0;
    bool local = false;
};

// An entry without a name or with no sensible size is left out, as a real
// service skips a record it cannot read.
std::optional<SyncedFile> synced_file(const Json& entry)
{
    if (!entry.is_object())
        return std::nullopt;
    auto name = text(entry, "name");
    auto size = optional_int(entry, "size");
    if (name.empty() || !size || *size < 0)
        return std::nullopt;
    return SyncedFile{std::move(name), static_cast<std::uint64_t>(*size), flag(entry, "local")};
}

const Json& synced_files(const Json& state)
{
    // Static because a reference to it is passed on; a local object would be gone before the
    // caller walks the list.
    static const Json none = Json::object();
    auto section = state.find("storage");
    return list_at(section != state.end() && section->is_object() ? *section : none, "synced_files");
}

} // namespace

vesk::Result<storage::SyncSnapshot> MachineStorageBackend::snapshot()
{
    return machine_->query<storage::SyncSnapshot>("storage.snapshot",
        [](const Json& state) -> vesk::Result<storage::SyncSnapshot> {
            storage::SyncSnapshot out;
            storage::StorageUsage usage;
            for (const auto& entry : synced_files(state)) {
                auto file = synced_file(entry);
                if (!file)
                    continue;
                // Only a local file has bytes to give back, but a remote one is still listed, with
                // 0. A local file of 100 and a remote one of 40 add 140 to synced, 100 to local,
                // 40 to remote_only and 100 to safe_to_free.
                std::uint64_t reclaimable = file->local ? file->size : 0;
                out.items.push_back({file->name, reclaimable});
                usage.synced += file->size;
                (file->local ? usage.local : usage.remote_only) += file->size;
                usage.safe_to_free += reclaimable;
            }
            out.usage.push_back(usage);
            if (auto section = state.find("storage"); section != state.end() && section->is_object())
                out.online = flag(*section, "online");
            return out;
        });
}

vesk::Result<storage::EvictionReport> MachineStorageBackend::evict(const std::vector<storage::EvictionSelection>& selections)
{
    storage::EvictionReport report;
    auto changed = machine_->change("storage.evict", [&](Json& state) -> vesk::Status {
        // The report lives outside the lambda, so it starts afresh here; a second run would
        // otherwise add to the counts of the first.
        report = {};
        auto section = VESK_TRY(member(state, "storage", "This machine keeps no synced files"));
        auto found = section->find("synced_files");
        if (found == section->end() || !found->is_array())
            return vesk::fail("This machine keeps no synced files");
        auto& files = *found;
        // Every name is checked before anything changes, so a bad request
        // frees nothing.
        for (const auto& selection : selections) {
            auto known = std::any_of(files.begin(), files.end(), [&](const Json& entry) {
                auto file = synced_file(entry);
                return file && file->name == selection.name;
            });
            if (!known)
                return vesk::fail(fmt::format("no synced item is named {}", selection.name));
        }
        for (const auto& selection : selections) {
            for (auto& entry : files) {
                auto file = synced_file(entry);
                // A name selected twice is counted once, because the first pass has already
                // cleared the flag. A file that is already remote is passed over without an error.
                if (!file || file->name != selection.name || !file->local)
                    continue;
                entry["local"] = false;
                report.freed_files += 1;
                report.freed_bytes += file->size;
            }
        }
        return {};
    });
    if (!changed)
        return std::unexpected(changed.error());
    return report;
}

// A null pointer in a successful result means another service already answers on the socket;
// callers must tell that apart from an error.
vesk::Result<std::unique_ptr<storage::StorageService>> start_storage_service(std::shared_ptr<Machine> machine,
                                                                            const std::filesystem::path& socket)
{
    if (!machine)
        return vesk::fail("the storage service needs a machine");
    // A service that already answers (the real one, or another window's)
    // keeps serving; this process only fills in when none does.
    if (runtime_fs::UnixStream::connect(socket, std::chrono::milliseconds(500)))
        return std::unique_ptr<storage::StorageService>();
    std::error_code ec;
    if (socket.has_parent_path())
        std::filesystem::create_directories(socket.parent_path(), ec);
    return storage::StorageService::start(socket, std::make_shared<MachineStorageBackend>(std::move(machine)));
}

} // namespace sim
