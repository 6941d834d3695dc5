#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "base/unique_fd.hpp"

namespace runtime_fs {

// A connected Unix stream socket, closed when dropped. Every read and write
// is bounded by the stream's time limit, so no call waits for ever.
class UnixStream {
public:
    static constexpr std::chrono::milliseconds default_timeout{10000};

    static vesk::Result<UnixStream> connect(const std::filesystem::path& path,
                                            std::chrono::milliseconds timeout = default_timeout);
    // Takes ownership of an accepted socket.
    static UnixStream adopt(int fd, std::chrono::milliseconds timeout = default_timeout);

    UnixStream(UnixStream&& other) noexcept = default;
    UnixStream& operator=(UnixStream&& other) noexcept = default;

    vesk::Status write_all(std::string_view bytes);
    // One line without its "\n"; refuses lines longer than `limit` and an end
    // of stream before the newline.
    vesk::Result<std::string> read_line(std::size_t limit);

    int fd() const { return fd_.get(); }

private:
    explicit UnixStream(int fd) : fd_(fd) {}

    vesk::UniqueFd fd_;
    std::string buffer_;
};

} // namespace runtime_fs
