/*
 * Makes a change that spans the account store, the sync statuses and the credential vault undoable
 * after a crash. Beginning a transaction records the prior content of the three in one journal
 * file; clearing removes that journal and so makes the change final. A journal still present means
 * the change did not finish, and recovery writes the recorded content back before removing it. The
 * functions here expect their caller to hold the account files' lock, except
 * recover_interrupted_mutation_in, which takes it.
 */
#include "accounts/account_journal.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include "account_lock.hpp"
#include "accounts/account_changes.hpp"
#include "accounts/paths.hpp"
#include "atomic_file/atomic_file.hpp"
#include "base/interface_thread.hpp"
#include "base/read_file.hpp"
#include "base/stored_json.hpp"
#include "settings_store/strict_json.hpp"
#include "store_file.hpp"

namespace accounts {

namespace fs = std::filesystem;
using Value = nlohmann::ordered_json;
namespace json = settings_store::json;

// The journal is a file Settings alone keeps; recovering from it puts the
// account files and the vault back as it recorded them, under the account
// files' lock its caller holds. Owner-only, written atomically.
class JournalWrite {
public:
    static vesk::Status write_private(const fs::path& file, std::string_view bytes)
    {
        return atomic_file::write_creating_parent_with_mode({}, file, bytes, 0600);
    }
};

namespace {

constexpr std::string_view journal_keys[] = {"previous_store", "previous_statuses", "previous_vault_ciphertext"};
// The journal holds a copy of the vault file; both are small, but a vault of
// many accounts written as byte values is a few times its own size.
constexpr std::size_t journal_size_limit = 64u << 20;

fs::path vault_file_in(const fs::path& root) { return vault_dir_in(root) / SecretVault::file_name; }

// The whole file, none when it does not exist, an error when it exists but
// cannot be read.
vesk::Result<std::optional<std::string>> read_present(const fs::path& file, std::size_t limit, bool json_text)
{
    // A missing file sets ec too, so that one error is let through and becomes the empty result.
    // Others, such as a denied permission, must not pass for absence: the journal would record
    // that there was no vault, and a recovery would then delete the real one.
    std::error_code ec;
    auto status = fs::status(file, ec);
    if (ec && ec != std::errc::no_such_file_or_directory)
        return vesk::fail(file.string() + ": " + ec.message());
    if (!fs::exists(status))
        return std::optional<std::string>();
    if (json_text)
        return std::optional<std::string>(VESK_TRY(vesk::read_stored_json(file, limit)));
    return std::optional<std::string>(VESK_TRY(vesk::read_file(file, limit)));
}

// Makes a deletion in `folder` durable; a folder that cannot be synced is
// left to the file system's own schedule.
void sync_folder(const fs::path& folder)
{
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    (void)::fsync(fd);
    ::close(fd);
}

// Removes `file`; a missing file is success.
vesk::Status remove_durably(const fs::path& file)
{
    vesk::refuse_file_access_on_interface_thread("accounts::remove_durably", file.native());
    std::error_code ec;
    bool removed = fs::remove(file, ec);
    if (ec)
        return vesk::fail(ec.message());
    // Without the sync, a power loss could bring a cleared journal back, and the next recovery
    // would undo a finished change.
    if (removed)
        sync_folder(file.parent_path());
    return {};
}

vesk::Result<fs::path> root_or_fail()
{
    auto root = config_root();
    if (!root)
        return vesk::fail("no config dir");
    return *root;
}

} // namespace

vesk::Result<std::string> journal_text(const AccountMutationJournal& journal)
{
    Value out = Value::object();
    // The raw documents go in when they are objects; otherwise the typed copies stand in, which
    // carry only the members this library knows.
    out["previous_store"] = journal.previous_store_document.is_object() ? journal.previous_store_document
                                                                         : to_ordered_json(journal.previous_store);
    out["previous_statuses"] = journal.previous_statuses_document.is_object()
                                   ? journal.previous_statuses_document
                                   : to_ordered_json(journal.previous_statuses);
    if (journal.previous_vault_ciphertext) {
        // The vault is raw bytes, which a JSON string cannot hold unless they are valid UTF-8, so
        // each becomes a number. Reading them as unsigned char matters: byte 0xC8 is written as
        // 200, while a signed char would turn into 4294967240, which the parser refuses.
        Value bytes = Value::array();
        for (unsigned char c : *journal.previous_vault_ciphertext)
            bytes.push_back(static_cast<unsigned>(c));
        out["previous_vault_ciphertext"] = std::move(bytes);
    } else {
        // null records that there was no vault file; recovery then deletes a vault that the
        // unfinished change created.
        out["previous_vault_ciphertext"] = nullptr;
    }
    // dump throws when a string is not valid UTF-8; the caller gets a failed result instead.
    try {
        return out.dump();
    } catch (const nlohmann::json::exception& e) {
        return vesk::fail(e.what());
    }
}

// Checks the whole journal before returning it, so a recovery does not start from half of one.
// Both documents must be present and must read as a store and as statuses; a missing or null vault
// member means there was no vault.
vesk::Result<AccountMutationJournal> parse_mutation_journal(std::string_view text)
{
    auto value = VESK_TRY(json::parse_strict(text));
    if (!value.is_object())
        return vesk::fail(fmt::format("invalid type: {}, expected struct AccountMutationJournal", json::describe(value)));
    auto f = VESK_TRY(json::Fields::of(value, "AccountMutationJournal", journal_keys));
    for (auto key : {"previous_store", "previous_statuses"})
        if (!f.get(key))
            return vesk::fail(fmt::format("missing field `{}`", key));
    AccountMutationJournal journal;
    journal.previous_store = VESK_TRY(account_store_from_json(*f.get("previous_store")));
    journal.previous_statuses = VESK_TRY(sync_status_store_from_json(*f.get("previous_statuses")));
    // The typed copies above prove that the documents read; these raw ones are what recovery
    // writes.
    journal.previous_store_document = *f.get("previous_store");
    journal.previous_statuses_document = *f.get("previous_statuses");
    if (const Value* bytes = f.get("previous_vault_ciphertext"); bytes && !bytes->is_null()) {
        if (!bytes->is_array())
            return std::unexpected(json::expect_type_error("AccountMutationJournal", "previous_vault_ciphertext", *bytes,
                                                           "a sequence")
                                       .error());
        std::string raw;
        raw.reserve(bytes->size());
        for (const auto& b : *bytes) {
            // Refuses negatives, fractions and anything past one byte: 255 passes, while 256, -1
            // and 12.0 do not.
            if (!b.is_number_unsigned() || b.get<std::uint64_t>() > 255)
                return vesk::fail(fmt::format("invalid value: {}, expected u8", b.dump()));
            raw.push_back(static_cast<char>(b.get<std::uint64_t>()));
        }
        journal.previous_vault_ciphertext = std::move(raw);
    }
    return journal;
}

fs::path journal_path_in(const fs::path& root) { return accounts_dir_in(root) / journal_file_name; }

vesk::Result<fs::path> journal_path() { return journal_path_in(VESK_TRY(root_or_fail())); }

vesk::Status begin_transaction(const AccountStore& store, const AccountSyncStatusStore& statuses)
{
    return begin_transaction_in(VESK_TRY(root_or_fail()), store, statuses);
}

// Call it under the lock and before the first write of a change. When it fails, the change must
// not go ahead, since there may be no record to undo it from.
vesk::Status begin_transaction_in(const fs::path& root, const AccountStore& store, const AccountSyncStatusStore& statuses)
{
    vesk::refuse_file_access_on_interface_thread("accounts::begin_transaction", root.native());
    // A journal left by an earlier change is applied first: writing over it would lose the record
    // of the state to go back to.
    VESK_TRY_VOID(detail::recover_locked(root));
    // A copy that stands for a file it could not read would, once restored,
    // replace that file's content with nothing.
    if (store.load_error())
        return vesk::fail("could not read account metadata: " + *store.load_error());
    if (statuses.load_error())
        return vesk::fail("could not read account sync status: " + *statuses.load_error());
    // Copied byte for byte without opening it, so even a vault that SecretVault cannot read can be
    // put back as it was.
    auto vault = read_present(vault_file_in(root), journal_size_limit, false);
    if (!vault)
        return vesk::fail("could not read credential vault: " + vault.error().text);

    AccountMutationJournal journal{store, statuses, std::move(*vault), Value(), Value()};
    // What the files hold, other programs' members too, is what a recovery
    // puts back; a file not there yet stands as the empty store given.
    std::error_code ec;
    if (fs::exists(store_file(root), ec))
        journal.previous_store_document = detail::stored_document(store_file(root));
    if (fs::exists(status_store_file(root), ec))
        journal.previous_statuses_document = detail::stored_document(status_store_file(root));
    auto text = journal_text(journal);
    if (!text)
        return vesk::fail("could not serialize account transaction: " + text.error().text);
    if (auto written = JournalWrite::write_private(journal_path_in(root), *text); !written)
        return vesk::fail("could not persist account transaction intent: " + written.error().text);
    return {};
}

vesk::Status clear_transaction() { return clear_transaction_in(VESK_TRY(root_or_fail())); }

vesk::Status clear_transaction_in(const fs::path& root)
{
    if (auto removed = remove_durably(journal_path_in(root)); !removed)
        return vesk::fail("could not clear account transaction intent: " + removed.error().text);
    return {};
}

vesk::Status complete_transaction(std::string_view operation)
{
    return complete_transaction_in(VESK_TRY(root_or_fail()), operation);
}

// Ends a change whose files are written. If the journal cannot be removed, a later recovery would
// undo a change already reported as saved, so it is rolled back at once and a failure is returned
// either way; only the message tells whether the rollback worked.
vesk::Status complete_transaction_in(const fs::path& root, std::string_view operation)
{
    auto cleared = clear_transaction_in(root);
    if (cleared)
        return {};
    auto recovered = detail::recover_locked(root);
    if (recovered)
        return vesk::fail(fmt::format("could not complete {}: {}; changes were rolled back", operation,
                                      cleared.error().text));
    return vesk::fail(fmt::format("could not complete {}: {}; recovery also failed: {}", operation,
                                  cleared.error().text, recovered.error().text));
}

vesk::Status recover_interrupted_mutation() { return recover_interrupted_mutation_in(VESK_TRY(root_or_fail())); }

vesk::Status recover_interrupted_mutation_in(const fs::path& root)
{
    vesk::refuse_file_access_on_interface_thread("accounts::recover_interrupted_mutation", root.native());
    auto lock = detail::lock_account_files(root, account_lock_wait);
    if (!lock)
        return vesk::fail("could not recover an interrupted account change: " + lock.error().text);
    return detail::recover_locked(root);
}

// No journal means no unfinished change, and success. Otherwise the store, the statuses and the
// vault are put back in turn and the journal is removed last, so a failure or crash halfway leaves
// it in place and the next run repeats the same writes to the same result.
vesk::Status detail::recover_locked(const fs::path& root)
{
    // Asked before the journal is read, so a write it would make only now
    // and then is refused every time.
    vesk::refuse_file_access_on_interface_thread("accounts::recover_interrupted_mutation", root.native());
    auto text = read_present(journal_path_in(root), journal_size_limit, true);
    if (!text)
        return vesk::fail("could not read account transaction intent: " + text.error().text);
    if (!*text)
        return {};
    // Parsed in full before the first write, so an invalid journal changes no file. It also stays
    // where it is, and a change that recovers first stops with this error.
    auto journal = parse_mutation_journal(**text);
    if (!journal)
        return vesk::fail("account transaction intent is invalid: " + journal.error().text);
    // The files as they were, every member of other programs with them.
    if (auto saved = JournalWrite::write_private(store_file(root), json::pretty(journal->previous_store_document)); !saved)
        return vesk::fail("could not recover account metadata: " + saved.error().text);
    if (auto saved = JournalWrite::write_private(status_store_file(root), json::pretty(journal->previous_statuses_document));
        !saved)
        return vesk::fail("could not recover account sync status: " + saved.error().text);
    const auto vault = vault_file_in(root);
    auto restored = journal->previous_vault_ciphertext
                        ? JournalWrite::write_private(vault, *journal->previous_vault_ciphertext)
                        : remove_durably(vault);
    if (!restored)
        return vesk::fail("could not recover credential vault: " + restored.error().text);
    return clear_transaction_in(root);
}

vesk::Status restore_secret(std::string_view account_id, const std::optional<VaultEntry>& previous)
{
    return restore_secret_in(VESK_TRY(root_or_fail()), account_id, previous);
}

// Undoes one credential through the vault itself and leaves the other entries as they stand, while
// the journal would put back the whole file. No previous entry means the id had none, so its new
// one is removed. The lock is the caller's to hold.
vesk::Status restore_secret_in(const fs::path& root, std::string_view account_id,
                               const std::optional<VaultEntry>& previous)
{
    auto vault = SecretVault::open_in(vault_dir_in(root));
    if (previous)
        vault.put(account_id, *previous);
    else
        vault.remove(account_id);
    return vault.try_save();
}

// Leaves the message as it is when the rollback worked; otherwise the second failure is appended,
// so the first cause still comes first.
std::string with_rollback_failure(std::string message, const vesk::Status& rollback)
{
    if (rollback)
        return message;
    return message + "; rollback also failed: " + rollback.error().text;
}

} // namespace accounts
