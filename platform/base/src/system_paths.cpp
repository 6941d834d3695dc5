/*
 * Places system paths below a root folder, which VESK_SYSTEM_ROOT can set; unset and empty count
 * the same.
 */
#include "base/system_paths.hpp"

#include <cstdlib>

namespace vesk {

SystemPaths SystemPaths::from_environment()
{
    const char* root = std::getenv("VESK_SYSTEM_ROOT");
    if (root != nullptr && *root != '\0')
        return SystemPaths(root);
    return SystemPaths();
}

std::filesystem::path SystemPaths::resolve(std::string_view system_path) const
{
    // Joining an absolute path would discard root_, so "//etc/x" becomes "etc/x" first.
    while (!system_path.empty() && system_path.front() == '/')
        system_path.remove_prefix(1);
    if (system_path.empty())
        return root_;
    return root_ / std::filesystem::path(system_path);
}

} // namespace vesk
