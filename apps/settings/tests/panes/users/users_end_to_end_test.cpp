// The Users pane inside the real application: operations started through the
// action host are checked, taken by the pane, carried out on the simulated
// machine and polled to their outcome; the pane's own buttons and form change
// the same accounts. Accounts are read back from the system root the machine
// keeps in step, as the pane reads them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include <sys/stat.h>

#include "actions/operation_encoding.hpp"
#include "base/testing/scoped_env.hpp"
#include "base/testing/temp_dir.hpp"
#include "os_actions/services.hpp"
#include "areas/users/local_users.hpp"
#include "panes/users/users_pane.hpp"
#include "runtime/identity.hpp"
#include "sim/machine.hpp"
#include "sim/state_json.hpp"
#include "sim/testing.hpp"
#include "pictures.hpp"
#include "test_support.hpp"
#include "vesk_ui/testing/harness.hpp"
#include "vesk_ui/widgets/text.hpp"
#include "vesk_ui/widgets/text_input.hpp"
#include "sim_backend/services.hpp"
#include "vesk_ui/widgets/button.hpp"

namespace settings {
namespace {

using areas::users::LocalUser;
using vesk_ui::PollOutcome;
using vesk_ui::StartOutcome;
using Op = actions::UserOperation;

// Runs the settings application in a test harness and compares views of the same accounts: the
// pane's model, the account files under a temporary root and the state the simulated machine
// stores. One base prepares the machine and the environment; the application fixture on top adds
// helpers that click, type or start an operation and then run frames until the pane's model is no
// longer busy. Assertions on the result belong after that settling, because a worker supplies the
// answers. The catalogue fixture starts actions by resource id instead of by encoded payload, and
// both ways end in the same outcome handling. Two plain tests build their own application, one to
// query it before it settles and one to write pictures.
constexpr std::uint8_t effect = 1;

// The machine, its system root and the session's name, set up before the
// application is built.
struct UsersMachine {
    // The body runs after the members below are initialised, so the directories, the environment
    // overrides and the machine already exist here. The checks are EXPECT and not ASSERT because a
    // fatal assertion returns from its function, which a constructor does not allow.
    UsersMachine()
    {
        EXPECT_TRUE(machine->publish_system_root(root.path()));
        namespace id = runtime_identity::unix;
        EXPECT_TRUE(id::create_identity(identities.path(), "home", "Home"));
        // The empty label is deliberate: the identity test expects this one to be shown under its
        // identifier, "work".
        EXPECT_TRUE(id::create_identity(identities.path(), "work", ""));
        // Being active is what leaves the "home" row without its buttons until a test activates
        // "work".
        EXPECT_TRUE(id::set_active_identity(identities.path(), "home"));
    }
    // Declaration order matters from here on: the directories come before the overrides that take
    // their paths, and the machine before the services built over it. Destruction goes the other
    // way, so each override is gone before the directory it names.
    testing::IsolatedHome home;
    vesk::testing::TempDir root;
    vesk::testing::TempDir identities;
    vesk::testing::ScopedEnv system_root{"VESK_SYSTEM_ROOT", root.path().string()};
    // The signed-in account. accounts() passes the same name when it reads the files, and the two
    // must agree for its list to equal the pane's.
    vesk::testing::ScopedEnv user{"USER", "ada"};
    vesk::testing::ScopedEnv identity_root{"VESK_IDENTITY_ROOT", identities.path().string()};
    // The tests count on the seed's three accounts: ada, the signed-in administrator, and sam and
    // milo. sam starts as a standard user without automatic login.
    std::shared_ptr<sim::Machine> machine = sim::testing::machine_from(sim::Machine::seed_text());
    os_actions::Services services = sim_backend::services_over(machine);
};

// The machine is a base and not a member so that it is complete before the harness member builds
// the application, which needs the environment overrides in place. It also outlives the harness,
// since bases are destroyed after members.
class UsersApp : public ::testing::Test, protected UsersMachine {
protected:
    UsersApp()
        : harness(
              [this]() -> vesk_ui::WidgetBox {
                  // The raw pointer is taken before the return, which hands ownership to the
                  // harness. It is valid for as long as the harness keeps the application.
                  auto made = SettingsApp::create_over(machine);
                  app = made.get();
                  return made;
              },
              testing::AppHarness::default_options())
    {
        // The application comes to rest on its first section before the switch, so the frames that
        // follow belong to the Users pane.
        harness.run_until_settled(20);
        app->select_pane(sections::users);
        settle();
    }
    // Frames until the pane's worker has answered everything asked of the
    // user service, and the answers are shown.
    void settle()
    {
        // The null check comes first because the pane may not be in the widget tree yet when the
        // first frames run.
        harness.run_until([&] { return pane() != nullptr && !pane()->model().busy(); });
        harness.run_until_settled(20);
    }

    // Builds the list independently of the pane: the names come from the files under the root and
    // the per-account state from the user service. It is loaded again on each call, so lists taken
    // before and after an action can be compared.
    std::vector<LocalUser> accounts()
    {
        return areas::users::load_local_users({vesk::SystemPaths(root.path()), "ada", [&](const std::string& name) {
                                                   return services.users->account_state(name);
                                               }});
    }
    // Returns a copy, because the list it searches lasts only for this call. An empty result means
    // the account is not listed, which the tests use as proof of removal.
    std::optional<LocalUser> account(std::string_view name)
    {
        for (auto& user : accounts())
            if (user.username == name)
                return user;
        return std::nullopt;
    }
    // Reads the machine's own record and goes round the account files, so it works when those
    // cannot be read and gives access to the stored password. An unknown name yields a null value.
    sim::Json stored(const std::string& name)
    {
        return machine
            ->query<sim::Json>("test", [&](const sim::Json& s) -> vesk::Result<sim::Json> {
                const auto* a = sim::find_by(s["users"]["accounts"], "name", name);
                return a ? *a : sim::Json();
            })
            .value();
    }
    // Looked up anew on each call, since leaving the section and coming back builds another pane;
    // a pointer kept across such a switch could dangle.
    const panes::UsersPane* pane()
    {
        auto found = harness.find_by_type("UsersPane");
        return found.empty() ? nullptr : dynamic_cast<const panes::UsersPane*>(found.front());
    }
    // Compares the whole text of a widget, so a sentence that is only part of a longer text does
    // not count as shown.
    bool shows(std::string_view text)
    {
        auto texts = harness.find_by_type("Text");
        return std::any_of(texts.begin(), texts.end(),
                           [&](auto* widget) { return dynamic_cast<vesk_ui::Text*>(widget)->text == text; });
    }
    // Settles whether or not the click landed, and returns whether it did. Callers assert on that
    // result so that a missing button is not mistaken for a click without effect.
    bool click(const std::string& id)
    {
        bool clicked = settings::testing::click_in_view(harness, id);
        settle();
        return clicked;
    }
    // The click moves the keyboard to the field before the text is typed. The function has to
    // return void for ASSERT_TRUE, and a failure here leaves this helper but not the calling test.
    void type_into(const std::string& id, std::string_view text)
    {
        ASSERT_TRUE(settings::testing::click_in_view(harness, id)) << id;
        harness.type_text(text);
        harness.run_until_settled(20);
    }
    // The defaulted comparison lets a test check the success flag and the exact sentence in one
    // expectation.
    struct ActionOutcome {
        bool succeeded;
        std::string text;
        friend bool operator==(const ActionOutcome&, const ActionOutcome&) = default;
    };
    // Goes through the encoded payload, as a caller outside the pane would, so the encoding is
    // tested along with the operation.
    ActionOutcome run(const Op& operation)
    {
        auto payload = actions::operation_payload(operation);
        return outcome_of(harness.start_operation(effect, actions::user_operation_id, payload));
    }
    // A started operation polled to its outcome, and the pane settled.
    ActionOutcome outcome_of(const vesk_ui::ActionHost::Started& started)
    {
        // A refusal at the start leaves nothing to poll, so its sentence is already the outcome.
        if (auto* failed = std::get_if<StartOutcome::Failed>(&started.outcome.value))
            return {false, failed->text};
        // Frames have to run before polling so that the pane can take up the operation.
        harness.run_until_settled(20);
        auto done = settings::testing::poll_until_answered(harness, started.handle);
        // The outcome can arrive before the pane has read the accounts again; settling here lets
        // callers compare the model with the files straight away.
        settle();
        if (auto* completed = std::get_if<PollOutcome::Completed>(&done.value))
            return {true, completed->message};
        if (auto* failed = std::get_if<PollOutcome::Failed>(&done.value))
            return {false, failed->message};
        // Neither completed nor failed. The text matches no expected sentence, so an operation
        // that does not finish shows up as a plain mismatch.
        return {false, "still pending"};
    }
    // Must stay declared before the harness. The factory assigns it while the harness is being
    // constructed, and a later declaration would run this initialiser afterwards and set it back
    // to null.
    SettingsApp* app = nullptr;
    vesk_ui::testing::Harness harness;
};


TEST_F(UsersApp, OperationsThroughTheActionHostReachTheMachine)
{
    ASSERT_NE(pane(), nullptr);
    // The two sam fields give the state expected after the row has run, not before it.
    struct Case {
        Op operation;
        bool succeeded;
        std::string text;
        bool sam_admin;
        bool sam_autologin;
    };
    const std::string updated = "User account updated. ";
    const std::string unchanged = "Nothing changed: ";
    // The rows run in order on one machine, each starting from what the last one left. The first
    // makes sam an administrator, which is why the identical second row reports that nothing
    // changed; reordering them changes the expected sentences.
    const Case cases[] = {
        {Op{Op::SetAdmin{"sam", true}}, true, updated + "sam is now an administrator.", true, false},
        // Already so: at once, and said so.
        {Op{Op::SetAdmin{"sam", true}}, true, unchanged + "sam is already an administrator.", true, false},
        {Op{Op::SetAutologin{"sam", true}}, true, updated + "Automatic login is now on for sam.", true, true},
        {Op{Op::SetAutologin{"sam", true}}, true, unchanged + "automatic login is already on for sam.", true, true},
        {Op{Op::SetAutologin{"sam", false}}, true, updated + "Automatic login is now off for sam.", true, false},
        {Op{Op::SetAdmin{"sam", false}}, true, updated + "sam is now a standard user.", false, false},
        {Op{Op::SetAdmin{"sam", false}}, true, unchanged + "sam is already a standard user.", false, false},
        // The signed-in account is neither changed nor removed.
        {Op{Op::Remove{"ada", false}}, false, "the signed-in user cannot be removed", false, false},
        {Op{Op::SetAdmin{"ada", false}}, false, "User account is no longer available.", false, false},
        {Op{Op::Remove{"nobody-here", false}}, false, "user account is no longer available", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(actions::operation_payload(c.operation));
        EXPECT_EQ(run(c.operation), (ActionOutcome{c.succeeded, c.text}));
        // The status cell and the executor must both be free again after each row, failed ones
        // included, or the next row would be refused because an operation is still running.
        EXPECT_EQ(app->status_cell().get(), OperationStatus::idle());
        EXPECT_FALSE(app->operation_executor().operation_running());
        ASSERT_TRUE(account("sam"));
        // sam is checked even after the rows aimed at ada or at an unknown name, to show that a
        // refused operation does not spill over onto another account.
        EXPECT_EQ(account("sam")->administrator, c.sam_admin);
        EXPECT_EQ(account("sam")->automatic_login, c.sam_autologin);
        ASSERT_TRUE(account("ada"));
        EXPECT_TRUE(account("ada")->administrator);
    }
    // The pane shows the machine after the change.
    EXPECT_EQ(pane()->model().users(), accounts());
}

// An account list that cannot be read says so in the pane, and nothing is
// offered or carried out against it.
TEST_F(UsersApp, AnUnreadableAccountListOffersNoChange)
{
    // The file has to go first, as mkfifo fails on an existing path. A FIFO is unreadable as an
    // account list even for root, whom permission bits would not stop. A plain blocking open would
    // wait for a writer, so getting an outcome also shows that the read does not hang.
    std::filesystem::remove(root.path() / "etc" / "passwd");
    ASSERT_EQ(::mkfifo((root.path() / "etc" / "passwd").c_str(), 0600), 0);
    auto outcome = run(Op{Op::SetAdmin{"sam", true}});
    EXPECT_FALSE(outcome.succeeded);
    EXPECT_TRUE(outcome.text.starts_with("The account list could not be read: ")) << outcome.text;
    // Asks the machine directly, because accounts() depends on the file that has just been
    // replaced.
    EXPECT_FALSE(stored("sam").value("admin", false));
    // The pane as it is built afresh.
    app->select_pane(sections::about);
    harness.run_until_settled(20);
    app->select_pane(sections::users);
    settle();
    ASSERT_NE(pane(), nullptr);
    ASSERT_TRUE(pane()->model().unreadable());
    EXPECT_TRUE(shows(*pane()->model().unreadable()));
    // A failed read must not look like a machine without accounts.
    EXPECT_FALSE(shows("No regular login accounts found on this device. Add one below."));
    EXPECT_EQ(harness.find_by_id("settings.users.add"), nullptr);
}

// The catalogue answers with the accounts as they are when asked: a caller
// that lists, acts and lists again sees each change, however long it waits
// between, and the action it starts carries what the listing offered.
class UsersCatalogue : public UsersApp {
protected:
    // The result points into the given list, so the caller has to keep that list in a variable for
    // as long as it uses the section.
    const vesk_actions::Resource* users_section(const std::vector<vesk_actions::Resource>& listed)
    {
        for (const auto& root : listed)
            if (const auto* found = root.find("settings.section:users"))
                return found;
        return nullptr;
    }
    std::optional<vesk_actions::Resource> resolved(std::string_view id) { return harness.resolve(id); }
    // The bracketed texts stand in for a label, so a failed comparison tells whether the resource
    // or the action was missing.
    std::string label_of(std::string_view id, std::string_view verb)
    {
        auto resource = resolved(id);
        if (!resource)
            return "(no resource)";
        for (const auto& action : resource->actions)
            if (action.verb == verb)
                return action.label;
        return "(no action)";
    }
    // An error from the catalogue, such as an id that no longer resolves, is folded into the same
    // outcome type, so callers compare one shape however far the action got.
    ActionOutcome start(std::string_view id, std::string_view verb)
    {
        auto started = harness.start_action(id, verb);
        if (!started)
            return {false, started.error().text};
        return outcome_of(*started);
    }
};

TEST_F(UsersCatalogue, PromoteThenDemoteLaterEndsStandard)
{
    // One verb serves both directions, and the account's state at the time of listing decides
    // which. While sam is standard, "set-admin" promotes; once sam is an administrator, the same
    // verb demotes, and the label has to say so beforehand.
    EXPECT_EQ(label_of("settings.user:sam", "set-admin"), "Make administrator");
    EXPECT_EQ(start("settings.user:sam", "set-admin"),
              (ActionOutcome{true, "User account updated. sam is now an administrator."}));
    ASSERT_TRUE(account("sam")->administrator);
    // The caller comes back well past any interval a kept list would be
    // read again after.
    harness.advance(std::chrono::seconds(15));
    harness.run_until_settled(20);
    EXPECT_EQ(label_of("settings.user:sam", "set-admin"), "Make standard user");
    EXPECT_EQ(start("settings.user:sam", "set-admin"),
              (ActionOutcome{true, "User account updated. sam is now a standard user."}));
    EXPECT_FALSE(account("sam")->administrator);
    EXPECT_EQ(label_of("settings.user:sam", "set-autologin"), "Enable automatic login");
    EXPECT_EQ(start("settings.user:sam", "set-autologin"),
              (ActionOutcome{true, "User account updated. Automatic login is now on for sam."}));
    EXPECT_EQ(label_of("settings.user:sam", "set-autologin"), "Disable automatic login");
}

TEST_F(UsersCatalogue, ARemovedUserIsNotListedNext)
{
    ASSERT_TRUE(resolved("settings.user:milo"));
    EXPECT_EQ(start("settings.user:milo", "remove-keep-files"),
              (ActionOutcome{true, "User account updated. milo was removed; their files were kept."}));
    EXPECT_FALSE(resolved("settings.user:milo"));
    const auto listed = harness.list_resources();
    const auto* section = users_section(listed);
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->find("settings.user:milo"), nullptr);
    // Finding sam shows that milo is missing because of the removal and not because the section
    // came back empty.
    EXPECT_NE(section->find("settings.user:sam"), nullptr);
    // The account removed meanwhile is refused, by name, and nothing changes.
    const auto before = accounts();
    EXPECT_FALSE(start("settings.user:milo", "set-admin").succeeded);
    // These two requests carry the name in the payload and skip the catalogue, so the refusal has
    // to come from the check made when the operation is carried out.
    EXPECT_EQ(run(Op{Op::SetAdmin{"milo", true}}), (ActionOutcome{false, "user account is no longer available"}));
    EXPECT_EQ(run(Op{Op::Remove{"milo", true}}), (ActionOutcome{false, "user account is no longer available"}));
    EXPECT_EQ(accounts(), before);
}

// The same request twice at once: the second is refused while the first
// runs, the account changes once, and the account files stay whole.
TEST_F(UsersCatalogue, TheSameRequestTwiceAtOnceChangesOnce)
{
    const auto payload = actions::operation_payload(Op{Op::Remove{"milo", true}});
    // No frame runs between the two starts, so the first is still under way when the second
    // arrives. Settling in between would let the first finish, and the test would no longer cover
    // the overlap.
    auto first = harness.start_operation(effect, actions::user_operation_id, payload);
    auto second = harness.start_operation(effect, actions::user_operation_id, payload);
    ASSERT_FALSE(std::holds_alternative<StartOutcome::Failed>(first.outcome.value));
    const auto* refused = std::get_if<StartOutcome::Failed>(&second.outcome.value);
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->text, "another device-local Settings operation is still running");
    const auto done = settings::testing::poll_until_answered(harness, first.handle);
    settle();
    EXPECT_TRUE(std::holds_alternative<PollOutcome::Completed>(done.value));
    // With the first request finished, a third gets past the check for a running operation and is
    // refused for a different reason: the account is gone.
    EXPECT_EQ(run(Op{Op::Remove{"milo", true}}), (ActionOutcome{false, "user account is no longer available"}));
    // Every line of the account file is an account the machine holds.
    const auto now = accounts();
    EXPECT_FALSE(account("milo"));
    ASSERT_TRUE(account("sam"));
    ASSERT_TRUE(account("ada"));
    // The three seed accounts less milo. A duplicated or damaged line that still read as an
    // account would change the count.
    EXPECT_EQ(now.size(), 2u);
}

// Asked as the application starts, the catalogue lists the accounts or says
// they are being read: never an empty list as if the machine had none.
TEST(UsersAtStart, AQueryListsTheAccountsOrSaysTheyAreBeingRead)
{
    // Declared before the harness so that the machine and the environment overrides outlast the
    // application.
    UsersMachine machine;
    vesk_ui::testing::Harness harness([&]() -> vesk_ui::WidgetBox { return SettingsApp::create_over(machine.machine); },
                                      testing::AppHarness::default_options());
    // Asked without settling first. Whether the worker has answered by now is a matter of timing,
    // so both replies are accepted below.
    const auto listed = harness.list_resources();
    const vesk_actions::Resource* section = nullptr;
    for (const auto& root : listed)
        if ((section = root.find("settings.section:users")) != nullptr)
            break;
    ASSERT_NE(section, nullptr);
    std::vector<std::string> ids;
    for (const auto& item : section->children)
        ids.push_back(item.id);
    // The status entry must stand alone to count as "being read". Otherwise the ids must be
    // exactly sam and milo in that order; an empty list fails, and the signed-in ada is not among
    // them.
    if (ids == std::vector<std::string>{"settings.users-status"})
        EXPECT_EQ(section->children[0].title, "Reading the account list\u2026");
    else
        EXPECT_THAT(ids, ::testing::ElementsAre("settings.user:sam", "settings.user:milo"));
}

TEST_F(UsersApp, RemovalThroughTheActionHostKeepsOrDropsTheFiles)
{
    EXPECT_EQ(run(Op{Op::Remove{"milo", false}}),
              (ActionOutcome{true, "User account updated. milo was removed; their files were kept."}));
    EXPECT_FALSE(account("milo"));
    EXPECT_EQ(run(Op{Op::Remove{"sam", true}}),
              (ActionOutcome{true, "User account updated. sam and their files were removed."}));
    EXPECT_FALSE(account("sam"));
    // The machine keeps a list of the homes left behind. The default covers a state without that
    // key, and the exact comparison below shows both that milo's home was kept and that sam's was
    // not.
    auto kept = machine->query<sim::Json>("test", [](const sim::Json& s) -> vesk::Result<sim::Json> {
        return s["users"].value("kept_homes", sim::Json::array());
    });
    EXPECT_EQ(kept.value(), sim::Json::array({"/home/milo"}));
}

TEST_F(UsersApp, TheLastAdministratorStays)
{
    // The roles are set through the service, without the pane. sam is promoted before ada is
    // demoted, because the other order would leave no administrator in between and be refused.
    ASSERT_TRUE(services.users->set_role("sam", true));
    ASSERT_TRUE(services.users->set_role("ada", false));
    EXPECT_EQ(run(Op{Op::Remove{"sam", true}}), (ActionOutcome{false, "The last administrator cannot be removed"}));
    EXPECT_EQ(run(Op{Op::SetAdmin{"sam", false}}), (ActionOutcome{false, "At least one administrator must remain"}));
    EXPECT_TRUE(account("sam")->administrator);
    // The demotion ran last, so its sentence and not the removal's is the one the model holds.
    EXPECT_EQ(pane()->model().last_error(), "At least one administrator must remain");
}

TEST_F(UsersApp, NamesThatAreNotAccountNamesAreRefused)
{
    const auto before = accounts();
    // Slashes and dots could change a path built from the name, a colon separates fields in a
    // passwd line, and a leading dash can read as a command option. Blanks at the ends are refused
    // here, whereas the form trims them. Nine names with three operations each make 27 refusals.
    for (std::string name : {"a/b", "../sam", "sam:x", "sam ", " sam", "two words", "-sam", "--help", ""}) {
        SCOPED_TRACE(name);
        for (const Op& operation : {Op{Op::SetAdmin{name, true}}, Op{Op::SetAutologin{name, true}},
                                    Op{Op::Remove{name, true}}}) {
            auto outcome = run(operation);
            EXPECT_FALSE(outcome.succeeded);
            EXPECT_EQ(outcome.text, "that is not a valid user name");
        }
    }
    EXPECT_EQ(accounts(), before);
}

TEST_F(UsersApp, CreateFromTheFormWithAndWithoutAdministrator)
{
    // typed_name is what goes into the field and name is the account expected from it: "  lee  "
    // must create "lee".
    struct Case {
        std::string full_name;
        std::string typed_name;
        std::string name;
        bool admin;
    };
    const Case cases[] = {{"Lee Wong", "  lee  ", "lee", false}, {"Kit Marlowe", "kit", "kit", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(click("settings.users.add"));
        type_into("users.form.full_name", c.full_name);
        type_into("users.form.username", c.typed_name);
        type_into("users.form.password", "a long enough secret");
        // The box is clicked in the second case alone, so the first also shows that a new account
        // is a standard user unless asked otherwise.
        if (c.admin) {
            ASSERT_TRUE(click("settings.users.form.admin"));
        }
        // The password is in no form key and not in the accessibility tree.
        EXPECT_THAT(harness.accessibility_json(), ::testing::Not(::testing::HasSubstr("enough secret")));
        ASSERT_TRUE(click("settings.users.save"));

        auto made = account(c.name);
        ASSERT_TRUE(made);
        EXPECT_EQ(made->full_name, c.full_name);
        EXPECT_EQ(made->administrator, c.admin);
        // Checked against the machine's record, since neither the pane nor the account list gives
        // the password back.
        EXPECT_TRUE(sim::secret_matches(stored(c.name)["password"].get<std::string>(), "a long enough secret"));
        EXPECT_FALSE(pane()->model().form_open());
        EXPECT_TRUE(pane()->model().new_password()->empty());
        EXPECT_EQ(pane()->model().last_error(), std::nullopt);
        EXPECT_NE(harness.find_by_id("settings.users.account." + c.name), nullptr);
    }
}

TEST_F(UsersApp, EnterInAFieldOfTheFormCreatesTheAccountOnce)
{
    for (const char* field : {"users.form.full_name", "users.form.username", "users.form.password"}) {
        SCOPED_TRACE(field);
        // The count makes a fresh name for each pass: three accounts give "lee3", then "lee4" and
        // "lee5". A fixed name would be refused as a duplicate on the second pass.
        const std::string name = std::string("lee") + std::to_string(accounts().size());
        const std::size_t before = accounts().size();
        ASSERT_TRUE(click("settings.users.add"));
        type_into("users.form.full_name", "Lee Wong");
        type_into("users.form.username", name);
        type_into("users.form.password", "a long enough secret");
        // Typing ended in the password field, so this click moves the keyboard to the field under
        // test before Enter is pressed.
        ASSERT_TRUE(harness.click_id(field));
        harness.press_key(vesk_ui::Key::Enter);
        settle();

        EXPECT_EQ(accounts().size(), before + 1);
        EXPECT_TRUE(account(name));
        // One press: a second would have been refused as a duplicate and
        // opened the form again with its sentence.
        EXPECT_EQ(pane()->model().last_error(), std::nullopt);
        EXPECT_FALSE(pane()->model().form_open());
    }
}

TEST_F(UsersApp, ARefusedPasswordLeavesNoAccountAndTheSameNameWorksNext)
{
    ASSERT_TRUE(click("settings.users.add"));
    type_into("users.form.full_name", "Lee Wong");
    type_into("users.form.username", "lee");
    // The field asks for ten characters, and nine are refused.
    const auto* field = dynamic_cast<vesk_ui::TextInput*>(harness.find_by_id("users.form.password"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->placeholder(), "At least 10 characters");
    type_into("users.form.password", "ninechars");
    ASSERT_TRUE(click("settings.users.save"));
    EXPECT_FALSE(account("lee"));
    EXPECT_EQ(pane()->model().last_error(), "The password must be at least 10 characters");
    EXPECT_TRUE(shows("Could not change the user account: The password must be at least 10 characters."));
    EXPECT_TRUE(pane()->model().form_open());
    EXPECT_TRUE(pane()->model().new_password()->empty());
    // What was typed stays, the password aside, and the keyboard waits in
    // the password field.
    for (auto [id, text] : {std::pair{"users.form.full_name", "Lee Wong"}, std::pair{"users.form.username", "lee"}}) {
        auto* field = dynamic_cast<vesk_ui::TextInput*>(harness.find_by_id(id));
        ASSERT_NE(field, nullptr) << id;
        EXPECT_EQ(field->text(), text) << id;
    }
    ASSERT_NE(harness.runtime().focused(), nullptr);
    EXPECT_EQ(harness.runtime().focused()->widget_id(), "users.form.password");

    // Typed without a click, so the text arrives only if the keyboard really was left in the
    // password field. The save that follows relies on the names kept from the first attempt.
    harness.type_text("much longer now");
    harness.run_until_settled(20);
    ASSERT_TRUE(click("settings.users.save"));
    ASSERT_TRUE(account("lee"));
    EXPECT_EQ(pane()->model().last_error(), std::nullopt);
}

TEST_F(UsersApp, FormRefusesBadNamesWithTheServiceSentence)
{
    for (std::string name : {"a/b", "sam:x", "two words", "-sam"}) {
        SCOPED_TRACE(name);
        // A refused save leaves the form open, so the add button is needed only when the form is
        // closed, as on the first pass.
        if (!pane()->model().form_open()) {
            ASSERT_TRUE(click("settings.users.add"));
        }
        type_into("users.form.username", name);
        // Long enough to pass the length rule, so that rule cannot be the one that answers.
        type_into("users.form.password", "a long enough secret");
        ASSERT_TRUE(click("settings.users.save"));
        ASSERT_TRUE(pane()->model().last_error());
        EXPECT_THAT(*pane()->model().last_error(), ::testing::StartsWith("A username starts with"));
    }
    // Still the three seed accounts: none of the refused names left one behind.
    EXPECT_EQ(accounts().size(), 3u);
}

TEST_F(UsersApp, CancelForgetsWhatWasTyped)
{
    ASSERT_TRUE(click("settings.users.add"));
    type_into("users.form.username", "lee");
    type_into("users.form.password", "a long enough secret");
    ASSERT_TRUE(click("settings.users.cancel"));
    EXPECT_FALSE(pane()->model().form_open());
    EXPECT_TRUE(pane()->model().new_password()->empty());
    // A closed form has no fields to inspect, so it is opened again to show that the name is
    // really gone.
    ASSERT_TRUE(click("settings.users.add"));
    // The quotes are part of the search: it looks for "lee" as a complete string and is not misled
    // by a longer word containing those letters.
    EXPECT_THAT(harness.accessibility_json(), ::testing::Not(::testing::HasSubstr("\"lee\"")));
    EXPECT_FALSE(account("lee"));
}

TEST_F(UsersApp, RowButtonsChangeTheAccount)
{
    // The signed-in account has no buttons.
    EXPECT_EQ(harness.find_by_id("settings.users.role.ada"), nullptr);
    EXPECT_EQ(harness.find_by_id("settings.users.remove.ada"), nullptr);

    // Each button turns in place ("Make standard" after "Make
    // administrator"): the click back comes a moment later, as the second
    // click of a double-click would not count.
    ASSERT_TRUE(click("settings.users.role.sam"));
    EXPECT_TRUE(account("sam")->administrator);
    harness.advance(vesk_ui::double_click_time);
    ASSERT_TRUE(click("settings.users.role.sam"));
    EXPECT_FALSE(account("sam")->administrator);
    ASSERT_TRUE(click("settings.users.autologin.milo"));
    EXPECT_TRUE(account("milo")->automatic_login);
    harness.advance(vesk_ui::double_click_time);
    ASSERT_TRUE(click("settings.users.autologin.milo"));
    EXPECT_FALSE(account("milo")->automatic_login);

    ASSERT_TRUE(click("settings.users.password.sam"));
    type_into("users.password.sam", "a brand new secret");
    ASSERT_TRUE(click("settings.users.password_save.sam"));
    EXPECT_TRUE(sim::secret_matches(stored("sam")["password"].get<std::string>(), "a brand new secret"));
    EXPECT_FALSE(pane()->model().password_open("sam"));
    EXPECT_EQ(harness.find_by_id("users.password.sam"), nullptr);

    // Removal confirms first; the other account is not affected.
    ASSERT_TRUE(click("settings.users.remove.milo"));
    // The first click only asks for confirmation, so the account must still be there.
    EXPECT_TRUE(account("milo"));
    EXPECT_NE(harness.find_by_id("settings.users.confirm_remove_keep.milo"), nullptr);
    EXPECT_EQ(harness.find_by_id("settings.users.confirm_remove.sam"), nullptr);
    harness.advance(vesk_ui::double_click_time);
    ASSERT_TRUE(click("settings.users.confirm_remove.milo"));
    EXPECT_FALSE(account("milo"));
    ASSERT_TRUE(click("settings.users.remove.sam"));
    harness.advance(vesk_ui::double_click_time);
    ASSERT_TRUE(click("settings.users.confirm_remove_keep.sam"));
    EXPECT_FALSE(account("sam"));
}

// Each account's password form opens under its buttons and stays open
// while another opens: nothing above the pressed button moves, and what
// was typed in one form is not lost to the other.
TEST_F(UsersApp, PasswordFormsOpenUnderTheirButtonsOneBesideAnother)
{
    // A missing widget gives an empty optional. Two empty optionals compare equal, so the
    // assertion below on role and button is needed before positions are compared.
    auto rect_of = [&](const std::string& id) {
        auto* widget = harness.find_by_id(id);
        return widget != nullptr ? std::optional(widget->get_rect()) : std::nullopt;
    };
    const auto role = rect_of("settings.users.role.sam");
    const auto button = rect_of("settings.users.password.sam");
    ASSERT_TRUE(role && button);
    ASSERT_TRUE(click("settings.users.password.sam"));
    EXPECT_EQ(rect_of("settings.users.role.sam"), role);
    EXPECT_EQ(rect_of("settings.users.password.sam"), button);
    const auto field = rect_of("users.password.sam");
    ASSERT_TRUE(field);
    EXPECT_GE(field->top, button->bottom);
    type_into("users.password.sam", "kept while milo's opens");

    ASSERT_TRUE(click("settings.users.password.milo"));
    EXPECT_EQ(rect_of("users.password.sam"), field);
    // Cancelling milo's form must close that one alone; sam's typed text is saved afterwards to
    // prove that it survived.
    ASSERT_TRUE(click("settings.users.password_cancel.milo"));
    EXPECT_FALSE(pane()->model().password_open("milo"));
    ASSERT_TRUE(click("settings.users.password_save.sam"));
    EXPECT_TRUE(sim::secret_matches(stored("sam")["password"].get<std::string>(), "kept while milo's opens"));
    EXPECT_FALSE(pane()->model().password_open("sam"));
}

TEST_F(UsersApp, AClickDoesNotCompleteAnOperationTheActionHostStarted)
{
    // The key names a different account and a different change from the click below. Publishing it
    // as pending imitates an operation the action host is waiting on, without one being carried
    // out.
    const std::string key =
        actions::operation_key(actions::user_operation_id, Op{Op::SetAutologin{"milo", true}});
    app->status_cell().publish(OperationStatus::pending(key));
    ASSERT_TRUE(click("settings.users.role.sam"));
    EXPECT_TRUE(account("sam")->administrator);
    // Had the click written its own result here, the host would take sam's role change for the
    // outcome of milo's automatic login.
    EXPECT_EQ(app->status_cell().get(), OperationStatus::pending(key));
}

TEST_F(UsersApp, AStaleCommandChangesNothing)
{
    // The command is put straight into the cell, with no operation started for it, so the status
    // is idle when the pane sees it. That is what makes it stale.
    app->device_local_command_cell().publish(DeviceLocalCommand{Op{Op::SetAdmin{"sam", true}}});
    harness.run_until_settled(20);
    EXPECT_FALSE(account("sam")->administrator);
    EXPECT_EQ(pane()->model().last_error(), "Ignored a stale user-management command.");
    EXPECT_EQ(app->status_cell().get(), OperationStatus::idle());
}

TEST_F(UsersApp, IdentitiesAreUsedAndRemovedFromTheirRows)
{
    ASSERT_EQ(pane()->model().identities().size(), 2u);
    // The active identity offers neither "Use" nor removal; an unlabelled one
    // is titled with its identifier.
    EXPECT_EQ(harness.find_by_id("settings.users.identity.activate.home"), nullptr);
    EXPECT_EQ(harness.find_by_id("settings.users.identity.remove.home"), nullptr);
    EXPECT_TRUE(shows("work"));

    ASSERT_TRUE(click("settings.users.identity.activate.work"));
    // Read back from the identity directory and not from the model. The switch has to come before
    // the removal below, as the active identity offers no remove button.
    EXPECT_EQ(runtime_identity::unix::resolve_active_identity(identities.path())->filename(), "work");
    ASSERT_TRUE(click("settings.users.identity.remove.home"));
    harness.advance(vesk_ui::double_click_time);
    ASSERT_TRUE(click("settings.users.identity.confirm_remove.home"));
    ASSERT_EQ(pane()->model().identities().size(), 1u);
    EXPECT_EQ(pane()->model().identities()[0].id, "work");
}

// The Users page over the seed machine with two identities:
// docs/panes/users.png, -dark.png and -2x.png.
TEST(UsersPicture, Page)
{
    VESK_SKIP_UNLESS_WRITING_PICTURES();
    // Each picture gets its own machine and application, so nothing carries over from one set of
    // options to the next.
    for (const auto& picture : settings::testing::pane_pictures("users")) {
        UsersMachine machine;
        vesk_ui::testing::Harness harness(
            [&]() -> vesk_ui::WidgetBox {
                auto made = SettingsApp::create_over(machine.machine);
                made->select_pane(sections::users);
                return made;
            },
            picture.options());
        // The same wait as the fixture's settle(), written out because this test has no fixture.
        // Without it a picture could catch the page while the accounts are still being read.
        harness.run_until([&] {
            auto found = harness.find_by_type("UsersPane");
            return !found.empty() && !dynamic_cast<const panes::UsersPane*>(found.front())->model().busy();
        });
        harness.run_until_settled(20);
        picture.write(harness);
    }
}

} // namespace
} // namespace settings
