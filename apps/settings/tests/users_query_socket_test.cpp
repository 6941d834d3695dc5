// A caller's query of the Users section through the action socket of the
// launcher's own loop, in a real window, with an accounts service whose
// answers wait until the test lets them go (a fault a real service will not
// produce on demand). The query is answered later, from accounts read after
// it arrived; meanwhile the window draws and takes clicks and other callers
// are answered, so nothing held the interface thread.

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "base/testing/scoped_env.hpp"
#include "base/testing/temp_dir.hpp"
#include "lib.hpp"
#include "os_actions/services.hpp"
#include "os_actions/users.hpp"
#include "panes/shared/call_gate.hpp"
#include "panes/users/local_users.hpp"
#include "settings_app.hpp"
#include "sim/machine.hpp"
#include "sim/testing.hpp"
#include "sim_backend/services.hpp"
#include "socket_client.hpp"
#include "test_support.hpp"
#include "vesk_ui/runtime.hpp"
#include "vesk_ui/testing/real_loop.hpp"

namespace settings {
namespace {

using Json = testing::SocketClient::Json;
using vesk_ui::testing::RealLoop;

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

class UsersQueryOverTheSocket : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        auto started = vesk_ui::testing::PrivateDisplay::start(1400, 1000);
        if (started)
            display_ = new vesk_ui::testing::PrivateDisplay(std::move(*started));
        else
            why_ = started.error().text;
    }
    static void TearDownTestSuite()
    {
        delete display_;
        display_ = nullptr;
    }

    void SetUp() override
    {
        if (display_ == nullptr)
            GTEST_SKIP() << "no X server could be started for a real window: " << why_;
        ASSERT_EQ(::chmod(runtime_dir.path().c_str(), 0700), 0);
        ASSERT_TRUE(machine->publish_system_root(system_root.path()));
        auto given = std::make_shared<os_actions::Services>(sim_backend::services_over(machine));
        given->users = users;
        auto started = RealLoop::start(
            *display_, [given]() -> vesk_ui::WidgetBox { return SettingsApp::create_with(given); },
            vesk_ui::testing::RealLoopOptions{.size = {1024, 720},
                                              .application_id = "so.vesk.settings-query-test",
                                              .serve_actions = true,
                                              .action_hook = &register_actions});
        ASSERT_TRUE(started) << started.error().text;
        loop = std::move(*started);
    }
    void TearDown() override
    {
        users->gate().open();
        loop.reset();
    }

    std::filesystem::path socket_path() const
    {
        return runtime_dir.path() / "vesk" / "actions" / "so.vesk.settings-query-test.sock";
    }
    void set_reading_wait(std::chrono::milliseconds wait)
    {
        ASSERT_TRUE(loop->on_loop([&](vesk_ui::Runtime& runtime) { runtime.action_host().set_reading_wait(wait); }));
    }

    static inline vesk_ui::testing::PrivateDisplay* display_ = nullptr;
    static inline std::string why_;

    testing::IsolatedHome home;
    vesk::testing::TempDir runtime_dir;
    vesk::testing::TempDir system_root;
    vesk::testing::ScopedEnv runtime_env{"XDG_RUNTIME_DIR", runtime_dir.path().string()};
    vesk::testing::ScopedEnv root_env{"VESK_SYSTEM_ROOT", system_root.path().string()};
    vesk::testing::ScopedEnv user_env{"USER", "ada"};
    std::shared_ptr<sim::Machine> machine = sim::testing::machine_from(sim::Machine::seed_text());
    std::shared_ptr<GatedUsers> users =
        std::make_shared<GatedUsers>(sim_backend::services_over(machine).users);
    std::unique_ptr<RealLoop> loop;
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

    const auto drawn = loop->last_frame().number;
    const auto row = loop->centre_of("About");
    ASSERT_TRUE(row);
    loop->click(*row);
    EXPECT_TRUE(loop->wait_for_frame([&](const vesk_ui::testing::PaintedFrame& frame) { return frame.number > drawn; }));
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

    const auto accounts = panes::users::load_local_users({vesk::SystemPaths(system_root.path()), "ada", nullptr});
    const auto milo = std::find_if(accounts.begin(), accounts.end(), [](const auto& u) { return u.username == "milo"; });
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
