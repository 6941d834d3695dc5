#pragma once

// The account servers of a test run: a CA made for the run, Dovecot with
// IMAP over TLS and nginx with three HTTPS WebDAV sites (a good
// certificate, an expired one and a self-signed one), all for the name
// "localhost". One user, whose password begins and ends with a blank so a
// check that trims it fails.

#include <memory>
#include <string>

#include "peers/peer_servers.hpp"

namespace peers {

class AccountPeers {
public:
    static constexpr const char* user = "tester";
    static constexpr const char* password = " secret 123 ";

    // Starts everything; panics with the server's reason when one will not.
    AccountPeers();

    const std::filesystem::path& ca_file() const { return pki_.ca_file(); }
    const std::filesystem::path& folder() const { return folder_.path(); }
    std::uint16_t imap_port() const { return dovecot_->port(); }
    std::uint16_t dav_port() const { return nginx_->port(0); }
    std::uint16_t expired_port() const { return nginx_->port(1); }
    std::uint16_t self_signed_port() const { return nginx_->port(2); }
    const KeyPair& good_pair() const { return good_; }

private:
    PeerFolder folder_;
    TestPki pki_;
    KeyPair good_;
    std::unique_ptr<PeerServer> dovecot_;
    std::unique_ptr<PeerServer> nginx_;
};

} // namespace peers
