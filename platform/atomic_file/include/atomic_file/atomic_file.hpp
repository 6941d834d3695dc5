#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "base/result.hpp"

// Whole-file writes that a reader (or a crash) only ever sees as the old file
// or the new one: the bytes go to a temporary file in the same folder, which
// is synced and renamed over the target, and the folder is synced after.
// A target that is a link is written where the link leads (the temporary
// file beside that file, in its folder), so the link stays a link; a link
// that leads nowhere is refused in words and left as it is.
namespace settings_store {
class StoreWrite;
}
namespace accounts {
class SecretVault;
class JournalWrite;
} // namespace accounts

namespace atomic_file {

namespace testing {
struct OwnTests;
}

// Who may write a whole file. A file another program may read is written
// only through its store's one write path (settings_store::StoreWrite, which
// asks for the file's lock held), and the writers below are otherwise used
// only for the files Settings alone keeps: the secret vault and the account
// journal (the instance lock is never written). Nobody else can make the
// key, so any other use does not build; the compiler finds every caller.
class WriteAccess {
    WriteAccess() = default;
    friend class settings_store::StoreWrite;
    friend class accounts::SecretVault;
    friend class accounts::JournalWrite;
    friend struct testing::OwnTests;
};

// A new file gets mode 0644; an existing file keeps its mode.
vesk::Status write(WriteAccess, const std::filesystem::path& path, std::string_view bytes);

// The file gets exactly `mode` (for secrets, 0600). The mode is set on the
// temporary file before any byte is written, so the content is never
// readable by others, not even for a moment.
vesk::Status write_with_mode(WriteAccess, const std::filesystem::path& path, std::string_view bytes, mode_t mode);

// As write_with_mode, creating the missing parent folders first (each 0700).
vesk::Status write_creating_parent_with_mode(WriteAccess, const std::filesystem::path& path, std::string_view bytes, mode_t mode);

// As write_with_mode, for a file that must stay inside `root`: when `path`
// lies beneath `root` (a folder other than "/"), it is resolved from the
// root's folder at the moment of writing and a link on the way that leads
// out of the root (an absolute link, or ".." past it) is refused, so a link
// made inside the root at any time cannot carry the write elsewhere. Any
// other path is written as write_with_mode writes it.
vesk::Status write_within(WriteAccess, const std::filesystem::path& root, const std::filesystem::path& path, std::string_view bytes,
                          mode_t mode);

// A fresh name for a temporary copy of the file `name`, to stand beside it
// until renamed over it: of the shape the removal of stale temporaries below
// finds.
std::string temporary_name(const std::string& name);

// Removes `path`, a folder with all it holds, without following a link:
// a link inside is removed as a link, and when `path` lies beneath `root`
// its folder is reached as write_within reaches it, so a link made inside
// the root at any time cannot lead the removal out of it. A missing `path`
// is no error.
vesk::Status remove_within(const std::filesystem::path& root, const std::filesystem::path& path);

// Removes the entry `name` of the open folder `folder`, a folder with all it
// holds, following no link. Answers 0 (also when it is missing) or the
// first errno.
int remove_entry_at(int folder, const char* name);

// Creates `folder` and every missing folder above it with mode 0700; folders
// that already exist keep their mode.
vesk::Status create_private_folders(const std::filesystem::path& folder);

// Removes the temporary files a writer of `path` left behind when it was
// killed between creating and renaming them (they may hold a full copy of
// sensitive content). Safe only while no other writer of `path` runs: call
// it at start-up. Answers how many were removed.
std::size_t remove_stale_temporaries(const std::filesystem::path& path);

// The same for every file written through this module in `folder`.
std::size_t remove_stale_temporaries_in(const std::filesystem::path& folder);

} // namespace atomic_file
