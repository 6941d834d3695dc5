/*
 * Puts a live nginx behind a bearer key so that a test can point an HTTPS client at it. The
 * constructor does the work in a fixed order: make_certificates() fills the temporary directory
 * with the authority and the server certificate, then start() writes a configuration that names
 * those files and spawns nginx, on a new port if the process exits early. The outcome lands in
 * ok_, so a test asks ready() before it uses endpoint() or get_models(). The destructor ends the
 * process first, and the directory goes after it.
 */
#pragma once

// A model provider's API on loopback over HTTPS: nginx with a certificate of
// a certificate authority made for the test run, answering GET
// <endpoint>/models with 200 only for the bearer key it was started with.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/testing/host_tools.hpp"
#include "base/testing/peer_lifetime.hpp"
#include "base/testing/scoped_env.hpp"
#include "base/testing/temp_dir.hpp"
#include "bounded_command/bounded_command.hpp"

// POSIX leaves this declaration to the program; start() passes it on, so nginx runs with the
// test's environment.
extern char** environ;

namespace agent_models_fixture {

class HttpsEndpoint {
public:
    explicit HttpsEndpoint(std::string bearer_key)
    {
        // Others may pass through the directory but not list it. When the test runs as root, the
        // nginx workers run as nobody and still have to reach their temporary paths below it.
        const auto& t = dir_.path();
        ::chmod(t.c_str(), 0711);
        // The && keeps nginx from being started without its certificates. Nothing is thrown; the
        // failure shows in ready().
        ok_ = make_certificates() && start(bearer_key);
    }
    ~HttpsEndpoint()
    {
        vesk::testing::end_peer(pid_);
    }
    // A copy would hold the same pid_, and both destructors would end the same process.
    HttpsEndpoint(const HttpsEndpoint&) = delete;
    HttpsEndpoint& operator=(const HttpsEndpoint&) = delete;

    bool ready() const { return ok_; }
    // The port is that of the last attempt in start(), so the address is of use only while ready()
    // is true.
    std::string endpoint() const { return fmt::format("https://127.0.0.1:{}/v1", port_); }
    std::filesystem::path ca_file() const { return dir_.path() / "ca.pem"; }

    // The HTTP status of GET <endpoint>/models with the key, checked against
    // the test's authority; 0 when the request failed.
    int get_models(const std::string& endpoint, const std::string& key) const
    {
        // The test's own client of the endpoint it started.
        vesk::testing::ScopedEnv client(vesk::testing::test_host_programs_variable, "curl");
        // The body goes to /dev/null, which leaves only the code written by -w on standard output.
        auto out = bounded_command::run(vesk::testing::host_tool_or_name("curl"),
                                        {"-s", "-o", "/dev/null", "-w", "%{http_code}", "--cacert", ca_file().string(),
                                         "-H", "Authorization: Bearer " + key, endpoint + "/models"},
                                        std::nullopt, bounded_command::default_output_cap, 20);
        if (!out || out->stdout_bytes.empty())
            return 0;
        // curl writes 000 when it got no response, for example after refusing the certificate, and
        // that reads as 0. A wrong key gives 401.
        return std::stoi(out->stdout_bytes);
    }

private:
    // The first element is the program and the rest are its arguments; there must be at least two,
    // as the failure message reads args[1]. A failure is recorded without ending the test, and the
    // false result stops the && chain in make_certificates().
    static bool run(const std::vector<std::string>& args)
    {
        // The test's own tools, making what its endpoint needs.
        vesk::testing::ScopedEnv tool(vesk::testing::test_host_programs_variable, args.front());
        auto out = bounded_command::run(vesk::testing::host_tool_or_name(args.front()), {args.begin() + 1, args.end()}, std::nullopt,
                                        bounded_command::default_output_cap, 60);
        EXPECT_TRUE(out && out->exit_status == 0) << args.front() << " " << args[1] << ": "
                                                  << (out ? out->stderr_bytes : out.error().text);
        return out && out->exit_status == 0;
    }

    bool make_certificates() const
    {
        const std::string t = dir_.path().string();
        {
            std::ofstream ext(t + "/server.ext");
            ext << "subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                   "keyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n";
        }
        // Each step reads what the one before wrote: the self-signed authority, then the server's
        // key and signing request, then the server certificate signed with the authority's key.
        return run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Test CA",
                    "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                    "keyUsage=critical,keyCertSign,cRLSign", "-keyout", t + "/ca.key", "-out", t + "/ca.pem"}) &&
               run({"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost", "-keyout",
                    t + "/server.key", "-out", t + "/server.csr"}) &&
               run({"openssl", "x509", "-req", "-in", t + "/server.csr", "-CA", t + "/ca.pem", "-CAkey", t + "/ca.key",
                    "-CAcreateserial", "-days", "2", "-extfile", t + "/server.ext", "-out", t + "/server.pem"});
    }

    // Binding to port 0 lets the kernel choose a free port, which getsockname then reads back. The
    // port is free again after the close, so another process may take it before nginx does;
    // start() then tries another.
    static int free_port()
    {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        ::close(fd);
        return ntohs(addr.sin_port);
    }

    // Only the TCP connection is tried, with no TLS handshake. It is refused until nginx listens.
    bool accepts() const
    {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(port_));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        ::close(fd);
        return ok;
    }

    // The key is written unescaped into a quoted nginx string, so it has to be free of quotes,
    // backslashes and dollar signs.
    bool start(const std::string& key)
    {
        const std::string t = dir_.path().string();
        for (auto sub : {"/nginx/logs", "/nginx/tmp/client", "/nginx/tmp/proxy", "/nginx/tmp/fastcgi", "/nginx/tmp/uwsgi",
                         "/nginx/tmp/scgi"})
            std::filesystem::create_directories(t + sub);
        for (int attempt = 0; attempt < 5; ++attempt) {
            port_ = free_port();
            {
                std::ofstream conf(t + "/nginx.conf");
                // The user line is written for root only, since nginx can change its workers' user
                // only with that privilege.
                conf << (::geteuid() == 0 ? "user nobody nogroup;\n" : "") << "worker_processes 1;\npid " << t
                     << "/nginx/nginx.pid;\nerror_log " << t << "/nginx/logs/error.log;\n"
                     << "events { worker_connections 64; }\nhttp {\n  access_log " << t << "/nginx/logs/access.log;\n"
                     << "  client_body_temp_path " << t << "/nginx/tmp/client;\n  proxy_temp_path " << t
                     << "/nginx/tmp/proxy;\n  fastcgi_temp_path " << t << "/nginx/tmp/fastcgi;\n  uwsgi_temp_path " << t
                     << "/nginx/tmp/uwsgi;\n  scgi_temp_path " << t << "/nginx/tmp/scgi;\n  server {\n    listen 127.0.0.1:"
                     << port_ << " ssl;\n    server_name localhost;\n    ssl_certificate " << t
                     << "/server.pem;\n    ssl_certificate_key " << t << "/server.key;\n"
                     << "    location = /v1/models {\n      if ($http_authorization != \"Bearer " << key
                     << "\") { return 401; }\n      default_type application/json;\n"
                     << "      return 200 '{\"data\":[{\"id\":\"test-model\"}]}';\n    }\n  }\n}\n";
            }
            // With "daemon off" nginx stays the spawned child, so waitpid on pid_ sees its exit.
            // -e sends errors to the test's own log even before the configuration is read.
            std::vector<std::string> args = {"nginx", "-e", t + "/nginx/logs/error.log", "-p", t + "/nginx", "-c",
                                             t + "/nginx.conf", "-g", "daemon off;"};
            // In a process group of its own that ends with the test process.
            pid_ = vesk::testing::spawn_peer(args, environ);
            if (pid_ < 0) {
                ADD_FAILURE() << "nginx could not be started; scripts/setup installs it";
                return false;
            }
            // Ready when the port accepts; gone when the child exited.
            for (int i = 0; i < 5000; ++i) {
                if (accepts())
                    return true;
                int status = 0;
                // The master has exited, for example because the port was taken. The signal goes
                // to its whole group, to end workers left behind, and pid_ becomes -1 so that the
                // destructor does not act on a collected process.
                if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                    ::kill(-pid_, SIGKILL);
                    vesk::testing::peer_ended(std::exchange(pid_, -1));
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            // A positive pid_ means nginx is still running but never accepted in 5000 rounds of 2
            // ms, about 10 s. Another port would not help, so the attempts end; the destructor
            // ends the process.
            if (pid_ > 0)
                break;
        }
        ADD_FAILURE() << "nginx did not start listening";
        return false;
    }

    // Declared first, so it outlives the other members and exists before the constructor's body
    // runs.
    vesk::testing::TempDir dir_;
    pid_t pid_ = -1;
    int port_ = 0;
    bool ok_ = false;
};

} // namespace agent_models_fixture
