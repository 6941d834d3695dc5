// End-to-end tests of the launcher through the demo program: the headless
// picture, the accessibility dump and the action host socket reached with
// vesk-action.
#include "vesk_test_source_dir.hpp"
#include <algorithm>
#include <cairo.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "base/testing/temp_dir.hpp"
#include "demo_widgets.hpp"
#include "vesk_ui/layout.hpp"
#include "vesk_ui/text.hpp"
#include "vesk_ui/theme.hpp"

extern char** environ;

namespace vesk_ui::launch {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Finished {
    int status = -1;
    std::string out;
    std::string err;
};

// A child process with its own environment and captured output.
class Program {
public:
    // `unset`: inherited variables the child does not get.
    Program(std::vector<std::string> argv, const std::map<std::string, std::string>& env,
            const std::vector<std::string>& unset = {})
    {
        std::vector<std::string> env_lines;
        for (char** e = environ; *e; ++e) {
            std::string line = *e;
            std::string name = line.substr(0, line.find('='));
            if (std::find(unset.begin(), unset.end(), name) != unset.end())
                continue;
            if (!env.contains(name) && !name.starts_with("VESK_UI_") && name != "DISPLAY" && name != "WAYLAND_DISPLAY")
                env_lines.push_back(line);
        }
        for (const auto& [name, value] : env)
            env_lines.push_back(name + "=" + value);
        std::vector<char*> args;
        for (auto& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& e : env_lines)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        int out_pipe[2], err_pipe[2];
        EXPECT_EQ(::pipe2(out_pipe, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(err_pipe, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        EXPECT_EQ(::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data()), 0) << argv[0];
        posix_spawn_file_actions_destroy(&actions);
        ::close(out_pipe[1]);
        ::close(err_pipe[1]);
        out_fd_ = out_pipe[0];
        err_fd_ = err_pipe[0];
    }
    ~Program()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(out_fd_);
        ::close(err_fd_);
    }

    void signal(int sig) { ::kill(pid_, sig); }

    // The first line of standard output, waiting at most `limit`.
    std::string read_line(std::chrono::milliseconds limit)
    {
        std::string line;
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd pfd{out_fd_, POLLIN, 0};
            if (::poll(&pfd, 1, 50) <= 0)
                continue;
            char c;
            if (::read(out_fd_, &c, 1) != 1 || c == '\n')
                break;
            line += c;
        }
        return line;
    }

    // Waits for the end, reading its output meanwhile; a child still running
    // at the limit is killed and reported with status -1.
    Finished finish(std::chrono::milliseconds limit = 20s)
    {
        Finished result;
        auto deadline = std::chrono::steady_clock::now() + limit;
        bool out_open = true, err_open = true;
        while ((out_open || err_open) && std::chrono::steady_clock::now() < deadline) {
            pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
            if (::poll(fds, 2, 50) <= 0)
                continue;
            char buffer[4096];
            for (int i = 0; i < 2; ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP)))
                    continue;
                ssize_t n = ::read(fds[i].fd, buffer, sizeof(buffer));
                if (n <= 0)
                    (i == 0 ? out_open : err_open) = false;
                else
                    (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
            }
        }
        int status = 0;
        if (out_open || err_open) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        } else {
            ::waitpid(pid_, &status, 0);
            result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        pid_ = -1;
        return result;
    }

private:
    pid_t pid_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
};

class DemoProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(root / "runtime");
        fs::permissions(root / "runtime", fs::perms::owner_all);
        env = {{"HOME", (root / "home").string()},
               {"XDG_STATE_HOME", (root / "state").string()},
               {"XDG_RUNTIME_DIR", (root / "runtime").string()},
               // Only read by sanitizer builds of the programs.
               {"LSAN_OPTIONS", std::string("print_suppressions=0:suppressions=") + vesk_test_source_dir() + "/tests/lsan_suppressions.txt"}};
    }

    fs::path socket_path() const { return root / "runtime" / "vesk" / "actions" / "so.vesk.ui-demo.sock"; }

    Finished vesk_action(std::vector<std::string> words)
    {
        std::vector<std::string> argv = {VESK_ACTION_PROGRAM, "--app", "so.vesk.ui-demo", "--timeout", "10"};
        argv.insert(argv.end(), words.begin(), words.end());
        return Program(argv, env).finish();
    }

    vesk::testing::TempDir temp_;
    fs::path root = temp_.path();
    std::map<std::string, std::string> env;
};

// The demo tree laid out as the launcher lays it out at 640 x 480.
std::map<std::string, Rect> demo_layout()
{
    auto demo = demo::make_demo_root();
    LayoutTree tree;
    WidgetRegistry registry;
    TextRenderer text;
    LayoutContext context{.scale = 1.0f, .text = &text};
    NodeId node = demo->build_layout(tree, context, registry);
    tree.compute(node, 640, 480);
    demo->apply_layout(tree, node, Point{0, 0});
    std::map<std::string, Rect> rects;
    std::vector<const Widget*> pending = {demo.get()};
    while (!pending.empty()) {
        const Widget* w = pending.back();
        pending.pop_back();
        if (auto id = w->widget_id())
            rects[*id] = w->get_rect();
        for (const Widget* c : w->children())
            pending.push_back(c);
    }
    return rects;
}

struct Pixel {
    int r, g, b;
    friend bool operator==(const Pixel&, const Pixel&) = default;
};

Pixel pixel_at(cairo_surface_t* surface, double x, double y)
{
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    std::uint32_t argb;
    std::memcpy(&argb, data + static_cast<int>(y) * stride + static_cast<int>(x) * 4, 4);
    return Pixel{static_cast<int>((argb >> 16) & 0xff), static_cast<int>((argb >> 8) & 0xff),
                 static_cast<int>(argb & 0xff)};
}

Pixel pixel_of(Color c)
{
    return Pixel{static_cast<int>(std::lround(c.r * 255)), static_cast<int>(std::lround(c.g * 255)),
                 static_cast<int>(std::lround(c.b * 255))};
}

TEST_F(DemoProgramTest, HeadlessPictureShowsTheBoxesWhereTheLayoutPutThem)
{
    fs::path png = root / "demo.png";
    fs::path dump = root / "demo.json";
    env["VESK_UI_SCREENSHOT"] = png.string();
    env["VESK_UI_A11Y_DUMP"] = dump.string();
    auto done = Program({VESK_UI_DEMO_PROGRAM}, env).finish();
    ASSERT_EQ(done.status, 0) << done.err;

    cairo_surface_t* surface = cairo_image_surface_create_from_png(png.c_str());
    ASSERT_EQ(cairo_surface_status(surface), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(surface), 640);
    EXPECT_EQ(cairo_image_surface_get_height(surface), 480);

    auto rects = demo_layout();
    const std::pair<const char*, Pixel> boxes[] = {
        {"box-red", Pixel{0xd9, 0x3a, 0x3a}},
        {"box-green", Pixel{0x2f, 0xa8, 0x4f}},
        {"box-blue", Pixel{0x2f, 0x6f, 0xd9}},
    };
    Pixel background = pixel_of(Theme::light().colors.background);
    for (const auto& [id, colour] : boxes) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(rects.contains(id));
        Rect r = rects[id];
        ASSERT_TRUE(r.has_area());
        // Inside, clear of the rounded corners, the box's colour; just
        // outside its left and top edges, the background.
        for (Point p : {r.center(), Point{r.left + 8, r.top + 8}, Point{r.right - 9, r.bottom - 9}})
            EXPECT_EQ(pixel_at(surface, p.x, p.y), colour) << p.x << "," << p.y;
        EXPECT_EQ(pixel_at(surface, r.left - 2, r.center().y), background);
        EXPECT_EQ(pixel_at(surface, r.center().x, r.top - 2), background);
    }
    // The green box takes half the width: right of it is background.
    Rect green = rects["box-green"];
    EXPECT_EQ(pixel_at(surface, green.right + 20, green.center().y), background);
    // The caption draws dark text somewhere inside its box.
    Rect caption = rects["caption"];
    bool dark = false;
    for (double y = caption.top; y < caption.bottom && !dark; ++y)
        for (double x = caption.left; x < caption.right && !dark; ++x) {
            Pixel p = pixel_at(surface, x, y);
            dark = p.r + p.g + p.b < 200;
        }
    EXPECT_TRUE(dark);
    cairo_surface_destroy(surface);

    auto tree = nlohmann::json::parse(std::ifstream(dump));
    EXPECT_EQ(tree["role"], "window");
    EXPECT_EQ(tree["label"], "Vesk UI demo");
    std::vector<std::string> ids;
    for (const auto& child : tree["children"]) {
        ids.push_back(child["id"]);
        EXPECT_TRUE(child.contains("value") && child.contains("states") && child.contains("children"));
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"box-red", "box-green", "box-blue", "caption"}));
    EXPECT_EQ(tree["children"][3]["label"], "Vesk UI demo");
}

TEST_F(DemoProgramTest, UnwritablePictureEndsWithAClearMessage)
{
    env["VESK_UI_SCREENSHOT"] = (root / "missing" / "folder" / "x.png").string();
    auto done = Program({VESK_UI_DEMO_PROGRAM}, env).finish();
    EXPECT_EQ(done.status, 1);
    EXPECT_NE(done.err.find("so.vesk.ui-demo: could not write the picture"), std::string::npos) << done.err;
}

// Sends raw lines to the socket and reads as many reply lines back.
std::vector<std::string> raw_exchange(const fs::path& path, const std::string& lines, std::size_t replies)
{
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path.c_str());
    EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)), 0);
    EXPECT_EQ(::send(fd, lines.data(), lines.size(), MSG_NOSIGNAL), static_cast<ssize_t>(lines.size()));
    std::string received;
    std::vector<std::string> out;
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (out.size() < replies && std::chrono::steady_clock::now() < deadline) {
        pollfd pfd{fd, POLLIN, 0};
        if (::poll(&pfd, 1, 50) <= 0)
            continue;
        char buffer[4096];
        ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0)
            break;
        received.append(buffer, static_cast<std::size_t>(n));
        std::size_t end;
        while ((end = received.find('\n')) != std::string::npos) {
            out.push_back(received.substr(0, end));
            received.erase(0, end + 1);
        }
    }
    ::close(fd);
    return out;
}

TEST_F(DemoProgramTest, HeadlessDemoAnswersOnItsSocket)
{
    env["VESK_UI_HEADLESS"] = "1";
    Program demo({VESK_UI_DEMO_PROGRAM}, env);
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!fs::exists(socket_path()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(fs::exists(socket_path()));

    auto list = vesk_action({"list"});
    ASSERT_EQ(list.status, 0) << list.err;
    auto listed = nlohmann::json::parse(list.out);
    ASSERT_EQ(listed["resources"].size(), 3u);
    EXPECT_EQ(listed["resources"][0]["id"], "demo.box:red");
    EXPECT_EQ(listed["resources"][0]["actions"][0]["verb"], "flash");

    auto one = vesk_action({"list", "demo.box:green"});
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(nlohmann::json::parse(one.out)["resources"][0]["title"], "Green box");

    auto flashed = vesk_action({"start", "demo.box:red", "flash"});
    ASSERT_EQ(flashed.status, 0) << flashed.err;
    auto outcome = nlohmann::json::parse(flashed.out);
    EXPECT_EQ(outcome["outcome"], "completed");
    EXPECT_EQ(outcome["message"], "Red box flashed");

    auto refused = vesk_action({"start", "demo.box:red", "flash", R"({"times":0})"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("a box flashes at least once"), std::string::npos) << refused.err;

    auto unknown = vesk_action({"start", "demo.box:purple", "flash"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.err.find("no resource demo.box:purple"), std::string::npos) << unknown.err;

    // Malformed lines are answered with an error, and the same connection
    // goes on serving the next request.
    auto replies = raw_exchange(socket_path(), "{\"op\":\nnot json at all\n{\"op\":\"list\",\"id\":9}\n", 3);
    ASSERT_EQ(replies.size(), 3u);
    for (int i = 0; i < 2; ++i) {
        auto reply = nlohmann::json::parse(replies[i]);
        EXPECT_EQ(reply["ok"], false);
        EXPECT_TRUE(reply["error"].get<std::string>().starts_with("request is not JSON")) << replies[i];
    }
    auto after = nlohmann::json::parse(replies[2]);
    EXPECT_EQ(after["id"], 9);
    EXPECT_EQ(after["ok"], true);

    demo.signal(SIGTERM);
    auto ended = demo.finish();
    EXPECT_EQ(ended.status, 0) << ended.err;
    EXPECT_FALSE(fs::exists(socket_path()));
}

// The guard does not depend on the socket: an instance holding the lock in
// the runtime folder keeps a second start out even with no socket to find.
TEST_F(DemoProgramTest, AHeldInstanceLockKeepsASecondStartOutWithoutASocket)
{
    env["VESK_UI_HEADLESS"] = "1";
    fs::create_directories(root / "runtime" / "vesk" / "instances");
    int held = ::open((root / "runtime" / "vesk" / "instances" / "so.vesk.ui-demo.lock").c_str(),
                      O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    ASSERT_FALSE(fs::exists(socket_path()));
    auto second = Program({VESK_UI_DEMO_PROGRAM}, env).finish();
    ::close(held);
    EXPECT_EQ(second.status, 1) << second.out << second.err;
    EXPECT_NE(second.err.find("is already running"), std::string::npos) << second.err;
    EXPECT_FALSE(fs::exists(socket_path()));
}

// A lock that cannot be taken at all cannot tell whether another instance
// runs: the start ends, saying why, instead of running beside it.
TEST_F(DemoProgramTest, AnUnusableInstanceLockEndsTheStartWithAReason)
{
    env["VESK_UI_HEADLESS"] = "1";
    vesk::testing::TempDir outside;
    struct Case {
        const char* name;
        std::function<void()> spoil;
        const char* reason;
    };
    const Case cases[] = {
        {"the folder is a file",
         [&] {
             fs::create_directories(root / "runtime" / "vesk");
             std::ofstream(root / "runtime" / "vesk" / "instances") << "not a folder\n";
         },
         "instances"},
        {"the lock is a link",
         [&] {
             fs::create_directories(root / "runtime" / "vesk" / "instances");
             fs::create_symlink(outside.path() / "planted.lock",
                                root / "runtime" / "vesk" / "instances" / "so.vesk.ui-demo.lock");
         },
         "so.vesk.ui-demo.lock cannot be opened"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root / "runtime" / "vesk");
        c.spoil();
        auto start = Program({VESK_UI_DEMO_PROGRAM}, env).finish();
        EXPECT_EQ(start.status, 1) << start.out << start.err;
        EXPECT_NE(start.err.find("the instance lock cannot be taken"), std::string::npos) << start.err;
        EXPECT_NE(start.err.find(c.reason), std::string::npos) << start.err;
        EXPECT_FALSE(fs::exists(socket_path()));
        EXPECT_FALSE(fs::exists(outside.path() / "planted.lock"));
    }
}

TEST_F(DemoProgramTest, ASecondStartEndsWithAMessageAndLeavesTheFirstServing)
{
    env["VESK_UI_HEADLESS"] = "1";
    Program first({VESK_UI_DEMO_PROGRAM}, env);
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!fs::exists(socket_path()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(fs::exists(socket_path()));
    ASSERT_EQ(vesk_action({"list"}).status, 0);

    auto second = Program({VESK_UI_DEMO_PROGRAM}, env).finish();
    EXPECT_EQ(second.status, 1) << second.out << second.err;
    EXPECT_NE(second.err.find("is already running"), std::string::npos) << second.err;

    // The first instance keeps its socket and answers as before.
    EXPECT_EQ(vesk_action({"list"}).status, 0);
    first.signal(SIGTERM);
    EXPECT_EQ(first.finish().status, 0);
}

TEST_F(DemoProgramTest, WithoutADisplayTheLoopRunsHeadlessUntilInterrupted)
{
    // The test's programs never see a display, so SDL cannot open one.
    Program demo({VESK_UI_DEMO_PROGRAM}, env);
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!fs::exists(socket_path()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(fs::exists(socket_path()));
    EXPECT_EQ(vesk_action({"list"}).status, 0);
    demo.signal(SIGINT);
    auto ended = demo.finish();
    EXPECT_EQ(ended.status, 0) << ended.err;
    // Warnings go to standard error, never among a program's output.
    EXPECT_NE(ended.err.find("running without a window"), std::string::npos) << ended.err;
    EXPECT_EQ(ended.out.find("running without a window"), std::string::npos) << ended.out;
}

// A stop signal ends the program even while its interface thread is stuck
// where the loop cannot look (here the factory, reading a pipe that stays
// open and silent).
TEST_F(DemoProgramTest, AStopSignalEndsAProgramStuckOnItsInterfaceThread)
{
    for (int stop : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(stop);
        auto pipe_path = root / ("stuck-" + std::to_string(stop));
        ASSERT_EQ(::mkfifo(pipe_path.c_str(), 0600), 0);
        auto stuck_env = env;
        stuck_env["VESK_UI_DEMO_READ_AT_START"] = pipe_path.string();
        Program demo({VESK_UI_DEMO_PROGRAM}, stuck_env);
        // The writer's end opens once the program waits on the pipe; kept
        // open and silent, the program stays stuck in its read.
        int writer = -1;
        auto deadline = std::chrono::steady_clock::now() + 20s;
        while (writer < 0 && std::chrono::steady_clock::now() < deadline) {
            writer = ::open(pipe_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer < 0)
                std::this_thread::sleep_for(5ms);
        }
        ASSERT_GE(writer, 0);
        demo.signal(stop);
        auto ended = demo.finish(30s);
        ::close(writer);
        ASSERT_NE(ended.status, -1) << "still running after the stop signal";
        EXPECT_EQ(ended.status, 128 + stop);
        EXPECT_NE(ended.err.find("did not end in time"), std::string::npos) << ended.err;
    }
}

// On a display the demo opens its window at the size it had last time: it
// serves its socket, and when it is stopped it stores the window's size,
// which only a window has.
TEST_F(DemoProgramTest, OpensAWindowOnADisplay)
{
    const char* server = "/usr/bin/Xvfb";
    if (::access(server, X_OK) != 0)
        GTEST_SKIP() << "no Xvfb";
    Program xvfb({server, "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, env);
    std::string display = xvfb.read_line(10s);
    ASSERT_FALSE(display.empty());
    env["DISPLAY"] = ":" + display;
    // Sanitizer builds: with a display SDL brings in D-Bus, whose lifetime
    // allocations come from frames the leak checker cannot unwind, so they
    // cannot be suppressed by library name. The headless tests check leaks.
    env["LSAN_OPTIONS"] = "detect_leaks=0";

    fs::path state_file = root / "state" / "vesk" / "so.vesk.ui-demo" / "window-state.json";
    fs::create_directories(state_file.parent_path());
    std::ofstream(state_file) << R"({"width":700,"height":500})";

    Program demo({VESK_UI_DEMO_PROGRAM}, env);
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!fs::exists(socket_path()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(fs::exists(socket_path()));
    auto flashed = vesk_action({"start", "demo.box:green", "flash"});
    EXPECT_EQ(flashed.status, 0) << flashed.err;

    demo.signal(SIGTERM);
    auto ended = demo.finish();
    EXPECT_EQ(ended.status, 0) << ended.err;
    EXPECT_EQ(ended.out.find("running without a window"), std::string::npos) << ended.out;
    auto state = nlohmann::json::parse(std::ifstream(state_file));
    EXPECT_EQ(state, nlohmann::json::parse(R"({"width":700,"height":500})"));
    xvfb.signal(SIGTERM);
    xvfb.finish();
}

// Without a session bus a window must not start one: left to itself the
// D-Bus library under SDL autolaunches a bus (recorded under the home
// folder) that outlives the program.
TEST_F(DemoProgramTest, AWindowWithoutASessionBusStartsNone)
{
    const char* server = "/usr/bin/Xvfb";
    if (::access(server, X_OK) != 0)
        GTEST_SKIP() << "no Xvfb";
    Program xvfb({server, "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, env);
    std::string display = xvfb.read_line(10s);
    ASSERT_FALSE(display.empty());
    env["DISPLAY"] = ":" + display;
    env["LSAN_OPTIONS"] = "detect_leaks=0";
    fs::create_directories(root / "home");

    Program demo({VESK_UI_DEMO_PROGRAM}, env, {"DBUS_SESSION_BUS_ADDRESS", "DBUS_LAUNCHD_SESSION_BUS_SOCKET"});
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!fs::exists(socket_path()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(fs::exists(socket_path()));
    demo.signal(SIGTERM);
    auto ended = demo.finish();
    EXPECT_EQ(ended.status, 0) << ended.err;

    const fs::path launched = root / "home" / ".dbus" / "session-bus";
    std::error_code ec;
    EXPECT_FALSE(fs::exists(launched, ec)) << "a session bus was autolaunched";
    // End what a failure started: the bus's process is named in its record.
    for (const auto& record : fs::directory_iterator(launched, ec)) {
        std::ifstream in(record.path());
        for (std::string line; std::getline(in, line);)
            if (line.starts_with("DBUS_SESSION_BUS_PID="))
                ::kill(static_cast<pid_t>(std::stol(line.substr(line.find('=') + 1))), SIGTERM);
    }
    xvfb.signal(SIGTERM);
    xvfb.finish();
}

// A display that is named but cannot be reached ends the program with a
// sentence naming it; it never runs where nobody can see it.
TEST_F(DemoProgramTest, ANamedDisplayThatCannotBeOpenedEndsTheProgram)
{
    // Servers that choose their own number stop well below this one.
    env["DISPLAY"] = ":65000";
    auto ended = Program({VESK_UI_DEMO_PROGRAM}, env).finish();
    EXPECT_EQ(ended.status, 1) << ended.out;
    EXPECT_NE(ended.err.find("cannot open a window on the display named by DISPLAY=:65000"), std::string::npos)
        << ended.err;
    EXPECT_EQ(ended.out.find("running without a window"), std::string::npos) << ended.out;
    EXPECT_FALSE(fs::exists(socket_path()));
}

TEST_F(DemoProgramTest, ClientWithoutAHostSaysSo)
{
    auto done = vesk_action({"list"});
    EXPECT_EQ(done.status, 1);
    EXPECT_NE(done.err.find("could not reach the action host"), std::string::npos) << done.err;
    EXPECT_EQ(Program({VESK_ACTION_PROGRAM, "frobnicate"}, env).finish().status, 2);
}

} // namespace
} // namespace vesk_ui::launch
