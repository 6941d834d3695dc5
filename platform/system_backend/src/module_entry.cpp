/*
 * Exports, under plain C names that dlsym can find, a call that fills the program's Services and
 * two that take in its probes; the loader hands over the probes before it asks for the services.
 */
#include "module_entry.h"

#include <chrono>
#include <new>

#include "base/asked_at.hpp"
#include "base/interface_thread.hpp"
#include "system_backend/services.hpp"

extern "C" __attribute__((visibility("default"))) int
vesk_system_backend_services(size_t services_size, const void* options, size_t options_size, void* services)
{
    // Both sizes are compared before either pointer is cast, so a mismatch answers 1 with nothing
    // read or written.
    if (services == nullptr || services_size != sizeof(os_actions::Services) || options == nullptr ||
        options_size != sizeof(system_backend::SystemOptions))
        return 1;
    // Nothing may leave the module as an exception.
    try {
        *static_cast<os_actions::Services*>(services) =
            system_backend::system_services(*static_cast<const system_backend::SystemOptions*>(options));
        return 0;
    } catch (...) {
        return 2;
    }
}

extern "C" __attribute__((visibility("default"))) void vesk_system_backend_follow_interface_thread(bool (*probe)(void))
{
    vesk::follow_interface_thread_of(probe);
}

extern "C" __attribute__((visibility("default"))) void vesk_system_backend_follow_asked_at(int64_t (*probe)(void))
{
    vesk::follow_asked_at_of(probe);
}
