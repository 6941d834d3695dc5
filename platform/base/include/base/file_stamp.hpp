#pragma once

#include <ctime>
#include <filesystem>

#include <sys/types.h>

namespace vesk {

// Which version of a file is there, as stat(2) tells it: whether it exists,
// which file it is and its size and modification time. A cache read from the
// file stays good while the stamp stays equal.
struct FileStamp {
    bool present = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    time_t seconds = 0;
    long nanoseconds = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;

    // The file's stamp now; one that is not present when it cannot be read.
    static FileStamp of(const std::filesystem::path& path);
};

} // namespace vesk
