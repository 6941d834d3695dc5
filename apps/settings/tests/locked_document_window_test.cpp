// The window while another program holds settings.json's lock: a press is
// drawn at once, showing the value asked for as pending, and other callers
// of the action socket are answered, all while the lock is held; the change
// is tried once, and is then refused in words when the lock outlasts the
// store's wait, or made as soon as the lock is let go within it. The
// simulated machine's state file takes its changes the same way.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "base/read_file.hpp"
#include "base/testing/scoped_env.hpp"
#include "base/testing/temp_dir.hpp"
#include "os_actions/bluez.hpp"
#include "sim_backend/services.hpp"
#include "lib.hpp"
#include "prefs/prefs.hpp"
#include "real_window.hpp"
#include "settings_app.hpp"
#include "socket_client.hpp"
#include "vesk_ui/widgets/toggle.hpp"
#include "widgets/status_banner.hpp"

namespace settings {
namespace {

using Json = testing::SocketClient::Json;
using namespace real_window;

// Another program that holds the document's lock until it is told to let
// go (or the test ends): a process of its own, as the desktop's components
// are, so the lock is one the application cannot take from it.
class LockHolder {
public:
    explicit LockHolder(const std::filesystem::path& lock_file)
    {
        int held[2];
        int release[2];
        if (::pipe(held) != 0 || ::pipe(release) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(held[0]);
            ::close(release[1]);
            const int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
                ::_exit(1);
            const char byte = 1;
            if (::write(held[1], &byte, 1) != 1)
                ::_exit(2);
            char ignored;
            // Until told to let go, or until the test process is gone.
            (void)::read(release[0], &ignored, 1);
            ::_exit(0);
        }
        ::close(held[1]);
        ::close(release[0]);
        release_ = release[1];
        char byte = 0;
        holding_ = pid_ > 0 && ::read(held[0], &byte, 1) == 1;
        ::close(held[0]);
    }
    ~LockHolder() { let_go(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool holding() const { return holding_; }

    // Lets go of the lock and waits until the holder has ended.
    void let_go()
    {
        if (release_ >= 0) {
            ::close(release_);
            release_ = -1;
        }
        if (pid_ > 0) {
            int status = 0;
            (void)::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool holding_ = false;
};

// Counts the attempts to take the lock: each writer opens the lock file
// once per attempt.
class LockAttempts {
public:
    explicit LockAttempts(const std::filesystem::path& lock_file)
        : fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK))
    {
        if (fd_ >= 0)
            (void)::inotify_add_watch(fd_, lock_file.c_str(), IN_OPEN);
    }
    ~LockAttempts() { ::close(fd_); }
    LockAttempts(const LockAttempts&) = delete;
    LockAttempts& operator=(const LockAttempts&) = delete;

    // The opens seen so far; waits up to `bound` for the first one when
    // none was seen yet.
    int seen(std::chrono::milliseconds bound = std::chrono::milliseconds(0))
    {
        pollfd waiting{fd_, POLLIN, 0};
        if (count_ == 0)
            (void)::poll(&waiting, 1, static_cast<int>(bound.count()));
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if ((event->mask & IN_OPEN) != 0)
                    ++count_;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return count_;
    }

private:
    int fd_;
    int count_ = 0;
};

class LockedDocument : public RealWindowTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(::chmod(runtime_dir.path().c_str(), 0700), 0);
        start_loop([machine = stand_in_machine_.machine()]() -> vesk_ui::WidgetBox {
                       return SettingsApp::create_over(machine);
                   },
                   vesk_ui::testing::RealLoopOptions{.size = {1024, 720},
                                                     .application_id = "so.vesk.settings-lock-test",
                                                     .serve_actions = true,
                                                     .action_hook = &register_actions});
        testing::SocketClient client(socket_path());
        ASSERT_TRUE(client.connected());
        const auto opened = client.ask(
            Json{{"op", "start"}, {"resource", "settings.section:appearance"}, {"action", "open"}, {"args", Json::object()}});
        ASSERT_EQ(opened.value("ok", false), true) << opened.dump();
        ASSERT_TRUE(loop_->wait_for_text("High contrast"));
        std::filesystem::create_directories(settings_file().parent_path());
    }

    std::filesystem::path socket_path() const
    {
        return runtime_dir.path() / "vesk" / "actions" / "so.vesk.settings-lock-test.sock";
    }
    std::filesystem::path settings_file() const { return home_.path() / "config" / "vesk" / "settings.json"; }
    std::filesystem::path lock_file() const { return settings_store_lock(settings_file()); }
    static std::filesystem::path settings_store_lock(std::filesystem::path document)
    {
        document += ".lock";
        return document;
    }

    // What the High contrast switch shows, read on the loop's thread.
    static std::optional<bool> shown_on(vesk_ui::Runtime& runtime)
    {
        if (auto* toggle = dynamic_cast<vesk_ui::Toggle*>(with_id(runtime, "appearance.high_contrast")))
            return toggle->value();
        return std::nullopt;
    }
    std::optional<bool> switch_shows()
    {
        std::optional<bool> on;
        (void)loop_->on_loop([&](vesk_ui::Runtime& runtime) { on = shown_on(runtime); });
        return on;
    }

    // Presses the switch and waits for the frame that draws it on.
    void press_and_see_it_drawn()
    {
        const auto drawn = loop_->last_frame().number;
        const auto centre = loop_->centre_of("appearance.high_contrast");
        ASSERT_TRUE(centre);
        loop_->click(*centre);
        ASSERT_TRUE(loop_->wait_for_frame([&](const vesk_ui::testing::PaintedFrame& frame) {
            return frame.number > drawn && frame.shows("Saving\u2026");
        }));
        EXPECT_EQ(switch_shows(), true);
    }

    // Another client's listing, answered while the change waits for the
    // lock.
    void another_client_is_answered()
    {
        testing::SocketClient other(socket_path());
        ASSERT_TRUE(other.connected());
        const auto listed = other.ask(Json{{"op", "list"}});
        EXPECT_EQ(listed.value("ok", false), true) << listed.dump();
        EXPECT_FALSE(listed.value("resources", Json::array()).empty());
    }

    bool stored_on() { return prefs::load_at(settings_file()).appearance.high_contrast; }

    // Whether the page says `part` in the error style, read on the loop's
    // thread.
    static bool says_error(vesk_ui::Runtime& runtime, std::string_view part)
    {
        return find_widget(runtime.root(), [&](vesk_ui::Widget& widget) {
                   auto* banner = dynamic_cast<widgets::StatusBanner*>(&widget);
                   return banner != nullptr && banner->tone() == widgets::StatusTone::Error &&
                          banner->text().find(part) != std::string::npos;
               }) != nullptr;
    }

    vesk::testing::TempDir runtime_dir;
    vesk::testing::ScopedEnv runtime_env{"XDG_RUNTIME_DIR", runtime_dir.path().string()};
};

// The lock outlasts the store's wait: the change is refused in words, the
// switch goes back, and once the lock is free it is not made after all.
TEST_F(LockedDocument, AChangeThatFindsTheLockHeldIsTriedOnceAndRefusedInWords)
{
    std::ofstream(settings_file()) << R"({"version":1,"zz_other":{"kept":true}})";
    const std::string before = vesk::read_file(settings_file()).value_or("");
    LockHolder holder(lock_file());
    ASSERT_TRUE(holder.holding());
    LockAttempts attempts(lock_file());

    press_and_see_it_drawn();
    another_client_is_answered();
    ASSERT_TRUE(eventually([&](vesk_ui::Runtime& runtime) {
        return says_error(runtime, "Could not change high contrast: settings.json is being changed by another "
                                   "program; nothing was changed") &&
               shown_on(runtime) == false;
    }));
    EXPECT_EQ(attempts.seen(), 1);

    holder.let_go();
    // A round through the loop after the lock is free: nothing tries the
    // refused change again.
    another_client_is_answered();
    ASSERT_TRUE(loop_->on_loop([](vesk_ui::Runtime&) {}));
    EXPECT_EQ(attempts.seen(), 1);
    EXPECT_EQ(vesk::read_file(settings_file()).value_or(""), before);
    EXPECT_EQ(switch_shows(), false);
}

// The lock is let go while the change waits for it: the change is made,
// once, and the page shows it without a word of refusal.
TEST_F(LockedDocument, AChangeThatFindsTheLockHeldIsMadeOnceItIsFree)
{
    std::ofstream(settings_file()) << R"({"version":1,"zz_other":{"kept":true}})";
    LockHolder holder(lock_file());
    ASSERT_TRUE(holder.holding());
    LockAttempts attempts(lock_file());

    const auto centre = loop_->centre_of("appearance.high_contrast");
    ASSERT_TRUE(centre);
    loop_->click(*centre);
    // The change waits for the lock: it is let go at once.
    ASSERT_EQ(attempts.seen(RealLoop::patience), 1);
    holder.let_go();

    // The file is read here, off the window's thread; the window's state on it.
    ASSERT_TRUE(eventually([&](vesk_ui::Runtime& runtime) {
        return !dynamic_cast<SettingsApp&>(runtime.root()).saving_preferences();
    }));
    ASSERT_TRUE(stored_on());
    EXPECT_EQ(switch_shows(), true);
    EXPECT_NE(vesk::read_file(settings_file()).value_or("").find("zz_other"), std::string::npos);
    ASSERT_TRUE(loop_->on_loop(
        [&](vesk_ui::Runtime& runtime) { EXPECT_FALSE(says_error(runtime, "Could not change")); }));
    EXPECT_EQ(attempts.seen(), 1);
}


// Another program holds the simulated machine's state file: Bluetooth's
// switch says its change is on its way, other callers are answered, and
// the change is refused in words and never made once the lock is free.
class LockedMachine : public RealWindowTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(::chmod(runtime_dir.path().c_str(), 0700), 0);
        start_loop([machine = stand_in_machine_.machine()]() -> vesk_ui::WidgetBox {
                       return SettingsApp::create_over(machine);
                   },
                   vesk_ui::testing::RealLoopOptions{.size = {1024, 720},
                                                     .application_id = "so.vesk.settings-machine-lock-test",
                                                     .serve_actions = true,
                                                     .action_hook = &register_actions});
        testing::SocketClient client(socket_path());
        ASSERT_TRUE(client.connected());
        const auto opened = client.ask(Json{
            {"op", "start"}, {"resource", "settings.section:bluetooth"}, {"action", "open"}, {"args", Json::object()}});
        ASSERT_EQ(opened.value("ok", false), true) << opened.dump();
        ASSERT_TRUE(loop_->wait_for_text("Find devices"));
    }

    std::filesystem::path socket_path() const
    {
        return runtime_dir.path() / "vesk" / "actions" / "so.vesk.settings-machine-lock-test.sock";
    }
    std::filesystem::path lock_file() const
    {
        auto lock = *stand_in_machine_.machine()->state_file();
        lock += ".lock";
        return lock;
    }
    bool powered() { return sim_backend::services_over(stand_in_machine_.machine()).bluez->is_powered().value_or(false); }

    vesk::testing::TempDir runtime_dir;
    vesk::testing::ScopedEnv runtime_env{"XDG_RUNTIME_DIR", runtime_dir.path().string()};
};

TEST_F(LockedMachine, AChangeThatFindsTheMachineLockedIsRefusedInWordsWhileOthersAreAnswered)
{
    ASSERT_TRUE(powered());
    LockHolder holder(lock_file());
    ASSERT_TRUE(holder.holding());

    testing::SocketClient client(socket_path());
    ASSERT_TRUE(client.connected());
    const auto started = client.ask(Json{{"op", "start"},
                                         {"resource", "settings.section:bluetooth"},
                                         {"action", "bluetooth"},
                                         {"args", Json{{"value", false}}}});
    ASSERT_EQ(started.value("outcome", ""), "started") << started.dump();
    ASSERT_TRUE(loop_->wait_for_text("Turning Bluetooth off\u2026"));
    {
        testing::SocketClient other(socket_path());
        ASSERT_TRUE(other.connected());
        const auto listed = other.ask(Json{{"op", "list"}});
        EXPECT_EQ(listed.value("ok", false), true) << listed.dump();
    }

    Json reply;
    const auto deadline = std::chrono::steady_clock::now() + RealLoop::patience;
    do
        reply = client.ask(Json{{"op", "poll"}, {"handle", started.value("handle", "")}});
    while (reply.value("outcome", "") == "none" && std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(reply.value("outcome", ""), "failed") << reply.dump();
    EXPECT_NE(reply.dump().find("Could not change Bluetooth power: sim-machine.json is being changed by another "
                                "program; nothing was changed"),
              std::string::npos)
        << reply.dump();
    ASSERT_TRUE(loop_->wait_for_text("Could not change Bluetooth power"));

    holder.let_go();
    // A round through the loop after the lock is free: the refused change is
    // not made after all.
    ASSERT_TRUE(loop_->on_loop([](vesk_ui::Runtime&) {}));
    EXPECT_TRUE(powered());
}

} // namespace
} // namespace settings
