#include "system_backend/module.hpp"

#include <dlfcn.h>

#include <fmt/format.h>
#include <system_error>

#include "base/program_files.hpp"
#include "module_entry.h"

#include "base/asked_at.hpp"
#include "base/interface_thread.hpp"

namespace system_backend {

namespace {

std::filesystem::path module_path()
{
    if (auto shipped = vesk::program_file(module_file_name))
        return *shipped;
#ifdef VESK_SYSTEM_BACKEND_BUILD_PATH
    // Test programs run from other folders of the build tree.
    return VESK_SYSTEM_BACKEND_BUILD_PATH;
#else
    return module_file_name;
#endif
}

} // namespace

vesk::Result<os_actions::Services> load_system_services_from(const std::filesystem::path& module,
                                                             SystemOptions options)
{
    // The handle stays open for the life of the process: the services'
    // code lives in it.
    void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = ::dlerror();
        return vesk::fail(fmt::format("could not load the system back end {}: {}", module.string(),
                                      why != nullptr ? why : "unknown error"));
    }
    auto entry = reinterpret_cast<decltype(&vesk_system_backend_services)>(
        ::dlsym(handle, "vesk_system_backend_services"));
    if (entry == nullptr) {
        ::dlclose(handle);
        return vesk::fail(fmt::format("{} is not a system back end", module.string()));
    }
    // The module's checks follow this program's interface thread.
    if (auto follow = reinterpret_cast<decltype(&vesk_system_backend_follow_interface_thread)>(
            ::dlsym(handle, "vesk_system_backend_follow_interface_thread")))
        follow(&vesk::on_interface_thread);
    // Its calls count their time from when the program's operation was asked.
    if (auto follow = reinterpret_cast<decltype(&vesk_system_backend_follow_asked_at)>(
            ::dlsym(handle, "vesk_system_backend_follow_asked_at")))
        follow(&vesk::program_asked_at_nanoseconds);
    os_actions::Services services;
    switch (entry(sizeof(os_actions::Services), &options, sizeof(options), &services)) {
    case 0: return services;
    case 1: return vesk::fail(fmt::format("the system back end {} belongs to another build", module.string()));
    default: return vesk::fail(fmt::format("the system back end {} could not start", module.string()));
    }
}

vesk::Result<os_actions::Services> load_system_services(SystemOptions options)
{
    return load_system_services_from(module_path(), options);
}

} // namespace system_backend
