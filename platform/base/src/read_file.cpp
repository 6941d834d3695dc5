/*
 * Reads a whole regular file into a string and refuses one that holds more bytes than the caller's
 * limit. The size is checked from the file's metadata before reading and again as each chunk
 * arrives. Each return after a successful open closes the descriptor first.
 */
#include "base/read_file.hpp"

#include <cerrno>
#include <cstring>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <fmt/format.h>
#include <unistd.h>

namespace vesk {

Result<std::string> read_file(const std::filesystem::path& path, std::size_t limit)
{
    // Opened without waiting: a FIFO (or a device) planted where a file
    // belongs would otherwise block the reader for ever. Only a regular file
    // is read.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return fail(fmt::format("could not open {}: {}", path.string(), std::strerror(errno)));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(fmt::format("could not read {}: not a regular file", path.string()));
    }
    // An early refusal that spares reading a file known to be too large. The loop still counts for
    // itself, because the file can grow after this check or report a size of zero.
    if (st.st_size > 0 && static_cast<std::uint64_t>(st.st_size) > limit) {
        ::close(fd);
        return fail(fmt::format("{} is larger than {} bytes", path.string(), limit));
    }
    std::string content;
    char buffer[16384];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Saved first, because close may overwrite errno.
            int saved = errno;
            ::close(fd);
            return fail(fmt::format("could not read {}: {}", path.string(), std::strerror(saved)));
        }
        if (n == 0)
            break;
        if (content.size() + static_cast<std::size_t>(n) > limit) {
            ::close(fd);
            return fail(fmt::format("{} is larger than {} bytes", path.string(), limit));
        }
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return content;
}

} // namespace vesk
