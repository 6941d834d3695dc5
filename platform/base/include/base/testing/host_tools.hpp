#pragma once

// Test support only: no library code includes this. How a test reaches the
// host's own programs: a fixture starts its real peers (and the clients it
// talks to them with) from the system's program folders, never through
// PATH, which belongs to the product under test and may hold stand-ins or
// the suite's loud folder; and it hands the product the peer's own tools
// through PeerTools.

#include <unistd.h>

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "base/panic.hpp"
#include "base/testing/scoped_env.hpp"
#include "base/testing/temp_dir.hpp"

namespace vesk::testing {

// Where a test names, separated by colons, the host programs it lets the
// product run because its fixture started the real peer they talk to
// (a PipeWire daemon for wpctl, a CUPS server for lp).
inline constexpr const char* test_host_programs_variable = "VESK_TEST_HOST_PROGRAMS";

// Whether the test named `name` in VESK_TEST_HOST_PROGRAMS.
inline bool declared_host_program(std::string_view name)
{
    const char* list = std::getenv(test_host_programs_variable);
    if (list == nullptr || name.empty())
        return false;
    std::string_view names = list;
    while (true) {
        const auto end = names.find(':');
        if (names.substr(0, end) == name)
            return true;
        if (end == std::string_view::npos)
            return false;
        names.remove_prefix(end + 1);
    }
}

// The host's program `name` from the folders packages install into; none
// when it is not installed. A name with a slash is taken as it stands.
inline std::optional<std::filesystem::path> host_tool(std::string_view name)
{
    if (name.find('/') != std::string_view::npos)
        return std::filesystem::path(name);
    for (const char* folder : {"/usr/local/sbin", "/usr/local/bin", "/usr/sbin", "/usr/bin", "/sbin", "/bin"}) {
        const auto candidate = std::filesystem::path(folder) / name;
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

// `host_tool`, or the bare name when it is not installed, so that starting
// it fails with the name in the message.
inline std::string host_tool_or_name(std::string_view name)
{
    auto found = host_tool(name);
    return found ? found->string() : std::string(name);
}

// The tools of a peer the test started, handed to the product: links to the
// host's programs in a folder of their own put first on PATH, and their
// names in VESK_TEST_HOST_PROGRAMS, for the life of the object. A tool
// that is not installed is left out, so the product finds it missing.
class PeerTools {
public:
    explicit PeerTools(std::initializer_list<std::string_view> names)
        : path_("PATH", folder_with(dir_.path(), names) + with_old("PATH")),
          declared_(test_host_programs_variable, joined(names) + with_old(test_host_programs_variable))
    {
    }
    PeerTools(const PeerTools&) = delete;
    PeerTools& operator=(const PeerTools&) = delete;

    const std::filesystem::path& folder() const { return dir_.path(); }

private:
    static std::string folder_with(const std::filesystem::path& folder, std::initializer_list<std::string_view> names)
    {
        for (auto name : names) {
            auto tool = host_tool(name);
            std::error_code error;
            if (tool)
                std::filesystem::create_symlink(*tool, folder / name, error);
            if (error)
                vesk::panic("cannot link a peer's tool for a test");
        }
        return folder.string();
    }

    static std::string joined(std::initializer_list<std::string_view> names)
    {
        std::string out;
        for (auto name : names)
            out += (out.empty() ? "" : ":") + std::string(name);
        return out;
    }

    static std::string with_old(const char* variable)
    {
        const char* old = std::getenv(variable);
        return old != nullptr && *old != '\0' ? ":" + std::string(old) : std::string();
    }

    TempDir dir_;
    ScopedEnv path_;
    ScopedEnv declared_;
};

} // namespace vesk::testing
