/*
 * Turns a program name into the path to execute. A name with a slash is checked as given; a bare
 * name is tried in each folder of the search path in order, and the first executable regular file
 * wins.
 */
#include "program_lookup.hpp"

#include <cstdlib>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bounded_command::detail {

namespace {

bool is_executable_file(const std::string& path)
{
    struct stat st {};
    // stat follows symbolic links, so a link to a program passes; the regular-file test turns away
    // folders, which can carry execute permission too.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

vesk::Error not_found(std::string_view program)
{
    return vesk::Error(vesk::ErrorKind::Absent, fmt::format("program not found: {}", program));
}

} // namespace

vesk::Result<std::string> find_program(std::string_view program, std::string_view search_path)
{
    if (program.empty())
        return vesk::fail(vesk::ErrorKind::Absent, "program not found: (empty name)");
    // The C calls below would stop at the NUL and check a different, shorter name.
    if (program.find('\0') != std::string_view::npos)
        return std::unexpected(not_found(program));

    if (program.find('/') != std::string_view::npos) {
        std::string path(program);
        if (!is_executable_file(path))
            return std::unexpected(not_found(program));
        return path;
    }

    std::size_t start = 0;
    // For ":/bin" the first entry is empty and skipped, the second spans 1 to 5, and start = 6
    // then ends the loop.
    while (start <= search_path.size()) {
        std::size_t end = search_path.find(':', start);
        if (end == std::string_view::npos)
            end = search_path.size();
        std::string_view folder = search_path.substr(start, end - start);
        if (!folder.empty()) {
            std::string candidate = fmt::format("{}/{}", folder, program);
            if (is_executable_file(candidate))
                return candidate;
        }
        start = end + 1;
    }
    return std::unexpected(not_found(program));
}

std::string current_search_path()
{
    // A PATH that is set but empty is returned as it is, so bare names are then not found.
    if (const char* path = std::getenv("PATH"))
        return path;
    return "/usr/local/bin:/usr/bin:/bin";
}

} // namespace bounded_command::detail
