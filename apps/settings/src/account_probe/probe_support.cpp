/*
 * Routes an account to the exchange that fits its kind and holds the helpers for deadlines,
 * certificate trust, host names and configuration values that such an exchange builds on. The
 * helpers keep no state and report bad input through their return value.
 */
#include "account_probe/probe_support.hpp"

#include <arpa/inet.h>

#include <climits>

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include "account_probe/tls_library.hpp"
#include "accounts/account_kind.hpp"

namespace settings::account_probe {

namespace detail {

int millis_until(Clock::time_point end)
{
    // The cast drops fractions, so less than one millisecond left already counts as 0, the same as
    // a deadline in the past.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0)
        return 0;
    return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

bool configure_trust(SSL_CTX* context, const ProbeOptions& options)
{
    const TlsLibrary& ssl = tls_library();
    if (ssl.SSL_CTX_set_default_verify_paths(context) != 1)
        return false;
    // Loaded after the system's roots and added to them; a file that cannot be loaded fails the
    // setup rather than being skipped.
    if (options.extra_ca_file &&
        ssl.SSL_CTX_load_verify_locations(context, options.extra_ca_file->c_str(), nullptr) != 1)
        return false;
    ssl.SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    return true;
}

std::string certificate_failure(long verify_result)
{
    return std::string("could not verify the server's certificate: ") +
           X509_verify_cert_error_string(verify_result);
}

bool is_ip_literal(std::string_view host)
{
    // inet_pton needs a terminated string, which a view does not promise. The 16 bytes fit an IPv6
    // address, the larger of the two.
    const std::string text(host);
    unsigned char buffer[16];
    return inet_pton(AF_INET, text.c_str(), buffer) == 1 || inet_pton(AF_INET6, text.c_str(), buffer) == 1;
}

bool is_dns_name(std::string_view host)
{
    if (host.ends_with('.'))
        host.remove_suffix(1);
    if (host.empty() || host.size() > 253)
        return false;
    std::size_t start = 0;
    // The test is <= so that an empty last label is seen: "a.." loses one dot, and "a." then
    // reaches start 2 with size 2 and is refused. For "a.b" start goes 0, 2, 4 and the loop ends.
    while (start <= host.size()) {
        auto end = host.find('.', start);
        if (end == std::string_view::npos)
            end = host.size();
        const auto label = host.substr(start, end - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
            return false;
        for (char c : label)
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-'))
                return false;
        start = end + 1;
    }
    return true;
}

const std::string* string_member(const nlohmann::ordered_json& config, std::string_view name)
{
    if (!config.is_object())
        return nullptr;
    auto it = config.find(std::string(name));
    if (it == config.end() || !it->is_string())
        return nullptr;
    // Points into config, so it is valid only while that object lives unchanged.
    return it->get_ptr<const std::string*>();
}

std::string trim(std::string_view text)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

} // namespace detail

vesk::Result<std::string> check_account(const accounts::Account& account, const vesk::SecretString& secret,
                                        const ProbeOptions& options)
{
    const auto kind = accounts::kind_of_type_id(account.type_id);
    if (!kind)
        return vesk::fail("unsupported account type");
    if (*kind == accounts::AccountKind::Mail)
        return detail::check_imap(account, secret, options);
    // Every known kind other than Mail lands here, so a new kind that does not speak DAV needs a
    // branch of its own above.
    return detail::check_dav(account, secret, options);
}

} // namespace settings::account_probe
