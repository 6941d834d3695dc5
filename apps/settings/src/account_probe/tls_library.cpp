#include "account_probe/tls_library.hpp"

#include <dlfcn.h>

#include <optional>

#include "base/panic.hpp"

namespace settings::account_probe::detail {

namespace {

std::optional<TlsLibrary> open_library()
{
    // The version the headers describe.
    void* handle = ::dlopen("libssl.so.3", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return std::nullopt;
    // The handle stays open for the life of the process, as the functions
    // taken from it do.
    TlsLibrary library;
    bool complete = true;
#define VESK_TLS_LOAD(name)                                                          \
    library.name = reinterpret_cast<decltype(library.name)>(::dlsym(handle, #name)); \
    complete = complete && library.name != nullptr;
    VESK_TLS_FUNCTIONS(VESK_TLS_LOAD)
#undef VESK_TLS_LOAD
    if (!complete)
        return std::nullopt;
    return library;
}

} // namespace

const TlsLibrary* load_tls()
{
    static const std::optional<TlsLibrary> library = open_library();
    return library ? &*library : nullptr;
}

const TlsLibrary& tls_library()
{
    const auto* library = load_tls();
    if (library == nullptr)
        vesk::panic("libssl was used before it was found");
    return *library;
}

} // namespace settings::account_probe::detail
