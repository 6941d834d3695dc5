/*
 * Serves storage requests over a Unix socket from one background thread and includes a backend
 * that keeps its state in memory. start claims the path, publishes a listening socket there and
 * only then launches the thread. serve waits for a connection or the stop signal, and answer reads
 * one request line, calls the backend and writes one reply before the next connection is taken.
 * The destructor signals the thread and joins it before closing the descriptors both of them use.
 */
#include "runtime/storage_service.hpp"

#include "storage_wire.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

namespace runtime_fs::storage {

namespace fs = std::filesystem;

vesk::Result<SyncSnapshot> MemoryStorageBackend::snapshot()
{
    std::lock_guard lock(mutex_);
    return state_;
}

vesk::Result<EvictionReport> MemoryStorageBackend::evict(const std::vector<EvictionSelection>& selections)
{
    std::lock_guard lock(mutex_);
    // Every name is checked before anything changes, so a bad request frees
    // nothing.
    for (const auto& selection : selections) {
        auto known = std::any_of(state_.items.begin(), state_.items.end(),
            [&](const SyncedFileState& item) { return item.name == selection.name; });
        if (!known)
            return vesk::fail(fmt::format("no synced item is named {}", selection.name));
    }
    EvictionReport report;
    for (const auto& selection : selections) {
        for (auto& item : state_.items) {
            // Items already at zero are skipped, so a name listed twice is counted once.
            if (item.name != selection.name || item.reclaimable == 0)
                continue;
            report.freed_files += 1;
            report.freed_bytes += item.reclaimable;
            if (!state_.usage.empty()) {
                // Freed bytes are booked on the first usage record alone, and min keeps the
                // unsigned counters from wrapping below zero. With 300 reclaimable, local 200,
                // remote_only 50 and safe_to_free 250, the record ends at 0, 250 and 0, while
                // freed_bytes still grows by 300.
                auto& usage = state_.usage.front();
                auto moved = std::min(item.reclaimable, usage.local);
                usage.local -= moved;
                usage.remote_only += moved;
                usage.safe_to_free -= std::min(item.reclaimable, usage.safe_to_free);
            }
            item.reclaimable = 0;
        }
    }
    return report;
}

namespace {

vesk::Result<sockaddr_un> address_of(const fs::path& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    // The terminating zero needs room too: on Linux sun_path has 108 bytes, so 107 characters is
    // the longest path accepted.
    if (text.empty() || text.size() >= sizeof address.sun_path)
        return vesk::fail(fmt::format("the socket path {} is too long", text));
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

// A socket file left by a service that is gone may be replaced; a live
// service or any other kind of file is left alone.
vesk::Status clear_stale_socket(const fs::path& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return {};
    if (!S_ISSOCK(st.st_mode))
        return vesk::fail(fmt::format("{} exists and is not a socket; it was left alone", path.string()));
    auto probe = UnixStream::connect(path, std::chrono::milliseconds(500));
    if (probe)
        return vesk::fail(fmt::format("a storage service already listens on {}", path.string()));
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return vesk::fail(fmt::format("the stale socket {} could not be removed: {}", path.string(), std::strerror(errno)));
    return {};
}

} // namespace

vesk::Result<std::unique_ptr<StorageService>> StorageService::start(const fs::path& socket,
    std::shared_ptr<StorageBackend> backend, ServiceOptions options)
{
    if (!backend)
        return vesk::fail("the storage service needs a backend");
    // Only the check matters here: the final path must fit a socket address, or clients could not
    // connect to it. The address that is bound is built below from the staging path.
    VESK_TRY(address_of(socket));
    VESK_TRY_VOID(clear_stale_socket(socket));

    std::unique_ptr<StorageService> service(new StorageService());
    service->path_ = socket;
    service->backend_ = std::move(backend);
    service->options_ = options;

    // The socket is bound inside a private folder, restricted to 0600 and only
    // then renamed into place, so it is never reachable with a wider mode
    // (the umask is process-wide and cannot be changed safely here).
    auto parent = socket.parent_path().empty() ? fs::path(".") : socket.parent_path();
    // The folder is made next to the target because rename works only within one file system.
    // mkdtemp overwrites the X characters in place and creates the folder with mode 0700.
    std::string pattern = (parent / ".fs-storage-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        return vesk::fail(fmt::format("could not prepare the socket in {}: {}", parent.string(), std::strerror(errno)));
    fs::path staging = fs::path(pattern) / "s";
    // Runs on every way out of start from here on. After the rename the unlink finds nothing and
    // just the folder goes; before it, the half-made socket goes too.
    struct Cleanup {
        fs::path folder, file;
        ~Cleanup()
        {
            ::unlink(file.c_str());
            ::rmdir(folder.c_str());
        }
    } cleanup{pattern, staging};

    auto address = VESK_TRY(address_of(staging));
    service->listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (service->listen_fd_ < 0)
        return vesk::fail(fmt::format("could not create a socket: {}", std::strerror(errno)));
    // The order matters: the mode is narrowed and listen is called before the rename, so a client
    // that can see the final path can connect at once. The rename keeps the bound socket usable,
    // since a client finds it through the file and not through the name given to bind.
    if (::bind(service->listen_fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || ::chmod(staging.c_str(), 0600) != 0 || ::listen(service->listen_fd_, 16) != 0
        || ::rename(staging.c_str(), socket.c_str()) != 0)
        return vesk::fail(fmt::format("could not listen on {}: {}", socket.string(), std::strerror(errno)));
    struct stat st {};
    if (::lstat(socket.c_str(), &st) != 0)
        return vesk::fail(fmt::format("the socket {} vanished after it was created", socket.string()));
    // Kept for the destructor, which compares them to tell this socket file from a later one at
    // the same path.
    service->socket_dev_ = st.st_dev;
    service->socket_ino_ = st.st_ino;

    service->stop_fd_ = ::eventfd(0, EFD_CLOEXEC);
    if (service->stop_fd_ < 0)
        return vesk::fail(fmt::format("could not create the service's stop signal: {}", std::strerror(errno)));
    // Started last, because serve uses both descriptors and the backend without a lock. The raw
    // pointer stays valid since the object does not move and the destructor joins the thread.
    service->thread_ = std::jthread([raw = service.get()] { raw->serve(); });
    return service;
}

StorageService::~StorageService()
{
    if (stop_fd_ >= 0) {
        // An eventfd takes an eight-byte number. serve never reads it, so the descriptor stays
        // readable and the signal is not lost even if answer is busy when it comes.
        std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(stop_fd_, &one, sizeof one);
    }
    // The join has to come before the close calls, or serve could poll a number already given to
    // another file.
    if (thread_.joinable())
        thread_.join();
    if (listen_fd_ >= 0) {
        // Remove the socket only when it is still the one this service made.
        struct stat st {};
        if (::lstat(path_.c_str(), &st) == 0 && st.st_dev == socket_dev_ && st.st_ino == socket_ino_)
            ::unlink(path_.c_str());
        ::close(listen_fd_);
    }
    if (stop_fd_ >= 0)
        ::close(stop_fd_);
}

void StorageService::serve()
{
    for (;;) {
        pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Stop is tested first, so a connection still waiting at that moment is not taken up.
        if (fds[1].revents)
            return;
        if (fds[0].revents & POLLIN) {
            int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0)
                answer(fd);
        }
    }
}

void StorageService::answer(int fd)
{
    UnixStream stream = UnixStream::adopt(fd, options_.request_timeout);
    ucred peer{};
    socklen_t length = sizeof peer;
    // The user id comes from the kernel, not from the message. A failed lookup counts as a
    // refusal.
    const bool allowed = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == options_.allowed_uid;
    // The request is taken in before any answer, also from a refused peer:
    // closing with unread bytes would reset the connection and lose the
    // answer on the way.
    auto line = stream.read_line(max_message_size);
    if (!allowed) {
        (void)stream.write_all(wire::encode_error("permission denied: the storage service serves only its own user"));
        return;
    }
    if (!line)
        return;
    auto reply = [&]() -> std::string {
        auto request = wire::parse(*line);
        if (!request)
            return wire::encode_error(request.error().text);
        auto kind = request->is_object() ? request->find("request") : request->end();
        if (!request->is_object() || kind == request->end() || !kind->is_string())
            return wire::encode_error("storage request: missing field `request`");
        if (*kind == "snapshot") {
            auto snapshot = backend_->snapshot();
            return snapshot ? wire::encode_snapshot(*snapshot) : wire::encode_error(snapshot.error().text);
        }
        if (*kind == "evict") {
            auto selections = wire::decode_selections(*request);
            if (!selections)
                return wire::encode_error(selections.error().text);
            auto report = backend_->evict(*selections);
            return report ? wire::encode_report(*report) : wire::encode_error(report.error().text);
        }
        return wire::encode_error(fmt::format("storage request: unknown request `{}`", kind->get<std::string>()));
    }();
    (void)stream.write_all(reply);
}

} // namespace runtime_fs::storage
