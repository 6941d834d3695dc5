/*
 * Runs a private D-Bus daemon and Python mock services as child processes, so that code which
 * talks to the system bus can be tested without the real one. start() launches the daemon, reads
 * its address from a pipe, puts it in the environment and then opens the test's own connection.
 * Mocks all come up through spawn_mock, which records the process and polls the daemon until the
 * expected name has an owner. The query and set-up methods build a short-lived proxy on
 * connection_, so they need a daemon that is still running and must not be used after stop_daemon.
 */
#include "bus_fixture.hpp"

#include <csignal>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/testing/peer_lifetime.hpp"

extern char** environ;

namespace system_backend::testing {

namespace {

// Debian's python with its dbusmock; the first python3 on PATH may be
// another interpreter without it.
constexpr const char* python = "/usr/bin/python3";
// One limit for two waits: the daemon printing its address, and a bus name appearing or going
// away.
constexpr auto start_limit = std::chrono::seconds(30);

// The daemon and each mock run in a process group of their own that ends
// with the test process, however it ends.
pid_t spawn(const std::vector<std::string>& args, int stdout_fd)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A negative descriptor leaves the child with the test's own stdout. Otherwise dup2 gives the
    // child a copy without the close-on-exec flag, so descriptor 1 survives the exec while the
    // O_CLOEXEC original does not.
    if (stdout_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdout_fd, STDOUT_FILENO);
    pid_t pid = vesk::testing::spawn_peer(args, environ, &actions);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// A frozen mock is resumed first, so it takes the signal.
void terminate(pid_t pid) { vesk::testing::end_peer(pid); }

// waitpid answers 0 only while the child exists and has not exited; a child stopped by SIGSTOP
// still counts as alive, since WUNTRACED is not set. A child that has exited is reaped here, and
// asking again gives -1, which also reads as not alive.
bool alive(pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) == 0; }

} // namespace

std::unique_ptr<MockBus> MockBus::start()
{
    // The object owns the daemon from the moment it is spawned, so each early return below ends it
    // through the destructor. The constructor is private, which rules out make_unique.
    std::unique_ptr<MockBus> bus(new MockBus());
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "no pipe for the bus address";
        return nullptr;
    }
    // The daemon prints its address once it listens: that line is the
    // readiness signal.
    bus->daemon_ = spawn({"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"},
                         pipe_fds[1]);
    ::close(pipe_fds[1]);
    if (bus->daemon_ < 0) {
        ::close(pipe_fds[0]);
        ADD_FAILURE() << "dbus-daemon could not be started";
        return nullptr;
    }
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + start_limit;
    // The address may arrive in pieces, so reading goes on until a newline is seen. Each poll
    // waits at most 100 ms, which keeps the deadline in force even when the daemon prints nothing.
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd fd{pipe_fds[0], POLLIN, 0};
        if (::poll(&fd, 1, 100) <= 0)
            continue;
        char buffer[512];
        auto got = ::read(pipe_fds[0], buffer, sizeof buffer);
        // End of file means the daemon has closed its output, usually by exiting. It can only be
        // seen because the parent closed its own write end above; with that end open the loop
        // would run to the deadline.
        if (got <= 0)
            break;
        line.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipe_fds[0]);
    auto end = line.find('\n');
    if (end == std::string::npos) {
        ADD_FAILURE() << "dbus-daemon printed no address";
        return nullptr;
    }
    bus->address_ = line.substr(0, end);
    // Has to come before the connection is made, which looks the address up in the environment.
    // The mocks inherit the same variable through environ, so they land on this bus too.
    bus->system_bus_.emplace("DBUS_SYSTEM_BUS_ADDRESS", bus->address_);
    try {
        bus->connection_ = sdbus::createSystemBusConnection();
    } catch (const sdbus::Error& error) {
        ADD_FAILURE() << "no connection to the private bus: " << error.getMessage();
        return nullptr;
    }
    return bus;
}

MockBus::~MockBus()
{
    connection_.reset();
    for (auto& mock : mocks_)
        terminate(mock.pid);
    terminate(daemon_);
}

// Asks the daemon every 10 ms whether the name has an owner, until the answer equals `present`:
// true after a start, false after a stop. The result is false when time runs out or the process
// being watched has exited.
bool MockBus::wait_for_name(const std::string& bus_name, pid_t pid, bool present)
{
    auto proxy = sdbus::createProxy(*connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus");
    auto deadline = std::chrono::steady_clock::now() + start_limit;
    while (std::chrono::steady_clock::now() < deadline) {
        bool has = false;
        proxy->callMethod("NameHasOwner").onInterface("org.freedesktop.DBus").withArguments(bus_name).storeResultsTo(has);
        if (has == present)
            return true;
        // A mock that died will never take its name, so there is no point in waiting out the
        // limit. The pid check matters as well: waitpid(-1) would reap whichever child had ended,
        // the daemon included.
        if (present && pid > 0 && !alive(pid))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

bool MockBus::spawn_mock(const std::string& bus_name, const std::vector<std::string>& args)
{
    std::vector<std::string> argv{python, "-m", "dbusmock", "--system"};
    argv.insert(argv.end(), args.begin(), args.end());
    // The mock logs every call on its output; the test's own log stays readable.
    int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    // If /dev/null could not be opened, `quiet` is -1 and the mock simply writes to the test's
    // output.
    pid_t pid = spawn(argv, quiet);
    if (quiet >= 0)
        ::close(quiet);
    if (pid < 0) {
        ADD_FAILURE() << "dbusmock could not be started";
        return false;
    }
    // Recorded before the wait, so the destructor also ends a mock that started but never took its
    // name.
    mocks_.push_back({bus_name, pid});
    if (!wait_for_name(bus_name, pid, true)) {
        ADD_FAILURE() << "the mock never took " << bus_name;
        return false;
    }
    return true;
}

// `bus_name` is not passed to dbusmock: the template picks its own name. It is only what
// spawn_mock waits for and what stop, pause and resume look up, so a name the template does not
// take ends in a failure after the wait.
bool MockBus::start_template(const std::string& template_name, const std::string& bus_name,
                             const std::optional<std::string>& parameters, const std::optional<std::string>& log)
{
    std::vector<std::string> args{"--template", template_name};
    if (parameters) {
        args.push_back("--parameters");
        args.push_back(*parameters);
    }
    if (log) {
        args.push_back("--logfile");
        args.push_back(*log);
    }
    return spawn_mock(bus_name, args);
}

bool MockBus::start_object(const std::string& bus_name, const std::string& path, const std::string& interface)
{
    return spawn_mock(bus_name, {bus_name, path, interface});
}

bool MockBus::start_accounts_service()
{
    constexpr const char* accounts = "org.freedesktop.Accounts";
    constexpr const char* path = "/org/freedesktop/Accounts";
    if (!start_object(accounts, path, accounts))
        return false;
    // In a dbusmock body `args` holds the arguments, `objects` maps paths to mock objects and
    // `ret` becomes the reply. For "ada" the path is /org/freedesktop/Accounts/User_ada, which
    // exists only once add_account has made it.
    add_method(accounts, path, accounts, "FindUserByName", "s", "o",
               "path = '/org/freedesktop/Accounts/User_' + args[0]\n"
               "if path not in objects:\n"
               "    raise dbus.exceptions.DBusException('No such user', "
               "name='org.freedesktop.Accounts.Error.Failed')\n"
               "ret = path");
    return true;
}

void MockBus::add_account(const std::string& name, std::uint64_t uid, bool administrator)
{
    using Method = sdbus::Struct<std::string, std::string, std::string, std::string>;
    // Needs start_accounts_service first, and the path prefix must match the one FindUserByName
    // builds. AccountType becomes 1 for an administrator and 0 otherwise. Each Method holds a
    // name, input signature, output signature and Python body; the two setters write the property
    // back, so later reads see the change.
    call("org.freedesktop.Accounts", "/org/freedesktop/Accounts", "org.freedesktop.DBus.Mock", "AddObject",
         "/org/freedesktop/Accounts/User_" + name, std::string("org.freedesktop.Accounts.User"),
         std::map<std::string, sdbus::Variant>{{"Uid", sdbus::Variant(uid)},
                                               {"UserName", sdbus::Variant(name)},
                                               {"AccountType", sdbus::Variant(std::int32_t{administrator})},
                                               {"AutomaticLogin", sdbus::Variant(false)}},
         std::vector<Method>{
             {"SetAccountType", "i", "", "self.Set('org.freedesktop.Accounts.User', 'AccountType', args[0])"},
             {"SetAutomaticLogin", "b", "", "self.Set('org.freedesktop.Accounts.User', 'AutomaticLogin', args[0])"}});
}

void MockBus::stop(const std::string& bus_name)
{
    for (auto it = mocks_.begin(); it != mocks_.end(); ++it)
        if (it->bus_name == bus_name) {
            terminate(it->pid);
            mocks_.erase(it);
            // The process has already been ended, so there is no pid to watch, only the name. The
            // return that follows is needed because erase has invalidated the iterator.
            wait_for_name(bus_name, -1, false);
            return;
        }
}

void MockBus::pause(const std::string& bus_name)
{
    for (const auto& mock : mocks_)
        if (mock.bus_name == bus_name)
            ::kill(mock.pid, SIGSTOP);
}

void MockBus::stop_daemon()
{
    connection_.reset();
    // With daemon_ back at -1, later calls to pause_daemon and resume_daemon do nothing.
    terminate(std::exchange(daemon_, -1));
}

void MockBus::pause_daemon()
{
    // kill with a pid of -1 would signal every process the user may signal, so the check must
    // stay.
    if (daemon_ > 0)
        ::kill(daemon_, SIGSTOP);
}

void MockBus::resume_daemon()
{
    if (daemon_ > 0)
        ::kill(daemon_, SIGCONT);
}

void MockBus::resume(const std::string& bus_name)
{
    for (const auto& mock : mocks_)
        if (mock.bus_name == bus_name)
            ::kill(mock.pid, SIGCONT);
}

std::vector<std::string> MockBus::calls(const std::string& bus_name, const std::string& path)
{
    std::vector<sdbus::Struct<std::uint64_t, std::string, std::vector<sdbus::Variant>>> log;
    auto proxy = sdbus::createProxy(*connection_, bus_name, path);
    // Each log entry is a timestamp, the method name and its arguments; only the name is kept.
    proxy->callMethod("GetCalls").onInterface("org.freedesktop.DBus.Mock").storeResultsTo(log);
    std::vector<std::string> names;
    for (const auto& entry : log)
        names.push_back(std::get<1>(entry));
    return names;
}

// Filters the same log by method name, so out[1].at(0) is the first argument of the second
// matching call.
std::vector<std::vector<sdbus::Variant>> MockBus::call_args(const std::string& bus_name, const std::string& path,
                                                            const std::string& method)
{
    std::vector<sdbus::Struct<std::uint64_t, std::string, std::vector<sdbus::Variant>>> log;
    auto proxy = sdbus::createProxy(*connection_, bus_name, path);
    proxy->callMethod("GetCalls").onInterface("org.freedesktop.DBus.Mock").storeResultsTo(log);
    std::vector<std::vector<sdbus::Variant>> out;
    for (const auto& entry : log)
        if (std::get<1>(entry) == method)
            out.push_back(std::get<2>(entry));
    return out;
}

void MockBus::add_method(const std::string& bus_name, const std::string& path, const std::string& interface,
                         const std::string& name, const std::string& in, const std::string& out, const std::string& code)
{
    call(bus_name, path, "org.freedesktop.DBus.Mock", "AddMethod", interface, name, in, out, code);
}

// Reads through the standard Properties interface. The caller must take the value out with the
// type the mock stored.
sdbus::Variant MockBus::property(const std::string& bus_name, const std::string& path, const std::string& interface,
                                 const std::string& name)
{
    auto proxy = sdbus::createProxy(*connection_, bus_name, path);
    sdbus::Variant value;
    proxy->callMethod("Get").onInterface("org.freedesktop.DBus.Properties").withArguments(interface, name).storeResultsTo(value);
    return value;
}

} // namespace system_backend::testing
