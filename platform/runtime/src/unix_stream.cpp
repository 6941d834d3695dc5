/*
 * Carries newline-ended messages over a blocking Unix stream socket with time limits. connect
 * opens the client end and adopt wraps an accepted descriptor; both set the timeouts, after which
 * write_all and read_line work alike on either end. Errors keep three cases apart: nobody serves
 * the path, the peer stays silent past the timeout, and other failures with a text of their own.
 */
#include "runtime/unix_stream.hpp"

#include <cerrno>
#include <cstring>
#include <fmt/format.h>

#include "base/service_failure.hpp"
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace runtime_fs {

namespace {

void set_timeouts(int fd, std::chrono::milliseconds timeout)
{
    // 1500 ms becomes 1 second and 500000 microseconds. Zero gives an empty timeval, which the
    // socket options take as no time limit.
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// A socket past its time-out: the service is there and did not answer.
bool timed_out(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

vesk::Error silent() { return vesk::unreachable_error(vesk::services::sync_storage, vesk::ErrorKind::TimedOut); }

} // namespace

vesk::Result<UnixStream> UnixStream::connect(const std::filesystem::path& path, std::chrono::milliseconds timeout)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    if (text.empty() || text.size() >= sizeof address.sun_path)
        return vesk::fail(fmt::format("the socket path {} is too long", text));
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return vesk::fail(fmt::format("could not create a socket: {}", std::strerror(errno)));
    UnixStream stream(fd);
    // Set before connect, because on Linux the send timeout also limits how long connect waits on
    // a full backlog.
    set_timeouts(fd, timeout);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // No socket, or nobody behind it: no service runs there.
        if (errno == ENOENT || errno == ECONNREFUSED)
            return std::unexpected(vesk::unreachable_error(vesk::services::sync_storage, vesk::ErrorKind::Absent));
        return vesk::fail(fmt::format("could not connect to {}: {}", text, std::strerror(errno)));
    }
    return stream;
}

UnixStream UnixStream::adopt(int fd, std::chrono::milliseconds timeout)
{
    set_timeouts(fd, timeout);
    return UnixStream(fd);
}

vesk::Status UnixStream::write_all(std::string_view bytes)
{
    while (!bytes.empty()) {
        // send may take just part of the bytes, and the loop sends what is left. MSG_NOSIGNAL
        // turns a closed peer into an EPIPE error instead of a SIGPIPE that would by default end
        // the process.
        ssize_t n = ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (timed_out(errno))
                return std::unexpected(silent());
            return vesk::fail(fmt::format("could not write to the storage socket: {}", std::strerror(errno)));
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

vesk::Result<std::string> UnixStream::read_line(std::size_t limit)
{
    for (;;) {
        // Bytes already received are searched before reading more: after "a\nb\n" arrives in one
        // chunk, the first call returns a and the next returns b without a recv. The newline
        // itself is dropped.
        if (auto newline = buffer_.find('\n'); newline != std::string::npos) {
            std::string line = buffer_.substr(0, newline);
            buffer_.erase(0, newline + 1);
            return line;
        }
        // Tested while no newline has come, so the buffer holds at most limit plus one chunk of
        // 8192 bytes.
        if (buffer_.size() > limit)
            return vesk::fail(fmt::format("a message on the storage socket is longer than {} bytes", limit));
        char chunk[8192];
        ssize_t n = ::recv(fd_.get(), chunk, sizeof chunk, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (timed_out(errno))
                return std::unexpected(silent());
            return vesk::fail(fmt::format("could not read from the storage socket: {}", std::strerror(errno)));
        }
        // Zero means the peer closed its end; a partial line left in the buffer is not returned.
        if (n == 0)
            return vesk::fail("the storage service closed the connection before answering");
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
}

} // namespace runtime_fs
