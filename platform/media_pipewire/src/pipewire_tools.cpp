#include "pipewire_tools.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>

#include "base/interface_thread.hpp"
#include "base/unique_fd.hpp"
#include "bounded_command/bounded_command.hpp"
#include "dump_reader.hpp"

namespace media_pipewire::detail {

namespace {

constexpr std::size_t message_limit = 512;

// The session's PipeWire socket, found as its tools find it.
std::filesystem::path pipewire_socket()
{
    const char* remote = std::getenv("PIPEWIRE_REMOTE");
    std::string name = remote != nullptr && *remote != '\0' ? remote : "pipewire-0";
    if (name.starts_with('/'))
        return name;
    const char* dir = std::getenv("PIPEWIRE_RUNTIME_DIR");
    if (dir == nullptr || *dir == '\0')
        dir = std::getenv("XDG_RUNTIME_DIR");
    if (dir == nullptr || *dir == '\0')
        return {};
    return std::filesystem::path(dir) / name;
}

// Whether something listens on the socket: a stopped or overloaded
// PipeWire still does, and its tools then fail to connect as well.
bool pipewire_listens()
{
    const auto path = pipewire_socket();
    sockaddr_un address{};
    if (path.empty() || path.native().size() >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    path.native().copy(address.sun_path, path.native().size());
    vesk::UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (probe.get() < 0)
        return false;
    // A full backlog answers EAGAIN: someone listens all the same.
    return ::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
           errno == EAGAIN || errno == EINPROGRESS;
}

vesk::Result<bounded_command::Output> run(const std::string& program, const std::vector<std::string>& args,
                                          std::chrono::milliseconds limit)
{
    vesk::refuse_on_interface_thread("audio tool", program);
    auto out = bounded_command::run(program, args, std::nullopt, bounded_command::default_output_cap * 16, limit);
    if (!out) {
        if (out.error().kind == vesk::ErrorKind::Absent)
            return vesk::fail(vesk::ErrorKind::Absent,
                              fmt::format("{} is not installed (PipeWire's tools are missing)", program));
        // A PipeWire that accepts and never answers (stopped, or busy
        // beyond the limit) holds every tool until it is ended.
        if (out.error().kind == vesk::ErrorKind::TimedOut)
            return std::unexpected(media::audio::timed_out());
        return std::unexpected(out.error());
    }
    if (out->exit_status != 0) {
        // A tool that failed while nothing listens on the session's socket
        // found no PipeWire to ask. One that listens is running, and the
        // tool says why it failed.
        if (!pipewire_listens())
            return std::unexpected(vesk::unreachable_error(vesk::services::sound, vesk::ErrorKind::Absent));
        auto said = out->stderr_bytes + out->stdout_bytes;
        auto line = first_line(said);
        return vesk::fail(line.empty() ? fmt::format("{} failed with exit status {}", program, out->exit_status)
                                       : fmt::format("{} failed: {}", program, line));
    }
    return out;
}

} // namespace

std::string first_line(std::string_view text)
{
    auto line = text.substr(0, text.find('\n'));
    std::string out;
    for (char c : line.substr(0, message_limit))
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t')
            out.push_back(c);
    return out;
}

vesk::Status run_tool(const std::string& program, const std::vector<std::string>& args, std::chrono::milliseconds limit)
{
    VESK_TRY_VOID(run(program, args, limit));
    return {};
}

vesk::Result<std::string> run_tool_output(const std::string& program, const std::vector<std::string>& args,
                                          std::chrono::milliseconds limit)
{
    auto out = VESK_TRY(run(program, args, limit));
    return std::move(out.stdout_bytes);
}

vesk::Result<media::audio::AudioGraph> read_graph(std::chrono::milliseconds limit)
{
    auto out = VESK_TRY(run("pw-dump", {}, limit));
    return read_dump(out.stdout_bytes);
}

bool on_path(std::string_view program)
{
    const char* path = std::getenv("PATH");
    if (path == nullptr)
        return false;
    std::string_view rest = path;
    while (true) {
        auto end = rest.find(':');
        auto folder = rest.substr(0, end);
        if (!folder.empty()) {
            auto candidate = std::filesystem::path(folder) / program;
            if (::access(candidate.c_str(), X_OK) == 0 && !std::filesystem::is_directory(candidate))
                return true;
        }
        if (end == std::string_view::npos)
            return false;
        rest.remove_prefix(end + 1);
    }
}

} // namespace media_pipewire::detail
