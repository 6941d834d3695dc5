// The application in a real window, driven through the launcher's own loop:
// frames come only when the loop wakes, as they do for a person; callers
// reach it through the loop's action socket.
#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/testing/scoped_env.hpp"
#include "base/testing/temp_dir.hpp"
#include "lib.hpp"
#include "os_actions/services.hpp"
#include "os_actions/users.hpp"
#include "pane_id.hpp"
#include "panes/shared/call_gate.hpp"
#include "areas/users/local_users.hpp"
#include "panes/users/users_pane.hpp"
#include "sim/machine.hpp"
#include "sim/testing.hpp"
#include "sim_backend/services.hpp"
#include "settings_app.hpp"
#include "socket_client.hpp"
#include "test_support.hpp"
#include "vesk_ui/runtime.hpp"
#include "vesk_ui/testing/real_loop.hpp"
#include "real_window.hpp"
#include "vesk_ui/widgets/scrollable.hpp"

namespace settings {
namespace {

using Json = testing::SocketClient::Json;
using namespace real_window;
using vesk_ui::Point;
using vesk_ui::Runtime;
using vesk_ui::Widget;
using vesk_ui::testing::RealLoop;


TEST_F(RealWindowTest, AClickWithNoPointerMoveBeforeItOpensTheSection)
{
    start({1280, 800});
    if (!loop_)
        return;
    auto row = loop_->centre_of("Bluetooth");
    ASSERT_TRUE(row);
    // The window opened away from the pointer: this press is the first the
    // window hears of it, as from a touch screen.
    loop_->click(*row);
    EXPECT_TRUE(eventually([](Runtime& runtime) { return current_title(runtime) == "Bluetooth"; }))
        << "still on " << loop_->last_frame().texts.size() << " texts";
}

TEST_F(RealWindowTest, TheWheelTurnedTowardsThePersonShowsWhatIsBelow)
{
    // At 800 x 600 both the sidebar and the first page reach below the
    // window.
    start({800, 600});
    if (!loop_)
        return;
    struct Case {
        const char* what;
        Point at;
    };
    for (const Case& c : {Case{"the page", Point{560, 400}}, Case{"the sidebar", Point{120, 400}}}) {
        double before = -1;
        ASSERT_TRUE(loop_->on_loop([&](Runtime& runtime) {
            if (auto* scroll = scroll_view_at(runtime, c.at); scroll && scroll->max_offset() > 0)
                before = scroll->offset();
        }));
        ASSERT_GE(before, 0.0) << c.what << " has nothing below it to scroll to";
        loop_->wheel(c.at, -2);
        double down = before;
        EXPECT_TRUE(eventually([&](Runtime& runtime) {
            down = scroll_view_at(runtime, c.at)->offset();
            return down > before;
        })) << c.what << " did not move down";
        // Away from the person brings back what is above.
        loop_->wheel(c.at, 1);
        EXPECT_TRUE(eventually([&](Runtime& runtime) { return scroll_view_at(runtime, c.at)->offset() < down; }))
            << c.what << " did not move up";
    }
}

// A server that takes connections and never answers until it is closed:
// the account check then fails at once, long before its time budget.
class SilentServer {
public:
    SilentServer()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd_, 8) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
    }
    ~SilentServer() { close(); }
    int port() const { return port_; }
    // Connections waiting in the queue are reset.
    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

TEST_F(RealWindowTest, TheAccountCheckAnswerIsPaintedWithNoInputAfterIt)
{
    SilentServer server;
    ASSERT_GT(server.port(), 0);
    start({1280, 1100});
    if (!loop_)
        return;
    auto row = loop_->centre_of("External Accounts");
    ASSERT_TRUE(row);
    loop_->click(*row);
    ASSERT_TRUE(eventually([](Runtime& runtime) { return current_title(runtime) == "External Accounts"; }));
    // The page offers Add once its worker has read the accounts.
    ASSERT_TRUE(
        eventually([](Runtime& runtime) { return with_id(runtime, "settings.accounts.add.webdav") != nullptr; }));
    auto add = loop_->centre_of("settings.accounts.add.webdav");
    ASSERT_TRUE(add);
    loop_->click(*add);
    ASSERT_TRUE(eventually([](Runtime& runtime) { return with_id(runtime, "accounts.form.server") != nullptr; }));
    click_and_type("accounts.form.name", "Files");
    click_and_type("accounts.form.identity", "ada");
    click_and_type("accounts.form.server", "https://127.0.0.1:" + std::to_string(server.port()) + "/dav");
    click_and_type("accounts.form.password", "pw");
    auto save = loop_->centre_of("settings.accounts.form.save");
    ASSERT_TRUE(save);
    loop_->click(*save);
    ASSERT_TRUE(loop_->wait_for_text("Checking the account before saving"));
    // One check at a time.
    bool save_enabled = true;
    ASSERT_TRUE(loop_->on_loop(
        [&](Runtime& runtime) { save_enabled = with_id(runtime, "settings.accounts.form.save")->is_enabled(); }));
    EXPECT_FALSE(save_enabled);

    // No input from here on: the check's thread alone must bring the answer
    // to the screen.
    server.close();
    auto answer = loop_->wait_for_text("Could not save");
    ASSERT_TRUE(answer) << "the answer was not painted without input";
}

const panes::UsersPane* users_pane(Runtime& runtime)
{
    return dynamic_cast<const panes::UsersPane*>(
        find_widget(runtime.root(), [](Widget& w) { return w.type_name() == "UsersPane"; }));
}

TEST_F(RealWindowTest, EnterInTheNewUserFormCreatesTheAccountOnce)
{
    // Accounts are read from the system root the machine keeps in step.
    vesk::testing::TempDir root;
    vesk::testing::ScopedEnv system_root("VESK_SYSTEM_ROOT", root.path().string());
    vesk::testing::ScopedEnv user("USER", "ada");
    auto machine = sim::testing::machine_from(sim::Machine::seed_text());
    ASSERT_TRUE(machine->publish_system_root(root.path()));
    start({1280, 1000}, machine);
    if (!loop_)
        return;
    auto row = loop_->centre_of("Users");
    ASSERT_TRUE(row);
    loop_->click(*row);
    ASSERT_TRUE(eventually([](Runtime& runtime) { return with_id(runtime, "settings.users.add") != nullptr; }));
    auto add = loop_->centre_of("settings.users.add");
    ASSERT_TRUE(add);
    loop_->click(*add);
    ASSERT_TRUE(eventually([](Runtime& runtime) { return with_id(runtime, "users.form.password") != nullptr; }));
    std::size_t before = 0;
    ASSERT_TRUE(loop_->on_loop([&](Runtime& runtime) { before = users_pane(runtime)->model().users().size(); }));
    click_and_type("users.form.full_name", "Lee Wong");
    click_and_type("users.form.username", "lee");
    click_and_type("users.form.password", "a long enough secret");
    loop_->key(vesk_ui::Key::Enter);

    ASSERT_TRUE(eventually([&](Runtime& runtime) {
        return users_pane(runtime)->model().users().size() == before + 1 && with_id(runtime, "settings.users.account.lee");
    }));
    // A second press would have been refused as a duplicate and opened the
    // form again with its sentence; give the loop its turns to show one.
    for (int turn = 0; turn < 5; ++turn)
        ASSERT_TRUE(loop_->on_loop([](Runtime&) {}));
    ASSERT_TRUE(loop_->on_loop([&](Runtime& runtime) {
        const auto& model = users_pane(runtime)->model();
        EXPECT_EQ(model.users().size(), before + 1);
        EXPECT_EQ(model.last_error(), std::nullopt);
        EXPECT_FALSE(model.form_open());
    }));
}

TEST_F(RealWindowTest, TheSidebarArrowKeysMoveThroughTheSections)
{
    start({1280, 800});
    if (!loop_)
        return;
    auto search = loop_->centre_of("settings.search");
    ASSERT_TRUE(search);
    loop_->click(*search);
    ASSERT_TRUE(eventually([](Runtime& runtime) { return focused_id(runtime) == "settings.search"; }));
    loop_->key(vesk_ui::Key::Tab);
    loop_->key(vesk_ui::Key::ArrowDown);
    EXPECT_TRUE(eventually([](Runtime& runtime) {
        return current_title(runtime) == "Bluetooth" && focused_id(runtime) == "Bluetooth";
    }));
    loop_->key(vesk_ui::Key::End);
    const std::string last(PaneId(sidebar_order.back()).title());
    EXPECT_TRUE(eventually([&](Runtime& runtime) {
        return current_title(runtime) == last && focused_id(runtime) == last;
    }));
    loop_->key(vesk_ui::Key::Home);
    EXPECT_TRUE(eventually([](Runtime& runtime) { return current_title(runtime) == "Network"; }));
}

TEST_F(RealWindowTest, EnterInTheSearchFieldOpensTheResult)
{
    start({1280, 800});
    if (!loop_)
        return;
    // Ctrl+F from anywhere, then the query and Enter.
    loop_->key(vesk_ui::Key::Character, vesk_ui::Modifiers{.ctrl = true}, 'f');
    ASSERT_TRUE(eventually([](Runtime& runtime) { return focused_id(runtime) == "settings.search"; }));
    loop_->type("compose");
    loop_->key(vesk_ui::Key::Enter);
    EXPECT_TRUE(eventually([](Runtime& runtime) { return current_title(runtime) == "Mouse & Keyboard"; }));
}

// A keystroke in the search field is one repaint: the letter in the field and
// the sidebar's results come on screen together, never the letter first and
// the results a frame later.
TEST_F(RealWindowTest, ASearchKeystrokeShowsTheLetterAndTheResultsInOneRepaint)
{
    start({1280, 800});
    if (!loop_)
        return;
    loop_->key(vesk_ui::Key::Character, vesk_ui::Modifiers{.ctrl = true}, 'f');
    ASSERT_TRUE(eventually([](Runtime& runtime) { return focused_id(runtime) == "settings.search"; }));
    const std::uint64_t before = loop_->last_frame().number;

    loop_->type("w");
    ASSERT_TRUE(loop_->wait_for_frame(
        [&](const vesk_ui::testing::PaintedFrame& frame) { return frame.number > before && frame.shows("RESULTS"); }));
    const auto repaints = loop_->repaints_after(before);
    ASSERT_FALSE(repaints.empty());
    const auto& first = repaints.front();
    auto has_run = [&](std::string_view run) { return std::ranges::find(first.texts, run) != first.texts.end(); };
    EXPECT_TRUE(has_run("w")) << "the first repaint after the keystroke does not show the letter";
    EXPECT_TRUE(has_run("RESULTS")) << "the first repaint after the keystroke does not show the results";
}

// A widget whose accessible label is `label`.
bool labelled(Runtime& runtime, std::string_view label)
{
    return find_widget(runtime.root(), [&](Widget& w) {
               auto node = w.accessibility();
               return node && node->label == label;
           }) != nullptr;
}

TEST_F(RealWindowTest, TheLastOfSixHundredLayoutsIsAddedByKeysAndAnotherByTyping)
{
    // A system root whose layout rules list 600 layouts.
    vesk::testing::TempDir root;
    std::string xml = "<?xml version=\"1.0\"?><xkbConfigRegistry><layoutList>"
                      "<layout><configItem><name>us</name><description>English (US)</description></configItem>"
                      "</layout>";
    for (int i = 0; i < 600; ++i) {
        char number[4];
        std::snprintf(number, sizeof number, "%03d", i % 1000);
        xml += std::string("<layout><configItem><name>l") + number + "</name><description>Layout " + number +
               "</description></configItem></layout>";
    }
    xml += "</layoutList></xkbConfigRegistry>";
    const auto rules = root.path() / "usr/share/X11/xkb/rules/evdev.xml";
    std::filesystem::create_directories(rules.parent_path());
    std::ofstream(rules) << xml;
    vesk::testing::ScopedEnv system_root("VESK_SYSTEM_ROOT", root.path().string());

    start({1280, 800});
    if (!loop_)
        return;
    auto row = loop_->centre_of("Mouse & Keyboard");
    ASSERT_TRUE(row);
    loop_->click(*row);
    ASSERT_TRUE(eventually([](Runtime& runtime) { return with_id(runtime, "input.source.add_picker") != nullptr; }));
    ASSERT_TRUE(loop_->on_loop([](Runtime& runtime) { runtime.focus(with_id(runtime, "input.source.add_picker")); }));
    loop_->key(vesk_ui::Key::Enter);
    loop_->key(vesk_ui::Key::End);
    loop_->key(vesk_ui::Key::Enter);
    EXPECT_TRUE(eventually([](Runtime& runtime) { return labelled(runtime, "Remove Layout 599"); }));
    // The keyboard stays on the picker: typing finds another.
    loop_->type("layout 123");
    loop_->key(vesk_ui::Key::Enter);
    EXPECT_TRUE(eventually([](Runtime& runtime) { return labelled(runtime, "Remove Layout 123"); }));
}

// The machine's user service, but whether an account logs in by itself is
// answered only once the gate is open.
class GatedUsers final : public os_actions::users::Users {
public:
    explicit GatedUsers(std::shared_ptr<os_actions::users::Users> inner) : inner_(std::move(inner)) {}

    testing::CallGate& gate() { return gate_; }

    vesk::Status create_user(const std::string& name, const std::string& full_name, bool admin) override
    {
        return inner_->create_user(name, full_name, admin);
    }
    vesk::Status create_user_with_password(const std::string& name, const std::string& full_name, bool admin,
                                           const vesk::SecretString& password) override
    {
        return inner_->create_user_with_password(name, full_name, admin, password);
    }
    vesk::Status set_password(const std::string& name, const vesk::SecretString& password) override
    {
        return inner_->set_password(name, password);
    }
    vesk::Status delete_user(const std::string& name, std::uint64_t uid, bool remove_files) override
    {
        return inner_->delete_user(name, uid, remove_files);
    }
    vesk::Status set_role(const std::string& name, bool admin) override { return inner_->set_role(name, admin); }
    vesk::Status set_automatic_login(const std::string& name, bool enabled) override
    {
        return inner_->set_automatic_login(name, enabled);
    }
    vesk::Result<bool> automatic_login(const std::string& name) override
    {
        gate_.pass();
        return inner_->automatic_login(name);
    }

private:
    std::shared_ptr<os_actions::users::Users> inner_;
    testing::CallGate gate_;
};

Json resolve(std::string_view resource) { return {{"op", "resolve"}, {"resource", resource}}; }

// The user items of a resolved Users section, each with its verbs.
std::vector<std::string> users_in(const Json& reply)
{
    std::vector<std::string> out;
    for (const auto& child : reply["resource"].value("children", Json::array())) {
        std::string line = child.value("id", "");
        for (const auto& action : child.value("actions", Json::array()))
            line += " " + action.value("verb", "");
        out.push_back(std::move(line));
    }
    return out;
}

// A caller's query of the Users section through the action socket of the
// window's own loop, with an accounts service whose answers wait until the
// test lets them go (a fault a real service will not produce on demand). The
// query is answered later, from accounts read after it arrived; meanwhile
// the window draws and takes clicks and other callers are answered, so
// nothing held the interface thread.
class UsersQueryOverTheSocket : public RealWindowTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(::chmod(runtime_dir.path().c_str(), 0700), 0);
        ASSERT_TRUE(machine->publish_system_root(system_root.path()));
        auto given = std::make_shared<os_actions::Services>(sim_backend::services_over(machine));
        given->users = users;
        start_loop([given]() -> vesk_ui::WidgetBox { return SettingsApp::create_with(given); },
                   vesk_ui::testing::RealLoopOptions{.size = {1024, 720},
                                                     .application_id = "so.vesk.settings-query-test",
                                                     .serve_actions = true,
                                                     .action_hook = &register_actions});
    }
    void TearDown() override
    {
        users->gate().open();
        loop_.reset();
    }

    std::filesystem::path socket_path() const
    {
        return runtime_dir.path() / "vesk" / "actions" / "so.vesk.settings-query-test.sock";
    }
    void set_reading_wait(std::chrono::milliseconds wait)
    {
        ASSERT_TRUE(loop_->on_loop([&](Runtime& runtime) { runtime.action_host().set_reading_wait(wait); }));
    }

    vesk::testing::TempDir runtime_dir;
    vesk::testing::TempDir system_root;
    vesk::testing::ScopedEnv runtime_env{"XDG_RUNTIME_DIR", runtime_dir.path().string()};
    vesk::testing::ScopedEnv root_env{"VESK_SYSTEM_ROOT", system_root.path().string()};
    vesk::testing::ScopedEnv user_env{"USER", "ada"};
    std::shared_ptr<sim::Machine> machine = sim::testing::machine_from(sim::Machine::seed_text());
    std::shared_ptr<GatedUsers> users = std::make_shared<GatedUsers>(sim_backend::services_over(machine).users);
};

// While the accounts service holds its answer, the query stays open; a
// second caller is answered, and the window draws a click, meanwhile. Once
// the service answers, so is the query, with automatic login offered.
TEST_F(UsersQueryOverTheSocket, IsAnsweredOnceTheAccountsAreReadWhileTheWindowGoesOn)
{
    set_reading_wait(RealLoop::patience);
    testing::SocketClient waiting(socket_path());
    ASSERT_TRUE(waiting.connected());
    ASSERT_TRUE(waiting.send({resolve("settings.section:users")}));
    ASSERT_TRUE(users->gate().wait_for_caller());

    testing::SocketClient other(socket_path());
    const auto about = other.ask(resolve("settings.section:about"));
    EXPECT_EQ(about.value("ok", false), true) << about.dump();
    EXPECT_EQ(about["resource"].value("title", ""), "About");

    const auto drawn = loop_->last_frame().number;
    // A row near the top of the side bar, in view at this window's height.
    const auto row = loop_->centre_of("Bluetooth");
    ASSERT_TRUE(row);
    loop_->click(*row);
    EXPECT_TRUE(
        loop_->wait_for_frame([&](const vesk_ui::testing::PaintedFrame& frame) { return frame.number > drawn; }));
    EXPECT_EQ(waiting.reply(std::chrono::milliseconds(0)), std::nullopt);

    users->gate().open();
    const auto answered = waiting.reply(testing::SocketClient::patience);
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->value("ok", false), true) << answered->dump();
    EXPECT_EQ(users_in(*answered),
              (std::vector<std::string>{"settings.user:sam set-admin set-autologin remove-keep-files remove-files",
                                        "settings.user:milo set-admin set-autologin remove-keep-files remove-files"}));
}

// With the service never answering, the query is answered at its bound
// from what was read after it arrived: the account files, without automatic
// login (which only the service knows), or that the list is being read;
// never the list an earlier query was given.
TEST_F(UsersQueryOverTheSocket, AtItsBoundWithoutTheServiceNoEarlierListIsGiven)
{
    users->gate().open();
    testing::SocketClient client(socket_path());
    ASSERT_TRUE(client.connected());
    ASSERT_EQ(users_in(client.ask(resolve("settings.section:users"))).size(), 2u);

    const auto accounts = areas::users::load_local_users({vesk::SystemPaths(system_root.path()), "ada", nullptr});
    const auto milo =
        std::find_if(accounts.begin(), accounts.end(), [](const auto& user) { return user.username == "milo"; });
    ASSERT_NE(milo, accounts.end());
    ASSERT_TRUE(users->delete_user("milo", milo->uid, false));
    users->gate().close();
    set_reading_wait(std::chrono::milliseconds(200));

    const auto answered = client.ask(resolve("settings.section:users"));
    ASSERT_EQ(answered.value("ok", false), true) << answered.dump();
    const auto now = users_in(answered);
    if (now != std::vector<std::string>{"settings.users-status"})
        EXPECT_EQ(now, (std::vector<std::string>{"settings.user:sam set-admin remove-keep-files remove-files"}));
    else
        EXPECT_EQ(answered["resource"]["children"][0].value("title", ""), "Reading the account list\u2026");
}

} // namespace
} // namespace settings
