// Keeps the product a test program runs off the host's own programs. The
// product asks this hook before it starts any program (bounded_command); it
// is defined by the test programs alone, so nothing in a user's environment
// changes what an installed program runs.
//
// A program may run when it is a stand-in: a file (links followed) in the
// temporary folder or in this build tree. A test that started a real peer
// may name the peer's own tools in VESK_TEST_HOST_PROGRAMS (PeerTools does).
// Anything else is refused with a sentence, and the running test fails
// naming it; so does a program the product starts that is missing from
// base/host_programs.hpp, the list the suite's loud PATH folder is made from.
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include <gtest/gtest.h>

#include "base/host_programs.hpp"
#include "base/testing/host_tools.hpp"

namespace {

namespace fs = std::filesystem;

std::optional<fs::path> resolved(const fs::path& path)
{
    std::error_code error;
    auto real = fs::canonical(path, error);
    if (error)
        return std::nullopt;
    return real;
}

bool inside(const std::optional<fs::path>& file, const std::optional<fs::path>& folder)
{
    return file && folder && file->string().starts_with((*folder / "").string());
}

std::optional<fs::path> temporary_folder()
{
    std::error_code error;
    auto folder = fs::temp_directory_path(error);
    if (error)
        return std::nullopt;
    return resolved(folder);
}

// Why `program`, found as `executable`, may not run here; none when it may.
std::optional<std::string> refusal(std::string_view program, std::string_view executable)
{
    const std::string name = fs::path(program).filename().string();
    if (vesk::testing::declared_host_program(name))
        return std::nullopt;
    if (!vesk::is_host_program(name))
        return "the product started " + name +
               ", a program missing from base/host_programs.hpp: list it there, so that the suite's loud PATH "
               "folder holds it too";
    // Links are followed: a stand-in folder that points at the host's
    // program does not pass for a stand-in.
    const auto real = resolved(fs::path(executable));
    if (inside(real, temporary_folder()) || inside(real, resolved(VESK_TEST_BUILD_TREE)))
        return std::nullopt;
    return "a test ran the host's program " + name + " (" + (real ? real->string() : std::string(executable)) +
           "); under test the product runs only stand-ins from a temporary folder or the build tree, or a peer's "
           "tool that the fixture which started the peer names in " +
           vesk::testing::test_host_programs_variable;
}

} // namespace

extern "C" __attribute__((visibility("default"))) bool
vesk_test_launch_refused(const char* program, const char* executable, char* reason, std::size_t reason_size)
{
    auto why = refusal(program, executable);
    if (!why)
        return false;
    ADD_FAILURE() << *why;
    if (reason_size > 0) {
        const std::size_t length = std::min(why->size(), reason_size - 1);
        std::memcpy(reason, why->data(), length);
        reason[length] = '\0';
    }
    return true;
}
