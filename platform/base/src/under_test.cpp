#include "base/under_test.hpp"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "base/panic.hpp"

namespace vesk {

namespace fs = std::filesystem;

namespace {

// `path` with every link followed, or none when it cannot be resolved.
std::optional<fs::path> resolved(const fs::path& path)
{
    std::error_code error;
    auto real = fs::canonical(path, error);
    if (error)
        return std::nullopt;
    return real;
}

std::optional<fs::path> temporary_folder()
{
    std::error_code error;
    auto folder = fs::temp_directory_path(error);
    if (error)
        return std::nullopt;
    return resolved(folder);
}

bool inside(const std::optional<fs::path>& file, const std::optional<fs::path>& folder)
{
    return file && folder && file->string().starts_with((*folder / "").string());
}

// Whether the test named `program` among the host programs it may run.
bool declared_host_program(std::string_view program)
{
    const char* list = std::getenv(test_host_programs_variable);
    const std::string_view name = fs::path(program).filename().native();
    if (list == nullptr || name.empty())
        return false;
    std::string_view names = list;
    while (!names.empty()) {
        const auto end = names.find(':');
        if (names.substr(0, end) == name)
            return true;
        if (end == std::string_view::npos)
            break;
        names.remove_prefix(end + 1);
    }
    return false;
}

} // namespace

bool under_test()
{
    const char* mark = std::getenv("VESK_UNDER_TEST");
    return mark != nullptr && *mark != '\0';
}

void refuse_real_program_under_test(std::string_view program, std::string_view what)
{
    if (!under_test())
        return;
    // Links are followed: a stand-in folder that points at the real tool
    // does not count as a stand-in.
    if (inside(resolved(fs::path(program)), temporary_folder()))
        return;
    panic(fmt::format("a test reached a real {}; give it a stand-in in a temporary folder", what));
}

void refuse_host_program_under_test(std::string_view program, std::string_view executable)
{
    if (!under_test())
        return;
    // Links are followed, so a stand-in folder that points at the host's
    // program does not pass for a stand-in.
    const auto real = resolved(fs::path(executable));
    if (inside(real, temporary_folder()) || declared_host_program(program))
        return;
    if (const char* build = std::getenv(test_build_tree_variable); build != nullptr && *build == '/')
        if (inside(real, resolved(build)))
            return;
    panic(fmt::format("a test ran the host's program {} ({}); under test the product runs only stand-ins from a "
                      "temporary folder or the build tree, or a program that the fixture which started its real "
                      "peer names in {}",
                      program, real ? real->string() : std::string(executable), test_host_programs_variable));
}

} // namespace vesk
