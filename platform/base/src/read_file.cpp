#include "base/read_file.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

namespace vesk {

Result<std::string> read_file(const std::filesystem::path& path, std::size_t limit)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(fmt::format("could not open {}: {}", path.string(), std::strerror(errno)));
    std::string content;
    char buffer[16384];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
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
