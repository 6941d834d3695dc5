/*
 * Starts real Dovecot and nginx processes on loopback ports and provides the folder and port
 * helpers they need. Both start functions lay out their data below the given folder, then pass
 * start_with_retries a callback that writes the configuration for a set of ports and returns the
 * command to run. start_with_retries picks the ports, spawns the command and has wait_ready probe
 * it; a server that comes up is handed over in a PeerServer together with its ports. One that does
 * not is tried again on new ports.
 */
#include "base/testing/host_tools.hpp"
#include "base/testing/scoped_env.hpp"
#include "peers/peer_servers.hpp"

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>

#include <fmt/format.h>

#include "base/panic.hpp"

namespace peers {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto ready_limit = std::chrono::seconds(20);
constexpr auto run_limit = std::chrono::minutes(30);
// Each attempt gets a fresh ready_limit, so three that time out take about a minute before the
// start fails.
constexpr int start_attempts = 3;

// The servers live in sbin, which an unprivileged PATH may leave out; and
// PATH is the product's, never the way to the test's own peers.
std::string program(const std::string& name) { return vesk::testing::host_tool_or_name(name); }

// Truncates, so the configuration of a retry fully replaces the one written for the earlier ports.
bool write_file(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

bool accepts(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// Polls until every port accepts; fails when the process ends first or
// the bounded wait runs out.
vesk::Status wait_ready(bounded_command::AsyncCommand& process, const std::vector<std::uint16_t>& ports,
                        const std::string& name)
{
    const auto end = Clock::now() + ready_limit;
    while (Clock::now() < end) {
        // An error or a finished process ends the wait; an empty optional inside the result means
        // it still runs. This is asked before the ports are probed, so that a server that lost its
        // port and exited is not taken for ready because another process accepts there.
        auto state = process.try_wait();
        if (!state || *state)
            return vesk::fail(name + " exited at start-up" +
                              (state && *state ? ": " + (*state)->stderr_bytes : std::string()));
        bool all = true;
        // Stops probing at the first port that refuses; the next pass starts again from the first.
        // With no ports at all the server counts as ready at once.
        for (auto port : ports)
            all = all && accepts(port);
        if (all)
            return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return vesk::fail(name + " did not start listening in time");
}

// Changes this one path, not what lies below it. An unknown user or group leaves the owner as it
// is; only a failed chown panics.
void give_to(const std::filesystem::path& path, const char* user, const char* group_name)
{
    const passwd* pw = ::getpwnam(user);
    const struct group* gr = ::getgrnam(group_name);
    if (pw && gr && ::chown(path.c_str(), pw->pw_uid, gr->gr_gid) != 0)
        vesk::panic("cannot hand a test server folder to its worker user");
}

std::string own_user()
{
    const passwd* pw = ::getpwuid(::geteuid());
    return pw ? pw->pw_name : "nobody";
}

std::string own_group()
{
    const group* gr = ::getgrgid(::getegid());
    return gr ? gr->gr_name : "nogroup";
}

// Only a failed wait_ready leads to another attempt. An error from prepare or from the spawn is
// returned at once, and after the last attempt the caller gets that attempt's error alone.
vesk::Result<std::unique_ptr<PeerServer>> start_with_retries(
    const std::string& name, std::size_t port_count,
    const std::function<vesk::Result<bounded_command::PreparedCommand>(const std::vector<std::uint16_t>&)>& prepare)
{
    std::string last_error;
    for (int attempt = 0; attempt < start_attempts; ++attempt) {
        std::vector<std::uint16_t> ports;
        for (std::size_t i = 0; i < port_count; ++i)
            ports.push_back(free_port());
        // Called on every attempt, because the port numbers are written into the configuration
        // file.
        auto command = prepare(ports);
        if (!command)
            return std::unexpected(command.error());
        // The server is the test's own peer, started here.
        vesk::testing::ScopedEnv own_peer(vesk::testing::test_host_programs_variable, std::filesystem::path(command->program).filename().string());
        // own_peer holds the bare file name, "nginx" for /usr/sbin/nginx, and stays in scope
        // through both the spawn and the wait.
        auto process = bounded_command::spawn_prepared(*command, std::nullopt, bounded_command::default_output_cap,
                                                       std::chrono::duration_cast<std::chrono::milliseconds>(run_limit));
        if (!process)
            return std::unexpected(process.error());
        auto ready = wait_ready(*process, ports, name);
        if (ready)
            return std::make_unique<PeerServer>(std::move(*process), std::move(ports));
        // A port taken between asking and binding: try again on new ones.
        last_error = ready.error().text;
    }
    return vesk::fail(last_error);
}

} // namespace

PeerFolder::PeerFolder()
{
    // mkdtemp writes the final name into this array, so it cannot be a pointer to a literal.
    char pattern[] = "/tmp/vp-XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        vesk::panic("cannot create a folder for the test servers");
    // mkdtemp creates the folder with mode 0700. The change to 0711 lets a worker running as
    // another user, such as nobody, reach the paths below it without being able to list it.
    path_ = pattern;
    ::chmod(path_.c_str(), 0711);
}

PeerFolder::~PeerFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::uint16_t free_port()
{
    // Bound and at once let go: free at the moment of asking.
    return RefusingPort().port();
}

// Binds but never listens: while the object lives the port stays taken and connections to it are
// refused. Port 0 in the address asks the kernel for a free one, which getsockname then reads
// back.
RefusingPort::RefusingPort() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        vesk::panic("no loopback port to refuse connections on");
    port_ = ntohs(address.sin_port);
}

RefusingPort::~RefusingPort()
{
    if (fd_ >= 0)
        ::close(fd_);
}

vesk::Result<std::unique_ptr<PeerServer>> start_dovecot(const std::filesystem::path& folder, const KeyPair& tls,
                                                        const std::string& user, const std::string& password)
{
    const auto base = folder / "dovecot";
    std::filesystem::create_directories(base / "run");
    std::filesystem::create_directories(base / "state");
    std::filesystem::create_directories(folder / "mail");
    const bool root = ::geteuid() == 0;
    // As root, Dovecot can switch users, so logins run as dovenull and mail belongs to nobody.
    // Without root it cannot, so every role falls to the user running the test.
    const std::string internal_user = root ? "root" : own_user();
    const std::string login_user = root ? "dovenull" : own_user();
    const std::string mail_user = root ? "nobody" : own_user();
    const std::string mail_group = root ? "nogroup" : own_group();
    // The static userdb below runs mail access as nobody, which must be able to create the user's
    // maildir in here.
    if (root)
        give_to(folder / "mail", "nobody", "nogroup");
    // fmt turns a doubled brace into a single one: user ann with password pw gives ann:{PLAIN}pw.
    // Colons separate the fields, so neither value may contain one.
    if (!write_file(base / "users", fmt::format("{}:{{PLAIN}}{}\n", user, password)))
        return vesk::fail("cannot write the dovecot users file");
    const auto config = folder / "dovecot.conf";
    return start_with_retries("dovecot", 1, [&](const std::vector<std::uint16_t>& ports)
                                                -> vesk::Result<bounded_command::PreparedCommand> {
        // Port 0 turns the plain imap listener off, which leaves the TLS one as the single port to
        // probe. The empty chroot settings matter without root, since only a privileged process
        // may call chroot. A "<" before a path makes Dovecot read the value from that file.
        const std::string text = fmt::format(R"(default_internal_user = {internal}
default_internal_group = {group}
default_login_user = {login}
protocols = imap
listen = 127.0.0.1
base_dir = {base}/run
state_dir = {base}/state
log_path = {base}/dovecot.log
ssl = required
ssl_cert = <{cert}
ssl_key = <{key}
auth_mechanisms = plain login
auth_failure_delay = 0
mail_location = maildir:{folder}/mail/%u
service anvil {{
  chroot =
}}
service imap-login {{
  chroot =
  inet_listener imap {{
    port = 0
  }}
  inet_listener imaps {{
    port = {port}
    ssl = yes
  }}
}}
passdb {{
  driver = passwd-file
  args = scheme=PLAIN username_format=%u {base}/users
}}
userdb {{
  driver = static
  args = uid={mail_user} gid={mail_group} home={folder}/mail/%u
}}
)",
                                             fmt::arg("internal", internal_user), fmt::arg("group", own_group()),
                                             fmt::arg("login", login_user), fmt::arg("base", base.string()),
                                             fmt::arg("cert", tls.certificate.string()),
                                             fmt::arg("key", tls.key.string()), fmt::arg("folder", folder.string()),
                                             fmt::arg("port", ports[0]), fmt::arg("mail_user", mail_user),
                                             fmt::arg("mail_group", mail_group));
        if (!write_file(config, text))
            return vesk::fail("cannot write the dovecot configuration");
        // -F keeps Dovecot in the foreground, so the spawned process is the server itself and
        // try_wait sees it exit.
        return bounded_command::PreparedCommand{program("dovecot"), {"-F", "-c", config.string()}};
    });
}

vesk::Result<std::unique_ptr<PeerServer>> start_nginx_dav(const std::filesystem::path& folder,
                                                          const std::vector<KeyPair>& sites, const std::string& user,
                                                          const std::string& password)
{
    const auto base = folder / "nginx";
    // nginx does not create the folder of its log files or the parents of its temp paths, so they
    // must exist before it starts.
    for (const char* sub : {"logs", "dav", "tmp/client", "tmp/proxy", "tmp/fastcgi", "tmp/uwsgi", "tmp/scgi"})
        std::filesystem::create_directories(base / sub);
    const bool root = ::geteuid() == 0;
    if (root) {
        // The iterator visits what lies below tmp but not tmp itself, hence the separate call
        // after the loop.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(base / "tmp"))
            give_to(entry.path(), "nobody", "nogroup");
        give_to(base / "tmp", "nobody", "nogroup");
        give_to(base / "dav", "nobody", "nogroup");
    }
    if (!write_file(base / "htpasswd", fmt::format("{}:{{PLAIN}}{}\n", user, password)))
        return vesk::fail("cannot write the nginx password file");
    const auto config = folder / "nginx.conf";
    // Asks for one port per site; sites[i] listens on ports[i], so the caller's order decides
    // which index reaches which certificate.
    return start_with_retries("nginx", sites.size(), [&](const std::vector<std::uint16_t>& ports)
                                                         -> vesk::Result<bounded_command::PreparedCommand> {
        std::string servers;
        // /moved/ redirects to /dav/ on the same port, so a client can follow it without meeting
        // another certificate. create_full_put_path lets a PUT create missing parent folders.
        for (std::size_t i = 0; i < sites.size(); ++i)
            servers += fmt::format(R"(  server {{
    listen 127.0.0.1:{port} ssl;
    server_name localhost;
    ssl_certificate {cert};
    ssl_certificate_key {key};
    location /dav {{
      alias {base}/dav;
      auth_basic "test";
      auth_basic_user_file {base}/htpasswd;
      dav_methods PUT DELETE MKCOL;
      dav_ext_methods PROPFIND OPTIONS;
      create_full_put_path on;
    }}
    location /moved/ {{
      return 301 https://localhost:{port}/dav/;
    }}
  }}
)",
                                   fmt::arg("port", ports[i]), fmt::arg("cert", sites[i].certificate.string()),
                                   fmt::arg("key", sites[i].key.string()), fmt::arg("base", base.string()));
        // The dav_ext directives above need this module, and nginx exits at start-up when it is
        // not at this path. The user line stays empty without root, where nginx cannot switch
        // users. In "{servers}}}" the first brace pair is the fmt field and the last two become
        // the one that closes http.
        const std::string text = fmt::format(R"(load_module /usr/lib/nginx/modules/ngx_http_dav_ext_module.so;
{user_line}
worker_processes 1;
pid {base}/nginx.pid;
error_log {base}/logs/error.log;
events {{ worker_connections 64; }}
http {{
  access_log {base}/logs/access.log;
  client_body_temp_path {base}/tmp/client;
  proxy_temp_path {base}/tmp/proxy;
  fastcgi_temp_path {base}/tmp/fastcgi;
  uwsgi_temp_path {base}/tmp/uwsgi;
  scgi_temp_path {base}/tmp/scgi;
{servers}}}
)",
                                             fmt::arg("user_line", root ? "user nobody nogroup;" : ""),
                                             fmt::arg("base", base.string()), fmt::arg("servers", servers));
        if (!write_file(config, text))
            return vesk::fail("cannot write the nginx configuration");
        // -e names the error log nginx uses before it has read its configuration, in place of a
        // built-in path the test's user may not be able to write. "daemon off;" keeps it in the
        // foreground for try_wait, as -F does for Dovecot.
        return bounded_command::PreparedCommand{
            program("nginx"),
            {"-e", (base / "logs" / "error.log").string(), "-p", base.string(), "-c", config.string(), "-g",
             "daemon off;"}};
    });
}

} // namespace peers
