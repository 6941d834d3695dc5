/*
 * Drives the journal that lets a change to the account store, the sync statuses and the credential
 * vault be undone as one. A change begins by recording the previous contents, then the files are
 * written, and the journal goes away on completion, after an undo, or once recovery has put the
 * old contents back. The tests compare raw file contents before and after through the fixture's
 * snapshots, and open the vault where the credential itself matters. Failures are caused by
 * damaging files beforehand or from the step callback of the removal, so they strike between two
 * known writes.
 */
#include "account_fixture.hpp"
#include "base/interface_thread.hpp"


namespace accounts::testing {
namespace {

using Journal = AccountRoot;

TEST(JournalRecord, RoundTripsAndReadsItsRules)
{
    AccountMutationJournal journal;
    journal.previous_store.upsert(mail_account("m1"));
    journal.previous_statuses.statuses["m1"] = {AccountSyncHealth::Error, 1, std::nullopt, "x"};
    // The explicit length is needed because the first byte is zero: built from the bare literal,
    // the string would end there and be empty. The byte 255 also shows that bytes are written as
    // unsigned numbers, not as -1.
    journal.previous_vault_ciphertext = std::string("\x00\xff\x7f", 3);
    auto text = journal_text(journal).value();
    EXPECT_NE(text.find(R"("previous_vault_ciphertext":[0,255,127])"), std::string::npos);
    EXPECT_EQ(text.find('\n'), std::string::npos); // compact
    EXPECT_EQ(parse_mutation_journal(text).value(), journal);

    struct Case {
        const char* text;
        const char* error; // empty: readable
    };
    // The vault field may be absent or null, but the other two must be there. The numbers 256 and
    // -1 lie just outside a byte and must not wrap around, and a repeated field is refused instead
    // of letting one of the two win.
    const Case cases[] = {
        {R"({"previous_store":{},"previous_statuses":{}})", ""},
        {R"({"previous_store":{},"previous_statuses":{},"previous_vault_ciphertext":null})", ""},
        {R"({})", "missing field `previous_store`"},
        {R"({"previous_store":{}})", "missing field `previous_statuses`"},
        {R"({"previous_store":{},"previous_statuses":{},"previous_vault_ciphertext":[256]})", "256"},
        {R"({"previous_store":{},"previous_statuses":{},"previous_vault_ciphertext":[-1]})", "-1"},
        {R"({"previous_store":{},"previous_statuses":{}} trailing)", "parse"},
        {R"({"previous_store":{},"previous_store":{},"previous_statuses":{}})", "previous_store"},
    };
    for (const auto& c : cases) {
        auto parsed = parse_mutation_journal(c.text);
        if (*c.error == 0) {
            ASSERT_TRUE(parsed) << c.text << ": " << parsed.error().text;
            EXPECT_EQ(parsed->previous_vault_ciphertext, std::nullopt) << c.text;
        } else {
            ASSERT_FALSE(parsed) << c.text;
            // The expected text is only a fragment, found anywhere in the message, so the wording
            // around it is free to change.
            EXPECT_NE(parsed.error().text.find(c.error), std::string::npos) << c.text << " gave " << parsed.error().text;
        }
    }
}

// No journal counts as success, so a caller can run recovery without first checking whether a
// change was interrupted.
TEST_F(Journal, WithoutAJournalRecoveryChangesNothing)
{
    seed();
    const auto before = snapshot();
    EXPECT_TRUE(recover_interrupted_mutation_in(root()));
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(fs::exists(journal()));
}

TEST_F(Journal, RecoveryRestoresAllThreeAndRemovesTheJournal)
{
    seed();
    const auto before = snapshot();
    // The caller hands over the store and the statuses, while the vault's bytes are picked up from
    // the root. This has to come before the first save below, or the journal would record the new
    // state as the old one.
    ASSERT_TRUE(begin_transaction_in(root(), AccountStore::load_in(root()), AccountSyncStatusStore::load_in(root())));
    EXPECT_EQ(mode_of(journal()), 0600u);

    // A change that got through every store before it was interrupted.
    AccountStore emptied;
    ASSERT_TRUE(emptied.save_in(root()));
    ASSERT_TRUE(AccountSyncStatusStore{}.save_in(root()));
    auto vault = SecretVault::open_in(vault_dir_in(root()));
    vault.put("m1", secret("replaced"));
    ASSERT_TRUE(vault.try_save());

    ASSERT_TRUE(recover_interrupted_mutation_in(root()));
    // This includes the encrypted vault file, so recovery must bring back the very bytes it had,
    // not merely a vault with the same entries.
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(fs::exists(journal()));
    // The snapshot does not cover the vault's key file. Reading the password proves that the
    // restored bytes still open with the key that is there.
    EXPECT_EQ(credential("m1")->secret.expose(), mail_password);
}

// Absence is a state to restore like any other: if recovery left the new vault in place, the
// credential of an abandoned change would survive it.
TEST_F(Journal, NoVaultBeforeTheChangeMeansRecoveryDeletesTheNewOne)
{
    ASSERT_TRUE(begin_transaction_in(root(), AccountStore{}, AccountSyncStatusStore{}));
    EXPECT_EQ(parse_mutation_journal(bytes_of(journal()).value())->previous_vault_ciphertext, std::nullopt);
    auto vault = SecretVault::open_in(vault_dir_in(root()));
    vault.put("m1", secret(mail_password));
    ASSERT_TRUE(vault.try_save());
    ASSERT_TRUE(recover_interrupted_mutation_in(root()));
    EXPECT_FALSE(fs::exists(vault_file()));
    // And with no vault file to delete, recovery succeeds all the same.
    ASSERT_TRUE(begin_transaction_in(root(), AccountStore{}, AccountSyncStatusStore{}));
    EXPECT_TRUE(recover_interrupted_mutation_in(root()));
}

#ifndef NDEBUG
// The journal's writes ask before they touch a file: on the interface
// thread each ends the process with its name and nothing changed.
TEST_F(Journal, AJournalWriteOnTheInterfaceThreadEndsTheProcessNamingIt)
{
    // Forked where it stands, so the child works in this test's own folder.
    GTEST_FLAG_SET(death_test_style, "fast");
    // Seeding and the snapshot happen in the parent process, before any thread is marked, because
    // these steps read and write files themselves.
    seed();
    const auto before = snapshot();
    // Read beforehand: a reading on the interface thread ends the process too.
    const auto store = AccountStore::load_in(root());
    const auto statuses = AccountSyncStatusStore::load_in(root());
    // The statement runs in a forked child, and the mark is made inside it, so the parent is never
    // marked and can go on reading files afterwards. The second argument is a pattern matched
    // against what the child prints to stderr.
    EXPECT_DEATH(
        {
            vesk::InterfaceThreadMark interface_thread;
            (void)begin_transaction_in(root(), store, statuses);
        },
        "accounts::begin_transaction .* would block the interface thread");
    EXPECT_DEATH(
        {
            vesk::InterfaceThreadMark interface_thread;
            (void)recover_interrupted_mutation_in(root());
        },
        "accounts::recover_interrupted_mutation .* would block the interface thread");
    // The child worked in the same folder on disk, so a journal or a changed store it had left
    // behind would show up here.
    EXPECT_FALSE(fs::exists(journal()));
    EXPECT_EQ(snapshot(), before);
}
#endif

TEST_F(Journal, JournalIsOwnerOnlyInAPrivateFolderItCreates)
{
    // The folder must not exist yet; otherwise the 0700 checked below could be the mode of an
    // older folder and not the one the transaction gave it.
    ASSERT_FALSE(fs::exists(accounts_dir_in(root())));
    ASSERT_TRUE(begin_transaction_in(root(), AccountStore{}, AccountSyncStatusStore{}));
    EXPECT_EQ(mode_of(journal()), 0600u);
    EXPECT_EQ(mode_of(accounts_dir_in(root())), 0700u);
    // Completing drops the journal without restoring anything; from then on there is nothing left
    // for a recovery to undo.
    ASSERT_TRUE(complete_transaction_in(root(), "account save"));
    EXPECT_FALSE(fs::exists(journal()));
}

// A journal that cannot be used stays, and blocks every change until it is
// repaired, rather than guessing what the stores held.
TEST_F(Journal, AnInvalidJournalStaysAndRefusesChanges)
{
    seed();
    const auto before = snapshot();
    fs::create_directories(journal().parent_path());
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // next line reads it.
    std::ofstream(journal()) << "{}";
    const std::string expected = "account transaction intent is invalid: missing field `previous_store`";
    EXPECT_EQ(recover_interrupted_mutation_in(root()).error().text, expected);
    // Beginning a new change must not replace the unusable journal, since that would discard the
    // only record of the interrupted one. Recovery, begin and removal therefore all give the same
    // error.
    EXPECT_EQ(begin_transaction_in(root(), AccountStore::load_in(root()), AccountSyncStatusStore::load_in(root())).error().text,
              expected);
    EXPECT_EQ(remove_account_in(root(), AccountKind::Mail, "m1").error().text, expected);
    EXPECT_EQ(bytes_of(journal()), "{}");
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Journal, AJournalWithoutVaultBytesMeansThereWasNoVault)
{
    // The seeded vault matters: recovery has to delete a file that really exists. The empty
    // objects in the journal likewise replace two seeded accounts with an empty store.
    seed();
    fs::create_directories(journal().parent_path());
    std::ofstream(journal()) << R"({"previous_store":{},"previous_statuses":{}})";
    ASSERT_TRUE(recover_interrupted_mutation_in(root()));
    EXPECT_FALSE(fs::exists(vault_file()));
    EXPECT_EQ(AccountStore::load_in(root()), AccountStore{});
}

// Recording a file that exists but could not be read as "nothing" would make
// a recovery erase it: such a change is refused before anything is written.
TEST_F(Journal, BeginRefusesWhatItCouldNotRead)
{
    seed();
    struct Case {
        const char* name;
        // Runs only after a healthy copy of the root has been put aside, and spoils one file, so
        // each error can be traced to that file.
        std::function<void()> damage;
        const char* error;
    };
    const Case cases[] = {
        {"vault unreadable", [&] { block(vault_file()); }, "could not read credential vault: "},
        {"store unreadable", [&] { std::ofstream(store_file()) << "{\"accounts\":["; }, "could not read account metadata: "},
        {"statuses unreadable", [&] { std::ofstream(status_file()) << "[1"; }, "could not read account sync status: "},
    };
    for (const auto& c : cases) {
        vesk::testing::TempDir fresh;
        fs::copy(root(), fresh.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        c.damage();
        const auto before = snapshot();
        // Loading a damaged file still yields an object, so the refusal has to come from begin
        // itself and not from the loading.
        auto begun = begin_transaction_in(root(), AccountStore::load_in(root()), AccountSyncStatusStore::load_in(root()));
        ASSERT_FALSE(begun) << c.name;
        // Searching backwards from position 0 can only match at the very start, so this checks a
        // prefix: the result is 0 or npos.
        EXPECT_EQ(begun.error().text.rfind(c.error, 0), 0u) << c.name << ": " << begun.error().text;
        EXPECT_FALSE(fs::exists(journal())) << c.name;
        EXPECT_FALSE(remove_account_in(root(), AccountKind::Mail, "m1")) << c.name;
        EXPECT_EQ(snapshot(), before) << c.name;
        // Both folders go before the copy returns, because the blocked vault is now a directory
        // with its real file beside it, and a file cannot be copied over a directory.
        fs::remove_all(accounts_dir_in(root()));
        fs::remove_all(vault_dir_in(root()));
        fs::copy(fresh.path(), root(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
}

// An empty result stands for a rollback that worked and leaves the message alone; a failed one is
// joined on with a semicolon, so the first cause stays in front.
TEST(RollbackText, AppendsOnlyAFailedRollback)
{
    EXPECT_EQ(with_rollback_failure("could not x: a", {}), "could not x: a");
    EXPECT_EQ(with_rollback_failure("could not x: a", vesk::fail("b")), "could not x: a; rollback also failed: b");
}

// The optional carries the earlier state of one credential: a value is written back, none means
// there was none and the entry is dropped. The other account's credential has to survive both.
TEST_F(Journal, RestoreSecretPutsBackOrDrops)
{
    seed();
    ASSERT_TRUE(restore_secret_in(root(), "m1", secret("older")));
    EXPECT_EQ(credential("m1")->secret.expose(), "older");
    ASSERT_TRUE(restore_secret_in(root(), "m1", std::nullopt));
    EXPECT_EQ(credential("m1"), std::nullopt);
    EXPECT_EQ(credential("d1")->secret.expose(), dav_password);
}

using RemoveAccount = AccountRoot;

// The second account is there to show that removal is limited to the given id in all three files.
TEST_F(RemoveAccount, RemovesTheAccountItsCredentialAndItsStatusTogether)
{
    seed();
    ASSERT_TRUE(remove_account_in(root(), AccountKind::Mail, "m1"));
    auto store = AccountStore::load_in(root());
    EXPECT_EQ(store.get("m1"), nullptr);
    EXPECT_NE(store.get("d1"), nullptr);
    auto statuses = AccountSyncStatusStore::load_in(root());
    EXPECT_EQ(statuses.get("m1"), nullptr);
    EXPECT_NE(statuses.get("d1"), nullptr);
    EXPECT_EQ(credential("m1"), std::nullopt);
    EXPECT_EQ(credential("d1")->secret.expose(), dav_password);
    EXPECT_FALSE(fs::exists(journal()));
}

// The id exists as a mail account but the caller believes it is WebDAV. The mismatch must be found
// before the journal is written, so there is nothing to undo.
TEST_F(RemoveAccount, ATypeThatChangedIsRefusedBeforeAnyWrite)
{
    seed();
    const auto before = snapshot();
    EXPECT_EQ(remove_account_in(root(), AccountKind::WebDav, "m1").error().text,
              "account type changed before removal; refresh Settings and try again");
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(fs::exists(journal()));
}

// With no stored account there is no type to contradict the caller, so the kind passed here does
// not matter. The leftovers are cleared while the store file keeps its exact bytes.
TEST_F(RemoveAccount, AnUnknownIdStillClearsItsLeftovers)
{
    seed();
    auto statuses = AccountSyncStatusStore::load_in(root());
    statuses.statuses["gone"] = {AccountSyncHealth::Never, std::nullopt, std::nullopt, std::nullopt};
    ASSERT_TRUE(statuses.save_in(root()));
    auto vault = SecretVault::open_in(vault_dir_in(root()));
    vault.put("gone", secret("left-behind"));
    ASSERT_TRUE(vault.try_save());
    const auto store_before = bytes_of(store_file());

    ASSERT_TRUE(remove_account_in(root(), AccountKind::Nextcloud, "gone"));
    EXPECT_EQ(bytes_of(store_file()), store_before);
    EXPECT_EQ(credential("gone"), std::nullopt);
    EXPECT_EQ(AccountSyncStatusStore::load_in(root()).get("gone"), nullptr);
}

// Failures part-way: each undoes what was already removed, and the journal
// stays only when the undo itself failed (so the next start finishes it).
TEST_F(RemoveAccount, AFailedStepUndoesTheEarlierOnes)
{
    struct Case {
        const char* name;
        // The files are blocked when this step is reported, so it is the following write that
        // fails.
        ChangeStep sabotage_after;
        std::vector<fs::path> blocked;
        std::vector<const char*> error_parts;
        bool journal_stays;
    };
    // The order of writes is vault, store, statuses. Blocking the store after VaultWritten leaves
    // one credential to undo; blocking the statuses after StoreWritten leaves two steps to undo.
    // The last case also blocks the files that the undo has to write, so it cannot succeed.
    const Case cases[] = {
        {"store not saved", ChangeStep::VaultWritten, {store_file()}, {"could not remove account metadata: "}, false},
        {"statuses not saved", ChangeStep::StoreWritten, {status_file()}, {"could not remove account sync status: "}, false},
        {"statuses not saved, undo failed",
         ChangeStep::StoreWritten,
         {status_file(), store_file(), vault_file()},
         {"could not remove account sync status: ", "; rollback also failed: ", "; "},
         true},
    };
    for (const auto& c : cases) {
        seed();
        const auto before = snapshot();
        auto removed = remove_account_in(root(), AccountKind::Mail, "m1", [&](ChangeStep step) {
            if (step == c.sabotage_after)
                for (const auto& file : c.blocked)
                    block(file);
        });
        ASSERT_FALSE(removed) << c.name;
        std::size_t at = 0;
        for (const char* part : c.error_parts) {
            // Each search starts where the previous part was found, so the original failure must
            // be named before the rollback failure.
            at = removed.error().text.find(part, at);
            ASSERT_NE(at, std::string::npos) << c.name << ": " << removed.error().text;
        }
        if (!c.journal_stays) {
            EXPECT_EQ(removed.error().text.find("rollback also failed"), std::string::npos) << c.name;
        }
        EXPECT_EQ(fs::exists(journal()), c.journal_stays) << c.name;
        // Recovery must be able to write again. Unblocking returns each file as it was mid-change,
        // for example a vault already without the credential, so in the last case recovery has
        // real work to do.
        for (const auto& file : c.blocked)
            unblock(file);
        // The next start finishes an undo that failed; either way nothing
        // of the removal is left.
        ASSERT_TRUE(recover_interrupted_mutation_in(root())) << c.name;
        const auto after = snapshot();
        EXPECT_EQ(after.store, before.store) << c.name;
        // The journal holds the old vault bytes, so recovery from it restores the whole snapshot.
        // Where the undo worked on the spot, the vault is judged by the credential it yields
        // instead.
        if (c.journal_stays) {
            EXPECT_EQ(after, before) << c.name;
        }
        EXPECT_EQ(credential("m1")->secret.expose(), mail_password) << c.name;
        // Clears both folders so the next case seeds from nothing and inherits no damage.
        fs::remove_all(accounts_dir_in(root()));
        fs::remove_all(vault_dir_in(root()));
    }
}

// A vault that cannot be written (here: a file size limit, which also holds
// for root) fails the removal before anything else changed.
TEST_F(RemoveAccount, AVaultThatCannotBeWrittenChangesNothing)
{
    seed();
    const auto before = snapshot();
    // Optional, so the limit can start inside the callback and end before the checks.
    std::optional<FileSizeLimit> limit;
    auto removed = remove_account_in(root(), AccountKind::Mail, "m1", [&](ChangeStep step) {
        // Waiting for this step lets the journal be written in full; a limit set any earlier would
        // make the journal fail and not the vault.
        if (step == ChangeStep::JournalWritten)
            limit.emplace();
    });
    // The limit holds for the whole process, so it is lifted before the checks write any output of
    // their own.
    limit.reset();
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().text.rfind("could not remove saved credential: ", 0), 0u) << removed.error().text;
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(fs::exists(journal()));
}

// A vault that cannot be read opens empty; removing an account then must
// not report success and leave the credential in the file.
TEST_F(RemoveAccount, AVaultThatCannotBeReadChangesNothing)
{
    seed();
    // Only the key is spoiled. The vault file stays intact but cannot be opened, and the snapshot
    // below proves that it was not replaced by an empty one.
    fs::remove(vault_dir_in(root()) / std::string(SecretVault::key_file_name));
    std::ofstream(vault_dir_in(root()) / std::string(SecretVault::key_file_name)) << "not a key";
    const auto before = snapshot();
    auto removed = remove_account_in(root(), AccountKind::Mail, "m1");
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().text.rfind("could not remove saved credential: the credential vault cannot be read: ", 0),
              0u)
        << removed.error().text;
    EXPECT_EQ(snapshot(), before);
    EXPECT_NE(AccountStore::load_in(root()).get("m1"), nullptr);
    EXPECT_FALSE(fs::exists(journal()));
}

} // namespace
} // namespace accounts::testing
