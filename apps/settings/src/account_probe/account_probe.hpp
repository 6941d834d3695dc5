#pragma once

// The account connection probe: proves with one bounded exchange that an
// account's server accepts its credential. A mail account signs in over
// IMAP on TLS (greeting, LOGIN, LOGOUT); a CalDAV, WebDAV or Nextcloud
// account sends one authenticated PROPFIND over HTTPS.
//
// Every exchange verifies the server's certificate chain and its name
// against the host the account names; a failure says why in the
// certificate's own words ("certificate has expired", "hostname mismatch").
// The whole check, name resolution included, ends within the probe's
// budget; each stage within its stage limit. Nothing is logged, and the
// LOGIN line and the Basic-auth material are wiped after use.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "account_probe/check_thread.hpp"
#include "accounts/account_store.hpp"
#include "base/result.hpp"
#include "base/secret_string.hpp"

namespace settings::account_probe {

inline constexpr std::string_view imap_success = "IMAP sign-in succeeded";
inline constexpr std::string_view dav_success = "Server accepted the signed-in DAV request";

struct ProbeOptions {
    // The whole check.
    std::chrono::milliseconds budget = check_budget;
    // Each stage: resolving, connecting, each read and write, the request.
    std::chrono::milliseconds stage_limit{8'000};
    // Trusted beside the system's roots (SSL_CERT_FILE and SSL_CERT_DIR are
    // honoured as OpenSSL honours them).
    std::optional<std::filesystem::path> extra_ca_file;
};

// The outcome of one check: a success text or a failure text.
vesk::Result<std::string> check_account(const accounts::Account& account, const vesk::SecretString& secret,
                                        const ProbeOptions& options = {});

// The program's probe.
class NetworkProbe final : public AccountProbe {
public:
    NetworkProbe() = default;
    explicit NetworkProbe(ProbeOptions options) : options_(std::move(options)) {}

    vesk::Result<std::string> check(const accounts::Account& account, const vesk::SecretString& secret) override
    {
        return check_account(account, secret, options_);
    }
    std::chrono::milliseconds budget() const override { return options_.budget; }

private:
    ProbeOptions options_;
};

// The text made safe for an IMAP quoted string (backslash and double quote
// escaped), or "login contains unsupported control characters".
vesk::Result<std::string> quote_imap_string(std::string_view text);

// Whether the response so far is complete: without a tag, once it holds a
// CRLF; with one, once a line ending in LF begins with the tag and a space.
bool imap_response_complete(std::string_view response, std::optional<std::string_view> tag);

// Whether a tagged line of the response answers OK (any letter case).
bool imap_tagged_ok(std::string_view response, std::string_view tag);

// Whether the text is a greeting beginning with "* OK" (any letter case).
bool imap_greeting_ok(std::string_view greeting);

} // namespace settings::account_probe
