/*
 * Takes a file's identity, size and modification time from a single stat call; a failed call gives
 * a default stamp.
 */
#include "base/file_stamp.hpp"

#include <sys/stat.h>

namespace vesk {

FileStamp FileStamp::of(const std::filesystem::path& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return {};
    return {true, info.st_dev, info.st_ino, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}

} // namespace vesk
