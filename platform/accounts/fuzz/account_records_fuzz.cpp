// Feeds arbitrary bytes to the readers of the account store and the sync
// statuses (files another process or a restored journal may have written).
#include "accounts/account_store.hpp"
#include "accounts/sync_status.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto store = accounts::parse_account_store(text))
        (void)accounts::account_store_from_json(accounts::to_ordered_json(*store));
    (void)accounts::parse_sync_status_store(text);
    return 0;
}
