#pragma once

#include <stddef.h>

// The one entry point of the system back end module. Fills the
// os_actions::Services at `services` (whose size the caller passes, so a
// module of another build is refused) with calls bounded by
// `call_timeout_ms`. Answers 0 when it did, else non-zero and leaves them as
// they were.
extern "C" int vesk_system_backend_services(size_t services_size, long long call_timeout_ms, void* services);

// Lets the module's blocking calls see which thread the program marked as
// its interface thread (the program's own check, called from the module).
extern "C" void vesk_system_backend_follow_interface_thread(bool (*probe)(void));
