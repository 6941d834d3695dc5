// The DAV check: one authenticated PROPFIND over HTTPS, redirects not
// followed, bounded by the stage limit and the check's budget.

#include <cerrno>
#include <cstring>
#include <memory>

#include <curl/curl.h>
#include <fmt/format.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include "account_probe/probe_support.hpp"
#include "accounts/account_kind.hpp"

namespace settings::account_probe::detail {

namespace {

// The client does not copy the request body, so it must outlive the transfer; a string literal
// does.
constexpr std::string_view propfind_body =
    R"(<?xml version="1.0"?><propfind xmlns="DAV:"><prop><resourcetype/></prop></propfind>)";
// The answer is not read; a server that sends more than this is cut off.
constexpr std::size_t body_limit = 65536;

struct UrlHandle {
    // May be null when memory runs out; check_dav tests for that before use, and curl_url_cleanup
    // accepts null.
    CURLU* url = curl_url();
    ~UrlHandle() { curl_url_cleanup(url); }
};

struct CurlHandle {
    CURL* curl = curl_easy_init();
    ~CurlHandle()
    {
        if (curl)
            curl_easy_cleanup(curl);
    }
};

// The request headers; the Authorization line is wiped before it is freed.
struct Headers {
    curl_slist* list = nullptr;
    ~Headers()
    {
        // Wiping has to come before the free, while the nodes can still be read.
        for (curl_slist* node = list; node != nullptr; node = node->next)
            OPENSSL_cleanse(node->data, std::strlen(node->data));
        curl_slist_free_all(list);
    }
    bool add(const char* line)
    {
        // curl_slist_append copies the line and returns null on failure, leaving the old list
        // intact; keeping it in list until success is known lets the destructor still wipe and
        // free it.
        curl_slist* grown = curl_slist_append(list, line);
        if (!grown)
            return false;
        list = grown;
        return true;
    }
};

// Wipes the text's current buffer when it goes out of scope. A string that grows by reallocation
// leaves its old buffer unwiped, so users size the text before putting a credential in it.
struct Wiped {
    std::string text;
    ~Wiped()
    {
        if (!text.empty())
            OPENSSL_cleanse(text.data(), text.size());
    }
};

std::optional<std::string> url_part(CURLU* url, CURLUPart part)
{
    char* value = nullptr;
    // An absent part, such as a port the URL does not spell out, is an error code here and becomes
    // none.
    if (curl_url_get(url, part, &value, 0) != CURLUE_OK || value == nullptr)
        return std::nullopt;
    std::string text(value);
    curl_free(value);
    return text;
}

std::size_t discard(char*, std::size_t size, std::size_t count, void* seen)
{
    auto& total = *static_cast<std::size_t*>(seen);
    total += size * count;
    // Returning less than was offered makes the client stop with CURLE_WRITE_ERROR. With 65,000
    // bytes seen, a chunk of 1,000 brings the total to 66,000, above 65,536, and ends the
    // transfer; check_dav recognises this case by the total.
    return total > body_limit ? 0 : size * count;
}

struct Trust {
    const ProbeOptions* options;
    std::string host;
};

// The roots, and the name the certificate must carry checked by the chain
// verification itself, so a mismatch comes back as its own reason.
CURLcode trust_callback(CURL*, void* context, void* data)
{
    // Runs inside curl_easy_perform, before the handshake, so the Trust object and the options it
    // points to must live until the transfer ends.
    const auto& trust = *static_cast<const Trust*>(data);
    auto* ssl_context = static_cast<SSL_CTX*>(context);
    if (!configure_trust(ssl_context, *trust.options))
        return CURLE_SSL_CACERT_BADFILE;
    X509_VERIFY_PARAM* param = SSL_CTX_get0_param(ssl_context);
    std::string host = trust.host;
    // An IPv6 host comes out of a URL in brackets, which the address parser does not take: "[::1]"
    // becomes "::1".
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    // Addresses and DNS names are matched against different entries of a certificate, so each
    // needs its own setter. Both copy the value, so the local host string may go away afterwards.
    const bool named = is_ip_literal(host) ? X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) == 1
                                           : X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size()) == 1;
    return named ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

} // namespace

// Checks the URL and the account's fields before any credential is encoded, then builds the
// headers by hand, sends the one request and turns the client's result or the HTTP status into a
// sentence for the user. The URL handle is declared before the client handle that refers to it, so
// it is destroyed after it.
vesk::Result<std::string> check_dav(const accounts::Account& account, const vesk::SecretString& secret,
                                    const ProbeOptions& options)
{
    const Deadlines deadlines(options);
    const bool webdav = account.type_id == accounts::type_id_of(accounts::AccountKind::WebDav);
    const auto* server = string_member(account.config, webdav ? "base_url" : "server_url");
    if (!server)
        return vesk::fail("account has no server URL");
    UrlHandle url;
    // With no flags set, no scheme is guessed: "cloud.example/dav" is refused as invalid.
    if (!url.url || curl_url_set(url.url, CURLUPART_URL, server->c_str(), 0) != CURLUE_OK)
        return vesk::fail("account has an invalid server URL");
    const auto scheme = url_part(url.url, CURLUPART_SCHEME);
    if (!scheme || *scheme != "https")
        return vesk::fail("refusing to send a credential without HTTPS");
    // Refused so that the account's own username and secret are the one credential in play.
    if (url_part(url.url, CURLUPART_USER) || url_part(url.url, CURLUPART_PASSWORD))
        return vesk::fail("server URL must not contain credentials");
    const auto* username = string_member(account.config, "username");
    if (!username)
        return vesk::fail("account has no username");

    CurlHandle handle;
    if (!handle.curl)
        return vesk::fail("could not initialize the secure HTTP client");
    CURL* curl = handle.curl;

    // Basic authentication built here rather than by the client, so every
    // copy of the credential is ours to wipe.
    Headers headers;
    {
        Wiped pair;
        // Reserved to the exact final length, so the appends never reallocate and leave a stray
        // copy of the secret.
        pair.text.reserve(username->size() + 1 + secret.size());
        pair.text.append(*username).append(":").append(secret.expose());
        Wiped encoded;
        // Base64 gives 4 characters for every 3 bytes begun, plus the terminating NUL that
        // EVP_EncodeBlock writes. A pair of 10 bytes needs 4 * (12 / 3) + 1 = 17, and length comes
        // back as 16.
        encoded.text.resize(4 * ((pair.text.size() + 2) / 3) + 1);
        const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.text.data()),
                                           reinterpret_cast<const unsigned char*>(pair.text.data()),
                                           static_cast<int>(pair.text.size()));
        Wiped line;
        // The prefix takes 21 characters, so 32 spare ones keep this string from reallocating too.
        line.text.reserve(static_cast<std::size_t>(length) + 32);
        line.text.append("Authorization: Basic ").append(encoded.text.data(), static_cast<std::size_t>(length));
        if (!headers.add(line.text.c_str()) || !headers.add("Depth: 0") ||
            !headers.add("Content-Type: application/xml; charset=utf-8"))
            return vesk::fail("could not construct DAV probe");
    }

    const Trust trust{&options, url_part(url.url, CURLUPART_HOST).value_or(std::string())};
    // The client reads a timeout of 0 as no limit at all, so a stage that has already run out is
    // given 1 ms instead.
    const long limit = std::max(1, millis_until(deadlines.stage_end()));
    char error_text[CURL_ERROR_SIZE] = {};
    std::size_t received = 0;
    // One refused option stops the check before anything is sent. Setting a body would make the
    // request a POST; CUSTOMREQUEST replaces that method name. As redirects are not followed, a
    // 302 is reported as a status and the credential goes to no second host. NOSIGNAL matters
    // because the check runs on a thread of its own, where signal-based timeouts are unsafe.
    const bool configured =
        curl_easy_setopt(curl, CURLOPT_CURLU, url.url) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "PROPFIND") == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, propfind_body.data()) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(propfind_body.size())) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, limit) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, limit) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, trust_callback) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &trust) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received) == CURLE_OK;
    if (!configured)
        return vesk::fail("could not construct DAV probe");

    const CURLcode result = curl_easy_perform(curl);
    if (result == CURLE_PEER_FAILED_VERIFICATION || result == CURLE_SSL_CACERT_BADFILE) {
        long verified = X509_V_OK;
        curl_easy_getinfo(curl, CURLINFO_SSL_VERIFYRESULT, &verified);
        // The chain held, so the client's own name check refused it.
        return vesk::fail(verified != X509_V_OK ? certificate_failure(verified)
                                                : certificate_failure(X509_V_ERR_HOSTNAME_MISMATCH));
    }
    if (result == CURLE_OPERATION_TIMEDOUT)
        return vesk::fail("server did not answer before the timeout");
    if (result == CURLE_COULDNT_CONNECT) {
        long os_error = 0;
        curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &os_error);
        const auto host = url_part(url.url, CURLUPART_HOST).value_or("the server");
        // The port is none unless the URL states it, hence the HTTPS default.
        const auto port = url_part(url.url, CURLUPART_PORT).value_or("443");
        return vesk::fail(fmt::format("could not reach {}:{}: {}", host, port,
                                      os_error != 0 ? std::strerror(static_cast<int>(os_error)) : error_text));
    }
    long status = 0;
    // The transfer was cut off by discard, not by a fault: the status line came before the body,
    // so it still decides. A 207 with a 70,000-byte body counts as success.
    if (result == CURLE_WRITE_ERROR && received > body_limit) {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    } else if (result != CURLE_OK) {
        // The error buffer can be empty; the generic text for the code then stands in.
        return vesk::fail(std::string("connection failed: ") +
                          (error_text[0] != '\0' ? error_text : curl_easy_strerror(result)));
    } else {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    }
    // The whole 2xx range is taken, since a PROPFIND is normally answered with 207 Multi-Status.
    if (status >= 200 && status <= 299)
        return std::string(dav_success);
    if (status == 401)
        return vesk::fail("server rejected the saved credential");
    return vesk::fail(fmt::format("server returned HTTP {}", status));
}

} // namespace settings::account_probe::detail
