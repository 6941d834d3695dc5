#include "store_file.hpp"

#include "atomic_file/atomic_file.hpp"
#include "base/log.hpp"
#include "base/stored_json.hpp"

namespace accounts::detail {

vesk::Result<std::optional<std::string>> read_if_present(const std::filesystem::path& file)
{
    std::error_code ec;
    auto status = std::filesystem::status(file, ec);
    if (ec && ec != std::errc::no_such_file_or_directory)
        return vesk::fail(file.string() + ": " + ec.message());
    if (!std::filesystem::exists(status))
        return std::optional<std::string>();
    // Account records are small; the cap and the nesting limit keep a damaged
    // file from exhausting memory or the stack of the reader.
    return std::optional<std::string>(VESK_TRY(vesk::read_stored_json(file, 16u << 20)));
}

vesk::Status write_private(const std::filesystem::path& file, std::string_view text)
{
    return atomic_file::write_creating_parent_with_mode(file, text, 0600);
}

} // namespace accounts::detail
