#pragma once

#include <stddef.h>

// The one entry point of the system back end module. Fills the
// os_actions::Services at `services` (whose size the caller passes, so a
// module of another build is refused) with calls bounded by
// `call_timeout_ms`. Answers 0 when it did, else non-zero and leaves them as
// they were.
extern "C" int vesk_system_backend_services(size_t services_size, long long call_timeout_ms, void* services);
