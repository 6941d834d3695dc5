#pragma once

// The last step of every store's one write path (stored_file.hpp is the
// whole path for a JSON document): a file of the store whose lock the caller
// holds, written whole and atomically (temp, fsync, rename; through a link,
// to its target); taking the lock made its folder. The lock held is the
// proof of being that path: the whole-file writer is reachable from here and
// from the files Settings alone keeps, nowhere else.

#include <filesystem>
#include <optional>
#include <string_view>
#include <sys/types.h>

#include "base/result.hpp"
#include "settings_store/document_lock.hpp"

namespace settings_store {

class StoreWrite {
public:
    // `mode`: the mode the file gets; none: 0644 when new, else kept.
    static vesk::Status write(const DocumentLock& held, const std::filesystem::path& file, std::string_view bytes,
                              std::optional<mode_t> mode = std::nullopt);
    // For a file that must stay inside `root`: a link on the way that leads
    // out of it refuses the write (atomic_file::write_within).
    static vesk::Status write_within(const DocumentLock& held, const std::filesystem::path& root,
                                     const std::filesystem::path& file, std::string_view bytes, mode_t mode);
};

} // namespace settings_store
