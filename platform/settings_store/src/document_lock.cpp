/*
 * Lets one program at a time change a document by taking an exclusive flock on a companion lock
 * file. The waiting calls refuse the interface thread, open or create the lock file, then poll for
 * the lock until a deadline; two others make a single attempt. On success the open descriptor
 * moves into the returned DocumentLock, since the lock belongs to that open file and ends when it
 * is closed.
 */
#include "settings_store/document_lock.hpp"

#include <cerrno>
#include <cstring>
#include <cstdint>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <thread>

#include <fmt/format.h>

#include "atomic_file/atomic_file.hpp"
#include "base/interface_thread.hpp"

namespace settings_store {

std::filesystem::path lock_path(const std::filesystem::path& document)
{
    // The suffix follows the whole name, so "settings.json" gives "settings.json.lock" in the same
    // folder. Locking the document itself would not do: a store write renames a new file over it,
    // and the lock would stay with the replaced one.
    std::filesystem::path lock = document;
    lock += ".lock";
    return lock;
}

namespace {

// Takes the lock of the open lock file, waiting at most `wait`.
vesk::Status hold(int fd, const std::string& name, std::chrono::milliseconds wait)
{
    // Polled rather than blocked on, so the wait has an end.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        // EWOULDBLOCK means another holder, which is worth waiting for; another error would not go
        // away by polling.
        if (errno != EWOULDBLOCK)
            return vesk::fail(fmt::format("could not lock {} ({}); nothing was changed", name, std::strerror(errno)));
        // Checked only after a failed attempt, so a wait of zero still tries once.
        if (std::chrono::steady_clock::now() >= deadline)
            return vesk::fail(fmt::format("{} is being changed by another program; nothing was changed, try again",
                                          name));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return {};
}

vesk::Result<vesk::UniqueFd> open_lock_file(const std::filesystem::path& document)
{
    if (document.has_parent_path())
        VESK_TRY_VOID(atomic_file::create_private_folders(document.parent_path()));
    const std::filesystem::path file = lock_path(document);
    // O_CLOEXEC matters for the lock as well: a started program that inherited the descriptor
    // would share the lock and keep it held after this process closed its own copy.
    vesk::UniqueFd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid())
        return vesk::fail(fmt::format("could not open the lock of {} ({}); nothing was changed",
                                      document.filename().string(), std::strerror(errno)));
    return fd;
}

// The lock file of `document` reached from `root` without leaving it.
vesk::Result<vesk::UniqueFd> open_lock_file_beneath(const std::filesystem::path& root,
                                                    const std::filesystem::path& relative,
                                                    const std::filesystem::path& document)
{
    const std::string name = document.filename().string();
    vesk::UniqueFd top(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!top.valid())
        return vesk::fail(fmt::format("could not open the lock of {} ({}); nothing was changed", name,
                                      std::strerror(errno)));
    open_how how{};
    how.flags = static_cast<std::uint64_t>(O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC);
    how.mode = 0600;
    // The kernel checks every step of the path while opening, so a folder swapped for a link
    // between a check and the open cannot lead out of `root`.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const std::filesystem::path lock = lock_path(relative);
    for (;;) {
        // openat2 has no C library wrapper here.
        const long fd = ::syscall(SYS_openat2, top.get(), lock.c_str(), &how, sizeof how);
        if (fd >= 0)
            return vesk::UniqueFd(static_cast<int>(fd));
        // With RESOLVE_BENEATH the kernel answers EAGAIN when a rename or mount elsewhere raced
        // with a ".." step and it could not be sure of the result; the call is simply repeated.
        if (errno == EAGAIN || errno == EINTR)
            continue;
        if (errno == EXDEV || errno == ELOOP)
            return vesk::fail(fmt::format("could not lock {}: a link on the way leads out of {}; nothing was changed",
                                          name, root.string()));
        return vesk::fail(fmt::format("could not open the lock of {} ({}); nothing was changed", name,
                                      std::strerror(errno)));
    }
}

} // namespace

vesk::Result<DocumentLock> lock_document(const std::filesystem::path& document, std::chrono::milliseconds wait)
{
    vesk::refuse_file_access_on_interface_thread("settings_store::lock_document", document.native());
    auto fd = VESK_TRY(open_lock_file(document));
    // `fd` owns the file during the wait, so a refusal here closes it and leaves nothing locked.
    VESK_TRY_VOID(hold(fd.get(), document.filename().string(), wait));
    return DocumentLock(std::move(fd));
}

vesk::Result<DocumentLock> lock_document_within(const std::filesystem::path& root,
                                                const std::filesystem::path& document,
                                                std::chrono::milliseconds wait)
{
    vesk::refuse_file_access_on_interface_thread("settings_store::lock_document", document.native());
    std::filesystem::path relative;
    if (root.is_absolute() && root.lexically_normal() != root.root_path()) {
        // Purely textual, with links left for the open to judge: root "/srv/app" and document
        // "/srv/app/etc/a.json" give "etc/a.json". A result starting with ".." or "." does not
        // name a file below the root and is cleared.
        relative = document.lexically_normal().lexically_relative(root.lexically_normal());
        if (relative.empty() || *relative.begin() == ".." || *relative.begin() == "." || !relative.has_filename())
            relative.clear();
    }
    if (relative.empty())
        return lock_document(document, wait);
    auto fd = VESK_TRY(open_lock_file_beneath(root, relative, document));
    VESK_TRY_VOID(hold(fd.get(), document.filename().string(), wait));
    return DocumentLock(std::move(fd));
}

// A single attempt that makes no folder and gives no reason: a busy lock and a lock file that
// cannot be opened both answer none.
std::optional<DocumentLock> try_lock_document(const std::filesystem::path& document)
{
    // A link put in place of the lock must not make a file where it points.
    vesk::UniqueFd fd(::open(lock_path(document).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid())
        return std::nullopt;
    int taken = -1;
    do
        taken = ::flock(fd.get(), LOCK_EX | LOCK_NB);
    while (taken != 0 && errno == EINTR);
    if (taken != 0)
        return std::nullopt;
    return DocumentLock(std::move(fd));
}

// A single attempt with three answers: the lock, an empty optional when another holder has it, or
// an error. Callers must check both the result and the optional inside it.
vesk::Result<std::optional<DocumentLock>> lock_document_once(const std::filesystem::path& document)
{
    vesk::refuse_file_access_on_interface_thread("settings_store::lock_document", document.native());
    auto fd = VESK_TRY(open_lock_file(document));
    int taken = -1;
    do
        taken = ::flock(fd.get(), LOCK_EX | LOCK_NB);
    while (taken != 0 && errno == EINTR);
    if (taken == 0)
        return std::optional<DocumentLock>(DocumentLock(std::move(fd)));
    if (errno == EWOULDBLOCK)
        return std::optional<DocumentLock>();
    return vesk::fail(fmt::format("could not lock {} ({}); nothing was changed", document.filename().string(),
                                  std::strerror(errno)));
}

} // namespace settings_store
