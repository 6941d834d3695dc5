/*
 * Finds libcups at run time and fills a table of its functions, all or nothing: one missing
 * function counts as no library. The first call of load_cups() makes the attempt and keeps the
 * answer. Callers must ask it before cups(), which panics without a library.
 */
#include "cups_library.hpp"

#include <dlfcn.h>

#include <optional>

#include "base/panic.hpp"

namespace printing_cups::detail {

namespace {

std::optional<CupsLibrary> open_library()
{
    // RTLD_NOW resolves the library's own symbols here, so a broken installation fails now and not
    // in a later call.
    void* handle = ::dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return std::nullopt;
    // The handle stays open for the life of the process, as the functions
    // taken from it do.
    CupsLibrary library;
    bool complete = true;
#define VESK_CUPS_LOAD(name)                                                         \
    library.name = reinterpret_cast<decltype(library.name)>(::dlsym(handle, #name)); \
    complete = complete && library.name != nullptr;
    VESK_CUPS_FUNCTIONS(VESK_CUPS_LOAD)
#undef VESK_CUPS_LOAD
    if (!complete)
        return std::nullopt;
    return library;
}

} // namespace

const CupsLibrary* load_cups()
{
    static const std::optional<CupsLibrary> library = open_library();
    return library ? &*library : nullptr;
}

const CupsLibrary& cups()
{
    const auto* library = load_cups();
    if (library == nullptr)
        vesk::panic("libcups was used before it was found");
    return *library;
}

} // namespace printing_cups::detail
