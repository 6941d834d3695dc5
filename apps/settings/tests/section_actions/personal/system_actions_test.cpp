/*
 * Checks what the storage, printers, users and external accounts sections offer: their ids,
 * titles, children and actions, and the JSON payload an action resolves to. A test builds a
 * section as a value, picks children and actions out of it by id and verb through the shared
 * helpers, and resolves them. Those helpers return references into the section, so a section whose
 * parts are examined over several lines is kept in a named variable. The printers tests read a
 * simulated machine, so a change made there shows only in a section built afterwards. The users
 * and accounts tests pass their input in directly.
 */
#include "section_actions/personal/system_actions.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "accounts/account_store.hpp"
#include "sim/machine.hpp"
#include "sim/testing.hpp"
#include "test_support.hpp"
#include "sim_backend/printing.hpp"

namespace {

using namespace settings::section_actions::personal;
using personal_test::action;
using personal_test::child;
using personal_test::child_ids;
using personal_test::resolve;
using personal_test::verbs;
using settings::actions::AccountOperation;
using testing::ElementsAre;
using vesk_actions::OperationKind;

// The rows are matched by position, so the order in which the section offers its actions is
// checked along with their content.
TEST(StorageSection, FourActionsWithTheirMarks)
{
    const auto section = storage_section();
    EXPECT_EQ(section.id, "settings.section:storage");
    EXPECT_EQ(section.kind, "settings.section");
    EXPECT_EQ(section.title, "Storage");
    struct Row {
        const char* verb;
        const char* label;
        const char* payload;
        bool destructive;
    };
    const Row rows[] = {
        {"cleanup-caches", "Clean application caches", R"("CleanupCaches")", true},
        {"free-synced-files", "Free downloaded synced files", R"("FreeSyncedFiles")", true},
        {"open-disks", "Open Disks", R"("OpenDisks")", false},
        {"open-backups", "Open Backups", R"("OpenBackups")", false},
    };
    // Stops the test on a wrong count, because the loop below indexes the section's actions by the
    // row number and would read past a shorter list.
    ASSERT_EQ(section.actions.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const auto& spec = section.actions[i];
        SCOPED_TRACE(rows[i].verb);
        EXPECT_EQ(spec.verb, rows[i].verb);
        EXPECT_EQ(spec.label, rows[i].label);
        EXPECT_EQ(spec.kind, 1);
        EXPECT_EQ(spec.operation_id, "settings.storage-operation");
        EXPECT_THAT(spec.contract->tags, ElementsAre("device-local", "storage"));
        EXPECT_EQ(spec.is_destructive, rows[i].destructive);
        EXPECT_FALSE(spec.is_privileged);
        EXPECT_TRUE(spec.params.empty());
        // The payload is compared as JSON text, so an operation without fields is a bare string
        // with its quotes: "CleanupCaches" is 15 characters here, not 13. The helper also checks
        // that the encoded operation keeps the action's own id.
        EXPECT_EQ(resolve(spec), rows[i].payload);
    }
}

// The two queues differ in both respects the actions depend on: Office is running and not the
// default, Attic is paused and is the default. The job is sent to Office, which matters at the end
// of the first test, where that queue is removed.
constexpr const char* printing_fixture = R"({
  "printing": {
    "queues": [
      {"name": "Office", "reasons": ["none"], "accepting": true, "paused": false, "online": true},
      {"name": "Attic", "reasons": ["paused"], "accepting": true, "paused": true, "online": true}
    ],
    "default": "Attic",
    "jobs": [
      {"id": "41", "title": "Report", "destination": "Office", "state": "pending"}
    ]
  }
})";

TEST(PrintersSection, QueuesAndJobsFromTheLiveMachine)
{
    auto machine = sim::testing::machine_from(printing_fixture);
    // Works on the same machine the fixture filled, so cancelling a job or removing a queue
    // through it changes what the next call of printers_section reads.
    os_actions::printing::SimPrinting printing(machine);
    const auto section = printers_section(printing);
    EXPECT_EQ(section.id, "settings.section:printers");
    EXPECT_EQ(section.title, "Printers");
    EXPECT_THAT(verbs(section), ElementsAre("refresh", "discover"));
    EXPECT_THAT(personal_test::labels(section), ElementsAre("Refresh printers", "Find network printers"));
    for (const auto& spec : section.actions)
        EXPECT_THAT(spec.contract->tags, ElementsAre("device-local", "printers"));
    EXPECT_EQ(resolve(section.actions[0]), R"("Refresh")");
    EXPECT_EQ(resolve(section.actions[1]), R"("Discover")");
    // Queues come first, in the order of the fixture, and the print jobs follow them in the same
    // list of children.
    EXPECT_THAT(child_ids(section),
                ElementsAre("settings.printer:Office", "settings.printer:Attic", "settings.print-job:41"));

    const auto& office = child(section, "settings.printer:Office");
    EXPECT_EQ(office.kind, "settings.printer");
    EXPECT_EQ(office.title, "Office");
    // Office is offered both changes it can still make: it is not the default, and it is not
    // paused.
    EXPECT_THAT(verbs(office), ElementsAre("set-default", "pause", "remove"));
    EXPECT_THAT(personal_test::labels(office), ElementsAre("Set as default printer", "Pause printer", "Remove printer"));
    for (const auto& spec : office.actions) {
        EXPECT_THAT(spec.contract->tags, ElementsAre("device-local", "printers", "live-queue"));
        // Compares two truth values, so the test fails both when the removal lacks the mark and
        // when another action carries it.
        EXPECT_EQ(spec.is_destructive, spec.verb == "remove") << spec.verb;
    }
    EXPECT_EQ(resolve(action(office, "set-default")), R"({"SetDefault":{"name":"Office"}})");
    // Pausing has no operation of its own. It is SetEnabled with false, and Attic's "enable" below
    // is the same operation with true.
    EXPECT_EQ(resolve(action(office, "pause")), R"({"SetEnabled":{"name":"Office","enabled":false}})");
    EXPECT_EQ(resolve(action(office, "remove")), R"({"Remove":{"name":"Office"}})");

    const auto& attic = child(section, "settings.printer:Attic");
    // Attic already is the default: it is not offered to become it.
    EXPECT_THAT(verbs(attic), ElementsAre("enable", "remove"));
    EXPECT_EQ(action(attic, "enable").label, "Enable printer");
    EXPECT_EQ(resolve(action(attic, "enable")), R"({"SetEnabled":{"name":"Attic","enabled":true}})");

    const auto& job = child(section, "settings.print-job:41");
    EXPECT_EQ(job.kind, "settings.print-job");
    // The title is the job's id, although the fixture also names the job "Report".
    EXPECT_EQ(job.title, "41");
    // A waiting job can be cancelled; there is nothing to send again yet.
    EXPECT_THAT(personal_test::labels(job), ElementsAre("Cancel print job"));
    for (const auto& spec : job.actions) {
        EXPECT_THAT(spec.contract->tags, ElementsAre("device-local", "printers", "live-job"));
        // Unlike removing a queue, cancelling a job is not marked destructive.
        EXPECT_FALSE(spec.is_destructive);
    }
    EXPECT_EQ(resolve(action(job, "cancel")), R"({"CancelJob":{"id":"41"}})");
    // Once cancelled it is offered to be printed again, not cancelled again.
    ASSERT_TRUE(printing.cancel_job("41").has_value());
    // The section has to be built again: the earlier one is a value that still describes the
    // waiting job, and the references taken from it go on showing "cancel".
    const auto cancelled = printers_section(printing);
    const auto& again = child(cancelled, "settings.print-job:41");
    EXPECT_THAT(verbs(again), ElementsAre("retry"));
    EXPECT_EQ(resolve(action(again, "retry")), R"({"RetryJob":{"id":"41"}})");

    // Items follow the machine: a removed queue takes its job with it.
    ASSERT_TRUE(printing.remove_queue("Office").has_value());
    // A temporary section is enough here, because child_ids copies the ids out before the section
    // is destroyed.
    EXPECT_THAT(child_ids(printers_section(printing)), ElementsAre("settings.printer:Attic"));
}

// Queues and jobs are two separate readings, and a failure of one must not hide what the other
// brought or the section's own actions.
TEST(PrintersSection, AFailedQueueListStillOffersTheRest)
{
    auto machine = sim::testing::machine_from(printing_fixture);
    // The fault has to be in place before printers_section runs, since that call is what reads the
    // queues.
    machine->fail_call("printing.queues", "cups is not running", 1);
    os_actions::printing::SimPrinting printing(machine);
    const auto section = printers_section(printing);
    EXPECT_THAT(verbs(section), ElementsAre("refresh", "discover"));
    // Job 41 is still listed although its queue Office is not: a job does not need its queue among
    // the children.
    EXPECT_THAT(child_ids(section), ElementsAre("settings.print-job:41"));

    // Passes two failed readings straight in, without a machine. What is left are the two actions
    // that depend on neither reading.
    const auto nothing = printers_section_from(vesk::fail("down"), vesk::fail("down"));
    EXPECT_THAT(verbs(nothing), ElementsAre("refresh", "discover"));
    EXPECT_TRUE(nothing.children.empty());
}

TEST(UsersSection, EveryUserButTheCurrentOne)
{
    // After the two names the flags stand for administrator, current user and automatic login, in
    // that order, as the results below show. Ada has the second one set and is left out. Sam has
    // the first and the third, so his toggles offer to take both away.
    const std::vector<LocalUser> users = {
        {"ada", "Ada Lovelace", true, true, false},
        {"sam", "Sam Carter", true, false, true},
        {"milo", "", false, false, false},
    };
    const auto section = users_section(users);
    EXPECT_EQ(section.id, "settings.section:users");
    EXPECT_EQ(section.title, "Users");
    EXPECT_TRUE(section.actions.empty());
    // The remaining users keep the order of the input; they are not sorted, or milo would come
    // before sam.
    EXPECT_THAT(child_ids(section), ElementsAre("settings.user:sam", "settings.user:milo"));

    const auto& sam = child(section, "settings.user:sam");
    EXPECT_EQ(sam.kind, "settings.user");
    EXPECT_EQ(sam.title, "Sam Carter");
    EXPECT_THAT(verbs(sam), ElementsAre("set-admin", "set-autologin", "remove-keep-files", "remove-files"));
    // The verbs stay the same whatever the account holds, and only the labels follow its state.
    // Sam is an administrator with automatic login, so both labels name the way back; milo below
    // has neither and gets the opposite pair.
    EXPECT_THAT(personal_test::labels(sam), ElementsAre("Make standard user", "Disable automatic login",
                                                        "Remove account, keep files", "Remove account and files"));
    for (const auto& spec : sam.actions) {
        SCOPED_TRACE(spec.verb);
        EXPECT_EQ(spec.kind, 1);
        EXPECT_EQ(spec.operation_id, "settings.user-operation");
        EXPECT_THAT(spec.contract->tags, ElementsAre("device-local", "users", "live-account"));
        EXPECT_FALSE(spec.is_privileged);
        // Both removals delete an account: the host must confirm them.
        EXPECT_EQ(spec.is_destructive, spec.verb.starts_with("remove-"));
    }
    // A toggle carries the way the caller names, or none: then the job
    // turns the account from what it holds when it runs.
    const vesk_actions::ActionArgs none;
    // Named objects rather than temporaries, because the table below keeps pointers to them and
    // reads them in the loop.
    const auto on = vesk_actions::ActionArgs().with("value", true);
    const auto off = vesk_actions::ActionArgs().with("value", false);
    struct Toggle {
        const char* verb;
        const vesk_actions::ActionArgs* args;
        const char* payload;
    };
    // The argument "value" reaches the payload as it was given, and its absence becomes null. Sam
    // is an administrator, yet without an argument the payload says null and not false: the
    // opposite is not worked out when the action is resolved.
    const Toggle toggles[] = {
        {"set-admin", &none, R"({"SetAdmin":{"username":"sam","admin":null}})"},
        {"set-admin", &on, R"({"SetAdmin":{"username":"sam","admin":true}})"},
        {"set-admin", &off, R"({"SetAdmin":{"username":"sam","admin":false}})"},
        {"set-autologin", &none, R"({"SetAutologin":{"username":"sam","enabled":null}})"},
        {"set-autologin", &on, R"({"SetAutologin":{"username":"sam","enabled":true}})"},
        {"set-autologin", &off, R"({"SetAutologin":{"username":"sam","enabled":false}})"},
    };
    for (const auto& toggle : toggles)
        EXPECT_EQ(resolve(action(sam, toggle.verb), *toggle.args), toggle.payload);
    // Both removals are the one operation Remove and differ only in remove_files, so a mix-up of
    // the two verbs would show in this flag alone.
    EXPECT_EQ(resolve(action(sam, "remove-keep-files")), R"({"Remove":{"username":"sam","remove_files":false}})");
    EXPECT_EQ(resolve(action(sam, "remove-files")), R"({"Remove":{"username":"sam","remove_files":true}})");

    const auto& milo = child(section, "settings.user:milo");
    // Milo's full name is empty in the input, so the account name serves as the title.
    EXPECT_EQ(milo.title, "milo");
    EXPECT_THAT(personal_test::labels(milo), ElementsAre("Make administrator", "Enable automatic login",
                                                         "Remove account, keep files", "Remove account and files"));
}

TEST(UsersSection, AutomaticLoginIsOfferedOnlyWhereItCouldBeRead)
{
    // The sixth value, false here, says that automatic login could not be read. The users in the
    // test above leave it out and are offered the toggle, so its default must count as readable.
    const std::vector<LocalUser> users = {{"sam", "Sam Carter", true, false, false, false}};
    const auto section = users_section(users);
    EXPECT_THAT(verbs(child(section, "settings.user:sam")), ElementsAre("set-admin", "remove-keep-files", "remove-files"));
}

// Without a reading of the moment no user is offered: the section says the
// list is being read, or why it cannot be.
TEST(UsersSection, WithoutAReadingOfTheMomentItSaysWhy)
{
    // A reading can be a list, nothing yet, or a failure. An empty status means that the first
    // child is a user and not a status line.
    struct Case {
        const char* name;
        UsersReading reading;
        std::vector<std::string> children;
        std::string status;
    };
    const std::vector<LocalUser> users = {{"sam", "Sam Carter", false, false, false, true}};
    // In the "cut short" case the status stays empty although a status line is expected, because
    // the check below looks at the first child and there the line comes last, after the users.
    const Case cases[] = {
        {"read", ListedUsers{users}, {"settings.user:sam"}, ""},
        {"cut short", ListedUsers{users, 49504}, {"settings.user:sam", "settings.users-left-out"}, ""},
        {"not yet", std::nullopt, {"settings.users-status"}, "Reading the account list\u2026"},
        {"unreadable", vesk::fail("The account list could not be read: gone"), {"settings.users-status"},
         "The account list could not be read: gone"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto section = users_section_read(c.reading);
        std::vector<std::string> ids;
        for (const auto& item : section.children)
            ids.push_back(item.id);
        // Compares the whole list, so a leftover user beside a status line fails as much as a
        // missing child.
        EXPECT_EQ(ids, c.children);
        if (!c.status.empty()) {
            EXPECT_EQ(section.children[0].title, c.status);
            EXPECT_EQ(section.children[0].kind, "settings.status");
            EXPECT_TRUE(section.children[0].actions.empty());
        }
    }
}

// A list that stops at its bound says how many accounts it left out, so a
// caller never takes it for the whole machine.
TEST(UsersSection, AListCutShortSaysHowManyAreLeftOut)
{
    const std::vector<LocalUser> users = {{"sam", "Sam Carter", false, false, false, true}};
    // The second value counts the accounts beyond those in the list. With one user listed and
    // 49504 left out, the title must say 49504, not the total of 49505. When the value is omitted,
    // as in the "read" case above, no such line is added.
    const auto many = users_section_read(ListedUsers{users, 49504});
    ASSERT_EQ(many.children.size(), 2u);
    EXPECT_EQ(many.children[1].title, "49504 more accounts are not listed here.");
    EXPECT_EQ(many.children[1].kind, "settings.status");
    EXPECT_TRUE(many.children[1].actions.empty());
    // One account left out takes the singular wording, "account is" instead of "accounts are".
    EXPECT_EQ(users_section_read(ListedUsers{users, 1}).children[1].title, "1 more account is not listed here.");
}

// Builds an account with a chosen id, type and display name. The name is set after creation, and
// an empty one is stored as it is, which lets a test reach the fallback title.
accounts::Account account(std::string id, std::string type, std::string name)
{
    auto a = accounts::Account::new_account(std::move(id), std::move(type));
    a.display_name = std::move(name);
    return a;
}

TEST(ExternalAccountsSection, AddActionsAndOneChildPerAccount)
{
    // With no accounts there are no children, but the four ways to add one must still be there.
    const auto empty = external_accounts_section({});
    EXPECT_EQ(empty.id, "settings.section:external_accounts");
    EXPECT_EQ(empty.kind, "settings.accounts");
    EXPECT_EQ(empty.title, "External Accounts");
    EXPECT_TRUE(empty.children.empty());
    EXPECT_THAT(verbs(empty), ElementsAre("add-mail", "add-caldav", "add-webdav", "add-nextcloud"));
    EXPECT_THAT(personal_test::labels(empty), ElementsAre("Add email account", "Add calendar account",
                                                          "Add WebDAV account", "Add Nextcloud account"));
    for (const auto& spec : empty.actions) {
        EXPECT_EQ(spec.kind, 2);
        EXPECT_EQ(spec.effects, (vesk_actions::EffectProperties{0, 0, 0, 0, 1}));
        // The add actions carry no contract, so this loop must not look at tags as the loops over
        // the other sections do.
        EXPECT_FALSE(spec.contract.has_value());
    }
    EXPECT_EQ(resolve(action(empty, "add-nextcloud")), R"({"Add":{"kind":"nextcloud"}})");

    // One account has a display name and the other has none; their types differ as well, which
    // changes the label of the "test" action.
    const auto section = external_accounts_section(
        {account("a1", "email", "Work mail"), account("b2", "webdav", "")});
    EXPECT_THAT(child_ids(section), ElementsAre("settings.account:a1", "settings.account:b2"));
    const auto& mail = child(section, "settings.account:a1");
    EXPECT_EQ(mail.kind, "settings.external-account");
    EXPECT_EQ(mail.title, "Work mail");
    EXPECT_THAT(verbs(mail), ElementsAre("open", "edit", "reauthenticate", "test", "remove"));
    EXPECT_THAT(personal_test::labels(mail), ElementsAre("Open account", "Edit account details", "Sign in again",
                                                         "Verify sign-in", "Remove from this device"));
    struct Row {
        const char* verb;
        int kind;
        const char* payload;
        bool contract;
        bool destructive;
    };
    // Opening, editing and signing in again share kind 2 with the add actions, while testing and
    // removing have kind 1. Only "test" has a contract and only "remove" is destructive.
    const Row rows[] = {
        {"open", 2, R"({"Open":{"id":"a1"}})", false, false},
        {"edit", 2, R"({"Edit":{"id":"a1"}})", false, false},
        {"reauthenticate", 2, R"({"Reauthenticate":{"id":"a1"}})", false, false},
        {"test", 1, R"({"Test":{"id":"a1"}})", true, false},
        {"remove", 1, R"({"Remove":{"id":"a1"}})", false, true},
    };
    // Actions are looked up by verb, so the order of these rows does not matter; the order of the
    // actions was checked above.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.verb);
        const auto& spec = action(mail, row.verb);
        EXPECT_EQ(spec.kind, row.kind);
        EXPECT_EQ(spec.operation_id, "settings.account-operation");
        EXPECT_EQ(spec.contract.has_value(), row.contract);
        EXPECT_EQ(spec.is_destructive, row.destructive);
        EXPECT_EQ(resolve(spec), row.payload);
    }
    EXPECT_THAT(action(mail, "test").contract->tags, ElementsAre("device-local", "accounts", "network-probe"));

    const auto& dav = child(section, "settings.account:b2");
    // The account without a display name is titled with its id.
    EXPECT_EQ(dav.title, "b2");
    // The verb "test" is the same for both accounts but its label depends on the type: "Verify
    // sign-in" for the email account, "Check server reachability" for this one.
    EXPECT_EQ(action(dav, "test").label, "Check server reachability");
}

// A button is bound from separate values instead of from a built section, and has to end up with
// the same operation as the listed action.
TEST(ExternalAccountBinding, ButtonBoundToItsAction)
{
    auto binding = external_account_binding("settings.account:a1", "Work mail", "remove", "Remove from this device",
                                            OperationKind::Effect, AccountOperation::Remove{"a1"}, true);
    // The result may be empty, so the test stops here rather than read through it.
    ASSERT_TRUE(binding);
    EXPECT_EQ(binding->resource_id, "settings.account:a1");
    EXPECT_EQ(binding->verb, "remove");
    EXPECT_TRUE(binding->spec.is_destructive);
    EXPECT_EQ(binding->arguments_for({}), "{}");
    // This is the same text the "remove" row for a1 resolves to above, so pressing the button and
    // starting the listed action ask for one and the same change.
    EXPECT_EQ(binding->spec.resolve({}).payload, R"({"Remove":{"id":"a1"}})");

    // No contract is passed in. The binding has to add the network-probe contract itself, with the
    // same tags the section gives its "test" action.
    auto test = external_account_binding("settings.account:a1", "Work mail", "test", "Verify sign-in",
                                         OperationKind::Effect, AccountOperation::Test{"a1"}, false);
    ASSERT_TRUE(test);
    EXPECT_FALSE(test->spec.is_destructive);
    ASSERT_TRUE(test->spec.contract);
    EXPECT_THAT(test->spec.contract->tags, ElementsAre("device-local", "accounts", "network-probe"));
}

} // namespace
