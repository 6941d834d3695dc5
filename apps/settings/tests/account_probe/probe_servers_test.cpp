// The probe against real servers: Dovecot (IMAP over TLS) and nginx
// (WebDAV over HTTPS) started for this run on loopback with a CA made for
// it, plus small in-process servers for a server that never answers and one
// that drips its greeting for ever. Every outcome is its own sentence.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "account_probe/account_probe.hpp"
#include "peers/account_peers.hpp"
#include "peers/fault_servers.hpp"

namespace settings::account_probe {
namespace {

using namespace std::chrono_literals;
using peers::AccountPeers;
using peers::FaultServer;

class RealServers : public ::testing::Test {
protected:
    static void SetUpTestSuite() { servers = new AccountPeers(); }
    static void TearDownTestSuite()
    {
        delete servers;
        servers = nullptr;
    }

    static ProbeOptions trusting(std::chrono::milliseconds budget = check_budget)
    {
        ProbeOptions options;
        options.extra_ca_file = servers->ca_file();
        options.budget = budget;
        return options;
    }

    static accounts::Account mail(const std::string& host, std::uint16_t port)
    {
        auto account = accounts::Account::new_account("tester@localhost", "email");
        account.config = {{"email", "tester@localhost"}, {"imap_host", host}, {"imap_port", port},
                          {"username", AccountPeers::user}};
        return account;
    }

    static accounts::Account dav(const std::string& url)
    {
        auto account = accounts::Account::new_account("webdav-1", "webdav");
        account.config = {{"id", "webdav-1"}, {"label", "Files"}, {"base_url", url}, {"username", AccountPeers::user}};
        return account;
    }

    static std::string failure(const vesk::Result<std::string>& result)
    {
        return result ? "<succeeded: " + *result + ">" : result.error().text;
    }

    static inline AccountPeers* servers = nullptr;
};

const vesk::SecretString right(AccountPeers::password);

TEST_F(RealServers, MailSignsInWithTheExactPassword)
{
    EXPECT_EQ(check_account(mail("localhost", servers->imap_port()), right, trusting()),
              vesk::Result<std::string>(std::string(imap_success)));
}

TEST_F(RealServers, EachMailFailureHasItsOwnSentence)
{
    const peers::RefusingPort refusing;
    const auto closed = refusing.port();
    struct Case {
        accounts::Account account;
        const char* password;
        std::string failure;
    } cases[] = {
        // The blanks around the password are part of it: without them it
        // is a wrong password. (Dovecot slows every later sign-in from the
        // same address after a failure, so this is the run's only one.)
        {mail("localhost", servers->imap_port()), "secret 123", "IMAP server rejected the saved credential"},
        {mail("127.0.0.1", servers->imap_port()), AccountPeers::password,
         "could not verify the server's certificate: IP address mismatch"},
        {mail("localhost", servers->expired_port()), AccountPeers::password,
         "could not verify the server's certificate: certificate has expired"},
        {mail("localhost", servers->self_signed_port()), AccountPeers::password,
         "could not verify the server's certificate: self-signed certificate"},
        {mail("127.0.0.1", closed), AccountPeers::password,
         fmt::format("could not reach 127.0.0.1:{}: Connection refused", closed)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failure(check_account(c.account, vesk::SecretString(c.password), trusting())), c.failure)
            << c.account.config.dump();
}

TEST_F(RealServers, WithoutTheRunsCaNoServerIsTrusted)
{
    EXPECT_EQ(failure(check_account(mail("localhost", servers->imap_port()), right)),
              "could not verify the server's certificate: unable to get local issuer certificate");
    EXPECT_EQ(failure(check_account(dav(fmt::format("https://localhost:{}/dav/", servers->dav_port())), right)),
              "could not verify the server's certificate: unable to get local issuer certificate");
}

TEST_F(RealServers, DavAcceptsTheSignedInRequest)
{
    EXPECT_EQ(check_account(dav(fmt::format("https://localhost:{}/dav/", servers->dav_port())), right, trusting()),
              vesk::Result<std::string>(std::string(dav_success)));
}

TEST_F(RealServers, EachDavFailureHasItsOwnSentence)
{
    const peers::RefusingPort refusing;
    const auto closed = refusing.port();
    struct Case {
        std::string url;
        const char* password;
        std::string failure;
    } cases[] = {
        {fmt::format("https://localhost:{}/dav/", servers->dav_port()), "secret 123",
         "server rejected the saved credential"},
        {fmt::format("https://127.0.0.1:{}/dav/", servers->dav_port()), AccountPeers::password,
         "could not verify the server's certificate: IP address mismatch"},
        {fmt::format("https://localhost:{}/dav/", servers->expired_port()), AccountPeers::password,
         "could not verify the server's certificate: certificate has expired"},
        {fmt::format("https://localhost:{}/dav/", servers->self_signed_port()), AccountPeers::password,
         "could not verify the server's certificate: self-signed certificate"},
        // Redirects are not followed: the credential goes nowhere else.
        {fmt::format("https://localhost:{}/moved/", servers->dav_port()), AccountPeers::password,
         "server returned HTTP 301"},
        {fmt::format("https://127.0.0.1:{}/dav/", closed), AccountPeers::password,
         fmt::format("could not reach 127.0.0.1:{}: Connection refused", closed)},
        {fmt::format("http://localhost:{}/dav/", servers->dav_port()), AccountPeers::password,
         "refusing to send a credential without HTTPS"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failure(check_account(dav(c.url), vesk::SecretString(c.password), trusting())), c.failure) << c.url;
}

// A server that never answers ends the check at its budget, whatever the
// stage limits: the budget here is far shorter than a stage, so reaching
// the end at all shows the budget ended it. The budget leaves name
// resolution and the handshake ample time on a loaded machine, so only the
// silent server can use it up. The checks run side by side, as the
// application's own checks do, so the cases cost one budget together.
TEST_F(RealServers, AServerThatNeverAnswersEndsAtTheBudget)
{
    FaultServer silent(FaultServer::Behaviour::Silent);
    FaultServer drip(FaultServer::Behaviour::DripFeed, servers->good_pair());
    auto options = trusting(3s);
    options.stage_limit = 10min;
    struct Case {
        accounts::Account account;
        std::string failure;
    } cases[] = {
        {mail("localhost", silent.port()), "IMAP server did not answer before the timeout"},
        {mail("localhost", drip.port()), "IMAP server response timed out"},
        {dav(fmt::format("https://localhost:{}/dav/", silent.port())), "server did not answer before the timeout"},
    };
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::future<std::string>> checks;
    for (const auto& c : cases)
        checks.push_back(std::async(std::launch::async, [&] { return failure(check_account(c.account, right, options)); }));
    for (std::size_t i = 0; i < checks.size(); ++i) {
        EXPECT_EQ(checks[i].get(), cases[i].failure) << cases[i].account.config.dump();
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5min);
    }
}

} // namespace
} // namespace settings::account_probe
