#pragma once

#include <stddef.h>
#include <stdint.h>

// The one entry point of the system back end module. Fills the
// os_actions::Services at `services` with calls bounded as the
// system_backend::SystemOptions at `options` say (the caller passes the size
// of each, so a module of another build is refused). Answers 0 when it did,
// else non-zero and leaves them as they were.
extern "C" int vesk_system_backend_services(size_t services_size, const void* options, size_t options_size,
                                            void* services);

// Lets the module's blocking calls see which thread the program marked as
// its interface thread (the program's own check, called from the module).
extern "C" void vesk_system_backend_follow_interface_thread(bool (*probe)(void));

// Lets the module's calls see when the operation the calling thread runs
// was asked for (the program's own marks, read from the module), so their
// one time-out counts from then.
extern "C" void vesk_system_backend_follow_asked_at(int64_t (*probe)(void));
