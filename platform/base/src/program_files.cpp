/*
 * Finds a file installed with the running program, looking beside the executable first and then in
 * the helper folder below it. Only regular files count, and nothing found gives nullopt.
 */
#include "base/program_files.hpp"

#include <system_error>

namespace vesk {

std::optional<std::filesystem::path> program_file(std::string_view name)
{
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return std::nullopt;
    const auto folder = self.parent_path();
    for (const auto& candidate : {folder / name, folder / installed_helper_folder / name}) {
        if (std::filesystem::is_regular_file(candidate, error))
            return candidate.lexically_normal();
    }
    return std::nullopt;
}

} // namespace vesk
