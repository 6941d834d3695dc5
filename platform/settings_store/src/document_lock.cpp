#include "settings_store/document_lock.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>

#include <fmt/format.h>

#include "atomic_file/atomic_file.hpp"
#include "base/interface_thread.hpp"

namespace settings_store {

std::filesystem::path lock_path(const std::filesystem::path& document)
{
    std::filesystem::path lock = document;
    lock += ".lock";
    return lock;
}

vesk::Result<DocumentLock> lock_document(const std::filesystem::path& document, std::chrono::milliseconds wait)
{
    vesk::refuse_file_access_on_interface_thread("settings_store::lock_document", document.native());
    const std::string name = document.filename().string();
    if (document.has_parent_path())
        VESK_TRY_VOID(atomic_file::create_private_folders(document.parent_path()));
    const std::filesystem::path file = lock_path(document);
    vesk::UniqueFd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid())
        return vesk::fail(fmt::format("could not open the lock of {} ({}); nothing was changed", name,
                                      std::strerror(errno)));
    // Polled rather than blocked on, so the wait has an end.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return vesk::fail(fmt::format("could not lock {} ({}); nothing was changed", name, std::strerror(errno)));
        if (std::chrono::steady_clock::now() >= deadline)
            return vesk::fail(fmt::format("{} is being changed by another program; nothing was changed, try again",
                                          name));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return DocumentLock(std::move(fd));
}

} // namespace settings_store
