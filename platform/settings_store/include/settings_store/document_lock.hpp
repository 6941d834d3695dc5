#pragma once

// The lock every writer of the store's preference document holds from the
// moment it reads the document until its new copy is renamed into place, so
// two writers (this program and another desktop component, or two copies of
// one) never write back a copy read before the other's change. It is an
// advisory lock (flock) on a file beside the document, "settings.json.lock";
// the system drops it when its holder ends, however it ends.

#include <chrono>
#include <filesystem>
#include <optional>

#include "base/result.hpp"
#include "base/unique_fd.hpp"

namespace settings_store {

// Long enough for any writer's read-modify-rename of a document of a few
// kilobytes, short enough that a stuck holder never freezes the caller.
inline constexpr std::chrono::milliseconds document_lock_wait{2000};

class DocumentLock {
public:
    DocumentLock(DocumentLock&&) noexcept = default;
    DocumentLock& operator=(DocumentLock&&) noexcept = default;
    // Released when the holder drops it.
    ~DocumentLock() = default;

    // False once moved from.
    bool holds() const { return fd_.valid(); }

private:
    friend vesk::Result<DocumentLock> lock_document(const std::filesystem::path&, std::chrono::milliseconds);
    friend vesk::Result<DocumentLock> lock_document_within(const std::filesystem::path&, const std::filesystem::path&,
                                                           std::chrono::milliseconds);
    friend std::optional<DocumentLock> try_lock_document(const std::filesystem::path&);
    friend vesk::Result<std::optional<DocumentLock>> lock_document_once(const std::filesystem::path&);
    explicit DocumentLock(vesk::UniqueFd fd) : fd_(std::move(fd)) {}
    vesk::UniqueFd fd_;
};

// The lock file of `document`: its name with ".lock" added.
std::filesystem::path lock_path(const std::filesystem::path& document);

// Takes the lock of `document`, creating its folder and lock file (mode 0600)
// when missing; waits at most `wait` for another holder, then fails with a
// sentence. Not reentrant: a holder that asks again waits for itself.
vesk::Result<DocumentLock> lock_document(const std::filesystem::path& document,
                                         std::chrono::milliseconds wait = document_lock_wait);

// As lock_document, for a document that must stay inside `root` (a file
// under the system root): when it lies beneath `root`, its lock file is
// reached from the root without leaving it, so a link on the way that leads
// out is refused in words and nothing is made outside; its folder must
// exist. Any other document is locked as lock_document locks it.
vesk::Result<DocumentLock> lock_document_within(const std::filesystem::path& root,
                                                const std::filesystem::path& document,
                                                std::chrono::milliseconds wait = document_lock_wait);

// The lock of `document` when nobody holds it, never waiting, so a reader on
// any thread may ask; none when another holds it or it cannot be taken. The
// folder is not made.
std::optional<DocumentLock> try_lock_document(const std::filesystem::path& document);

// One attempt at the lock of `document`, making its folder and lock file as
// lock_document does: the lock, none while another holds it, or why it
// cannot be taken. For a caller that waits its own way between attempts.
vesk::Result<std::optional<DocumentLock>> lock_document_once(const std::filesystem::path& document);

} // namespace settings_store
