// Feeds arbitrary bytes to the readers of the account store, the sync
// statuses, the change journal and the older account documents (files
// another process, a crash or a restored journal may have written).
#include "accounts/account_journal.hpp"
#include "accounts/account_records.hpp"
#include "accounts/account_store.hpp"
#include "accounts/sync_status.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto store = accounts::parse_account_store(text))
        (void)accounts::account_store_from_json(accounts::to_ordered_json(*store));
    (void)accounts::parse_sync_status_store(text);
    if (auto journal = accounts::parse_mutation_journal(text)) {
        // What is read back is what was written.
        auto again = accounts::journal_text(*journal);
        if (again && accounts::parse_mutation_journal(*again) != journal)
            std::abort();
        (void)accounts::AccountListing::from_store(journal->previous_store);
    }
    (void)accounts::parse_dav_store(text);
    (void)accounts::parse_nextcloud_store(text);
    return 0;
}
