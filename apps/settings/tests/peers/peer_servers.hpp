#pragma once

// Real peer servers for integration tests, each started by the test's own
// fixture in the foreground, listening only on loopback, with its
// configuration, state and logs in one temporary folder that goes with it:
//
//     peers::PeerFolder folder;                    // short, mode 0711
//     peers::TestPki pki(folder.path());
//     auto cert = pki.issue("server", {.dns_names = {"localhost"}});
//     auto imap = peers::DovecotServer::start(folder.path(), *cert, "tester", "secret123");
//     auto dav = peers::NginxDavServer::start(folder.path(), {{*cert}}, "tester", "secret123");
//
// Readiness is a TCP connect polled with a bounded wait (never a fixed
// sleep); a server that exits at start-up is retried on a new port. Dropping
// a server ends its whole process group and reaps it.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "bounded_command/bounded_command.hpp"
#include "peers/test_pki.hpp"

namespace peers {

// A fresh folder under /tmp (kept short: server sockets live in it),
// traversable by the servers' unprivileged workers, removed when dropped.
class PeerFolder {
public:
    PeerFolder();
    ~PeerFolder();
    PeerFolder(const PeerFolder&) = delete;
    PeerFolder& operator=(const PeerFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A loopback port nothing listens on at the moment of asking.
std::uint16_t free_port();

// A loopback port that refuses every connection for as long as this lives:
// it is bound but never listened on, so no other process (a server another
// test starts, an outgoing connection's own port) can take it meanwhile.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    std::uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

// A running server process: its port(s) and its process, ended when dropped.
class PeerServer {
public:
    PeerServer(bounded_command::AsyncCommand process, std::vector<std::uint16_t> ports)
        : process_(std::move(process)), ports_(std::move(ports))
    {
    }
    std::uint16_t port(std::size_t index = 0) const { return ports_.at(index); }

private:
    bounded_command::AsyncCommand process_;
    std::vector<std::uint16_t> ports_;
};

// Dovecot serving IMAP over TLS only (no plain-text listener) with one
// user, its password in a passwd-file. Failed logins answer at once.
vesk::Result<std::unique_ptr<PeerServer>> start_dovecot(const std::filesystem::path& folder, const KeyPair& tls,
                                                        const std::string& user, const std::string& password);

// nginx with WebDAV at "/dav" (with or without the closing slash, as the
// form stores server URLs without one) behind Basic authentication, one HTTPS site
// per key pair, each on its own port (port(i) is the i-th site). Every site
// also answers "/moved/" with a 301 to its "/dav/".
vesk::Result<std::unique_ptr<PeerServer>> start_nginx_dav(const std::filesystem::path& folder,
                                                          const std::vector<KeyPair>& sites, const std::string& user,
                                                          const std::string& password);

} // namespace peers
