/*
 * Writes stored files atomically, and only with a document lock that is still held. Both entry
 * points check the lock first and then hand the bytes to atomic_file.
 */
#include "settings_store/store_write.hpp"

#include <fmt/format.h>

#include "atomic_file/atomic_file.hpp"

namespace settings_store {

namespace {

// Tests only that the lock is still held, so the caller must pass the one taken for this file.
vesk::Status check_held(const DocumentLock& held, const std::filesystem::path& file)
{
    // A lock given up (moved from) guards nothing.
    if (!held.holds())
        return vesk::fail(fmt::format("{} is not locked for this change; nothing was changed",
                                      file.filename().string()));
    return {};
}

} // namespace

vesk::Status StoreWrite::write(const DocumentLock& held, const std::filesystem::path& file, std::string_view bytes,
                               std::optional<mode_t> mode)
{
    VESK_TRY_VOID(check_held(held, file));
    // Without a mode, the choice of permissions is left to atomic_file::write.
    if (mode)
        return atomic_file::write_with_mode({}, file, bytes, *mode);
    return atomic_file::write({}, file, bytes);
}

vesk::Status StoreWrite::write_within(const DocumentLock& held, const std::filesystem::path& root,
                                      const std::filesystem::path& file, std::string_view bytes, mode_t mode)
{
    VESK_TRY_VOID(check_held(held, file));
    return atomic_file::write_within({}, root, file, bytes, mode);
}

} // namespace settings_store
