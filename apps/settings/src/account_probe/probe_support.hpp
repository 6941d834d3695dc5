#pragma once

// What the IMAP and DAV checks share: the deadlines, the trust store, the
// certificate sentence and the host-name rules. Internal to the probe.

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "account_probe/account_probe.hpp"

typedef struct ssl_ctx_st SSL_CTX;

namespace settings::account_probe::detail {

using Clock = std::chrono::steady_clock;

// The whole check's end and the limit of each stage within it.
class Deadlines {
public:
    explicit Deadlines(const ProbeOptions& options)
        : overall_(Clock::now() + options.budget), stage_(options.stage_limit)
    {
    }

    // The end of a stage starting now: its own limit, or the check's end
    // when that comes first.
    Clock::time_point stage_end() const { return std::min(Clock::now() + stage_, overall_); }
    Clock::time_point overall() const { return overall_; }

private:
    Clock::time_point overall_;
    std::chrono::milliseconds stage_;
};

// Milliseconds left until `end`, at least 0 and at most what an int holds.
int millis_until(Clock::time_point end);

// Loads the system's roots (honouring SSL_CERT_FILE and SSL_CERT_DIR) and
// the extra CA file into a client context and turns verification on.
bool configure_trust(SSL_CTX* context, const ProbeOptions& options);

// "could not verify the server's certificate: " and OpenSSL's reason for
// the verification result.
std::string certificate_failure(long verify_result);

// A literal IPv4 or IPv6 address.
bool is_ip_literal(std::string_view host);
// A host name of letters, digits and hyphens in dot-separated labels.
bool is_dns_name(std::string_view host);

// The member as text when it is a JSON string.
const std::string* string_member(const nlohmann::ordered_json& config, std::string_view name);

std::string trim(std::string_view text);

vesk::Result<std::string> check_imap(const accounts::Account& account, const vesk::SecretString& secret,
                                     const ProbeOptions& options);
vesk::Result<std::string> check_dav(const accounts::Account& account, const vesk::SecretString& secret,
                                    const ProbeOptions& options);

} // namespace settings::account_probe::detail
