// The two server checks over one small TLS client on a non-blocking socket,
// every wait bounded by the stage's end: an IMAP sign-in (greeting, LOGIN,
// LOGOUT), and one HTTP/1.1 PROPFIND with Basic authentication. OpenSSL
// alone: no HTTP library is loaded into the application for one request.

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/evp.h>
#include <openssl/x509v3.h>

#include "account_probe/probe_support.hpp"
#include "account_probe/tls_library.hpp"
#include "accounts/account_kind.hpp"
#include "base/url.hpp"

namespace settings::account_probe {

namespace {

using detail::Clock;
using detail::Deadlines;
using detail::certificate_failure;
using detail::configure_trust;
using detail::is_dns_name;
using detail::is_ip_literal;
using detail::load_tls;
using detail::tls_library;
using detail::TlsLibrary;

// Checks that saved account credentials work by signing in to the real server over TLS. Both
// checks validate the account's settings first, then go through open_session, which resolves,
// connects and handshakes in that order, and only then send the password. The stages share one
// Deadlines object, and each call to stage_end() starts a fresh limit that the overall budget
// caps. OpenSSL calls go through the table that load_tls() fills, so open_session has to run
// before the send and read helpers. Failures come back as sentences in the result, and sockets,
// TLS objects and password buffers are released by their destructors.
constexpr std::size_t read_chunk = 1024;
constexpr std::size_t response_limit = 16384;
constexpr std::uint16_t default_port = 993;
constexpr std::string_view timed_out = "IMAP server did not answer before the timeout";

// Owns the list getaddrinfo allocates. A null head means nothing was resolved and nothing is
// freed.
struct AddressList {
    addrinfo* head = nullptr;
    ~AddressList()
    {
        if (head)
            freeaddrinfo(head);
    }
};

// The answer of a name resolution, shared with its thread, which may
// outlive the wait.
struct Resolution {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    int status = 0;
    addrinfo* result = nullptr;
    bool abandoned = false;
};

// Resolves on a detached thread so a resolver that hangs costs at most the
// stage; a literal address is taken as it stands, without a thread.
vesk::Result<std::unique_ptr<AddressList>> resolve(const std::string& host, std::uint16_t port,
                                                   Clock::time_point end)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    const std::string service = std::to_string(port);
    auto list = std::make_unique<AddressList>();
    // With AI_NUMERICHOST getaddrinfo only parses the text and asks no name server, so this call
    // can run on the calling thread without a deadline.
    if (detail::is_ip_literal(host)) {
        hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
        if (getaddrinfo(host.c_str(), service.c_str(), &hints, &list->head) != 0)
            return vesk::fail("server name could not be resolved");
    } else {
        auto shared = std::make_shared<Resolution>();
        // The thread captures copies of host, service and hints and its own share of the
        // Resolution, because the caller's stack frame may be gone by the time getaddrinfo
        // returns.
        std::thread([shared, host, service, hints] {
            addrinfo* result = nullptr;
            const int status = getaddrinfo(host.c_str(), service.c_str(), &hints, &result);
            std::lock_guard guard(shared->lock);
            if (shared->abandoned) {
                if (result)
                    freeaddrinfo(result);
                return;
            }
            shared->status = status;
            shared->result = result;
            shared->finished = true;
            shared->done.notify_all();
        }).detach();
        std::unique_lock guard(shared->lock);
        if (!shared->done.wait_until(guard, end, [&] { return shared->finished; })) {
            // Set while the lock is still held, so the thread sees either a waiting caller or an
            // abandoned one. From here on the thread frees the list itself.
            shared->abandoned = true;
            return vesk::fail("server name resolution timed out");
        }
        if (shared->status != 0)
            return vesk::fail("server name could not be resolved");
        list->head = shared->result;
    }
    if (!list->head)
        return vesk::fail("server name returned no address");
    return list;
}

// Owns one descriptor; -1 means none, and the destructor then closes nothing.
struct Socket {
    int fd = -1;
    ~Socket()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Waits for the socket to become ready for `events`; false at the end.
bool wait_for(int fd, short events, Clock::time_point end)
{
    for (;;) {
        pollfd entry{fd, events, 0};
        // The remaining time is worked out again on each pass, so a signal that interrupts poll
        // does not lengthen the wait.
        const int ready = ::poll(&entry, 1, detail::millis_until(end));
        if (ready > 0)
            return true;
        if (ready == 0)
            return false;
        if (errno != EINTR)
            return true; // the next call on the socket reports the error
    }
}

// Tries the addresses in the resolver's order and keeps the first that connects. They share one
// end instead of getting one each. The message carries the last recorded system error; if no
// attempt recorded one, the result is a timeout.
vesk::Status connect_any(Socket& socket, const addrinfo* addresses, const std::string& host, std::uint16_t port,
                         Clock::time_point end)
{
    std::optional<std::string> failure;
    for (const addrinfo* a = addresses; a != nullptr; a = a->ai_next) {
        if (Clock::now() >= end)
            break;
        Socket attempt;
        attempt.fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (attempt.fd < 0) {
            failure = std::strerror(errno);
            continue;
        }
        int error = 0;
        // A non-blocking connect normally answers EINPROGRESS and finishes later. An immediate
        // success skips this block and leaves error at 0.
        if (::connect(attempt.fd, a->ai_addr, a->ai_addrlen) != 0) {
            if (errno != EINPROGRESS) {
                failure = std::strerror(errno);
                continue;
            }
            if (!wait_for(attempt.fd, POLLOUT, end))
                continue;
            socklen_t length = sizeof(error);
            // POLLOUT only says that the attempt is over, not that it worked. SO_ERROR holds the
            // outcome, for example ECONNREFUSED, or 0 for a connected socket.
            if (::getsockopt(attempt.fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                error = errno;
        }
        if (error != 0) {
            failure = std::strerror(error);
            continue;
        }
        // The swap hands the descriptor to the caller and leaves the caller's -1 in attempt, whose
        // destructor then has nothing to close.
        std::swap(socket.fd, attempt.fd);
        return {};
    }
    if (failure)
        return vesk::fail(fmt::format("could not reach {}:{}: {}", host, port, *failure));
    return vesk::fail("connection timed out");
}

// Owns the context and the session. Either pointer is non-null only after load_tls() found the
// library, so tls_library() does not panic in this destructor.
struct Tls {
    SSL_CTX* context = nullptr;
    SSL* ssl = nullptr;
    ~Tls()
    {
        if (ssl)
            tls_library().SSL_free(ssl);
        if (context)
            tls_library().SSL_CTX_free(context);
    }
};

// One TLS call on the non-blocking socket, retried while OpenSSL wants the
// socket and the stage lasts. Answers the call's result and its error code.
template <typename Call>
std::pair<int, int> tls_call(SSL* ssl, int fd, Clock::time_point end, Call call)
{
    for (;;) {
        // SSL_get_error also looks at this thread's OpenSSL error queue, so an entry left by an
        // earlier call could make this result look like a protocol error.
        ERR_clear_error();
        const int result = call();
        if (result > 0)
            return {result, SSL_ERROR_NONE};
        const int error = tls_library().SSL_get_error(ssl, result);
        // The wanted direction need not match the call: a read may have to write first and the
        // other way round. Poll therefore waits for what OpenSSL asks, not for what the caller is
        // doing.
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
            // -1 is not one of OpenSSL's SSL_ERROR codes, so callers can tell a passed deadline
            // from a TLS failure.
            if (Clock::now() >= end || !wait_for(fd, error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, end))
                return {result, -1};
            continue;
        }
        return {result, error};
    }
}

vesk::Status send_all(SSL* ssl, int fd, std::string_view bytes, Clock::time_point end)
{
    while (!bytes.empty()) {
        // The lambda sees bytes by reference, and bytes moves on only after a successful write. A
        // retry therefore repeats the same pointer and length, which OpenSSL requires after a
        // WANT_READ or WANT_WRITE. 20000 bytes go out as 16384 and then 3616.
        auto [written, error] = tls_call(ssl, fd, end, [&] {
            const auto length = static_cast<int>(std::min<std::size_t>(bytes.size(), 16384));
            return tls_library().SSL_write(ssl, bytes.data(), length);
        });
        if (error != SSL_ERROR_NONE)
            return vesk::fail("write failed");
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

// Collects data until imap_response_complete is satisfied: one full line without a tag, as for the
// greeting, or a finished line starting with the tag. All reads share one end, so a server that
// sends a byte at a time cannot stretch the wait.
vesk::Result<std::string> read_response(SSL* ssl, int fd, std::optional<std::string_view> tag, Clock::time_point end)
{
    std::string response;
    char chunk[read_chunk];
    for (;;) {
        if (Clock::now() >= end)
            return vesk::fail(response.empty() ? std::string(timed_out) : "IMAP server response timed out");
        auto [count, error] = tls_call(ssl, fd, end, [&] { return tls_library().SSL_read(ssl, chunk, sizeof chunk); });
        if (error == -1)
            return vesk::fail(response.empty() ? std::string(timed_out) : "IMAP server response timed out");
        // Covers both an orderly TLS close and a connection that ended with nothing in OpenSSL's
        // error queue.
        if (error == SSL_ERROR_ZERO_RETURN || (error == SSL_ERROR_SYSCALL && ERR_peek_error() == 0))
            return vesk::fail("IMAP server closed the connection unexpectedly");
        if (error != SSL_ERROR_NONE)
            return vesk::fail(std::string(timed_out));
        response.append(chunk, static_cast<std::size_t>(count));
        // Tested before completeness, so a reply of 16385 bytes is refused even if its tagged line
        // has arrived.
        if (response.size() > response_limit)
            return vesk::fail("IMAP server response exceeded the safety limit");
        if (imap_response_complete(response, tag))
            return response;
    }
}

// Blocks SIGPIPE on this thread while the check writes to a socket the
// server may have closed (the write then fails with EPIPE instead of ending
// the program), and takes away a signal left pending before unblocking.
class PipeSignalBlocked {
public:
    PipeSignalBlocked()
    {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        // A SIGPIPE that was already pending belongs to someone else, so the destructor must leave
        // it in place.
        was_pending_ = sigismember(&pending, SIGPIPE) == 1;
        blocked_ = pthread_sigmask(SIG_BLOCK, &pipe_, &previous_) == 0;
    }
    ~PipeSignalBlocked()
    {
        if (!blocked_)
            return;
        if (!was_pending_) {
            const timespec none{0, 0};
            // With a zero timeout sigtimedwait never blocks: it takes a pending SIGPIPE or fails
            // at once. This has to come before the mask is restored, or the pending signal would
            // be delivered and could end the program.
            while (sigtimedwait(&pipe_, nullptr, &none) == SIGPIPE) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    // The mask belongs to a thread, so the object must be destroyed on the thread that made it,
    // and a copy would restore the mask twice.
    PipeSignalBlocked(const PipeSignalBlocked&) = delete;
    PipeSignalBlocked& operator=(const PipeSignalBlocked&) = delete;

private:
    sigset_t pipe_;
    sigset_t previous_;
    bool was_pending_ = false;
    bool blocked_ = false;
};

// Holds text that carries the password and wipes it when dropped.
struct WipedText {
    std::string text;
    ~WipedText()
    {
        if (!text.empty())
            OPENSSL_cleanse(text.data(), text.size());
    }
};

// Resolves, connects and completes a verified TLS handshake with the host.
vesk::Status open_session(Tls& tls, Socket& socket, const std::string& host, std::uint16_t port,
                          const ProbeOptions& options, const Deadlines& deadlines, std::string_view protocol)
{
    const std::string timed_out_text = protocol == "IMAP" ? std::string(timed_out)
                                                          : std::string("server did not answer before the timeout");
    // Loads the library or finds it already loaded. Later calls through tls_library() rely on this
    // having succeeded.
    const TlsLibrary* ssl = load_tls();
    if (ssl == nullptr)
        return vesk::fail(fmt::format("could not set up a secure {} connection: the TLS library (libssl.so.3) "
                                      "is not installed",
                                      protocol));
    tls.context = ssl->SSL_CTX_new(ssl->TLS_client_method());
    // SSL_CTX_ctrl is called directly because the usual SSL_CTX_set_min_proto_version is a macro
    // around it, not a function that could be looked up in the library.
    if (!tls.context || ssl->SSL_CTX_ctrl(tls.context, SSL_CTRL_SET_MIN_PROTO_VERSION, TLS1_2_VERSION, nullptr) != 1)
        return vesk::fail("could not initialize secure protocol versions");
    const std::string setup_failure = fmt::format("could not initialize the secure {} connection", protocol);
    if (!configure_trust(tls.context, options))
        return vesk::fail(setup_failure);
    std::string name = host;
    // An IPv6 address in a URL has brackets, which neither the address parser nor the certificate
    // check expects: "[::1]" has 5 characters and becomes "::1".
    if (name.size() > 2 && name.front() == '[' && name.back() == ']')
        name = name.substr(1, name.size() - 2);
    const bool literal = is_ip_literal(name);
    if (!literal && !is_dns_name(name))
        return vesk::fail(fmt::format("invalid {} server name", protocol));
    tls.ssl = ssl->SSL_new(tls.context);
    if (!tls.ssl)
        return vesk::fail(setup_failure);
    // The certificate must name the host the account names.
    X509_VERIFY_PARAM* param = ssl->SSL_get0_param(tls.ssl);
    // An address is matched against the certificate's IP entries and sends no server name, since
    // SNI carries only DNS names. A DNS name is set twice: once for the certificate check and once
    // as SNI, so that a server with several hosts picks the right certificate. Both must be set
    // before the handshake.
    const bool named =
        literal ? X509_VERIFY_PARAM_set1_ip_asc(param, name.c_str()) == 1
                : (ssl->SSL_set1_host(tls.ssl, name.c_str()) == 1 &&
                   ssl->SSL_ctrl(tls.ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                                 const_cast<char*>(name.c_str())) == 1);
    if (!named)
        return vesk::fail(setup_failure);

    // Resolving, connecting and the handshake each ask for their own stage end, so a slow name
    // server does not use up the time for the handshake unless the whole budget runs out.
    auto addresses = resolve(name, port, deadlines.stage_end());
    if (!addresses)
        return std::unexpected(addresses.error());
    if (auto connected = connect_any(socket, (*addresses)->head, name, port, deadlines.stage_end()); !connected)
        return std::unexpected(connected.error());
    // SSL_set_fd does not take over the descriptor. Socket still closes it, and SSL_free leaves it
    // open.
    if (ssl->SSL_set_fd(tls.ssl, socket.fd) != 1)
        return vesk::fail(setup_failure);

    auto [handshake, handshake_error] =
        tls_call(tls.ssl, socket.fd, deadlines.stage_end(), [&] { return ssl->SSL_connect(tls.ssl); });
    (void)handshake;
    if (handshake_error != SSL_ERROR_NONE) {
        // Asked first, because a refused certificate otherwise looks like any other handshake
        // error. The value stays X509_V_OK when the handshake failed before or apart from
        // verification.
        if (const long verified = ssl->SSL_get_verify_result(tls.ssl); verified != X509_V_OK)
            return vesk::fail(certificate_failure(verified));
        if (handshake_error == -1)
            return vesk::fail(timed_out_text);
        if (handshake_error == SSL_ERROR_SYSCALL && ERR_peek_error() == 0)
            return vesk::fail(fmt::format("{} server closed the connection unexpectedly", protocol));
        return vesk::fail(fmt::format("could not set up a secure connection with {}:{}", name, port));
    }
    return {};
}

} // namespace

vesk::Result<std::string> quote_imap_string(std::string_view text)
{
    std::string quoted;
    // Room for every byte escaped, so no unwiped copy is left behind by growth.
    quoted.reserve(text.size() * 2 + 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // C1 controls arrive as two UTF-8 bytes: 0xC2 0x80..0x9F.
        const bool c1 = c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        if (c < 32 || c == 127 || c1) {
            // The text may be a password, so the part already copied is wiped before the string is
            // dropped.
            OPENSSL_cleanse(quoted.data(), quoted.size());
            return vesk::fail("login contains unsupported control characters");
        }
        if (c == '\\' || c == '"')
            quoted.push_back('\\');
        quoted.push_back(static_cast<char>(c));
    }
    return quoted;
}

// Without a tag any CRLF completes the response. With one, a line must be finished by a newline
// and start with the tag and a space, so "vesk10 OK" does not count for the tag "vesk1", and
// untagged "* " lines are read past.
bool imap_response_complete(std::string_view response, std::optional<std::string_view> tag)
{
    if (!tag)
        return response.find("\r\n") != std::string_view::npos;
    std::size_t start = 0;
    for (;;) {
        const auto end = response.find('\n', start);
        if (end == std::string_view::npos)
            return false;
        const auto line = response.substr(start, end - start);
        if (line.starts_with(*tag) && line.size() > tag->size() && line[tag->size()] == ' ')
            return true;
        start = end + 1;
    }
}

namespace {
bool equals_ignoring_case(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}
} // namespace

bool imap_tagged_ok(std::string_view response, std::string_view tag)
{
    std::size_t start = 0;
    while (start < response.size()) {
        auto end = response.find('\n', start);
        if (end == std::string_view::npos)
            end = response.size();
        // Lines are cut at LF and keep their CR, which is why CR is among the separators below:
        // "vesk1 OK\r" still yields the word "OK". A last line without LF is looked at too.
        auto line = response.substr(start, end - start);
        start = end + 1;
        if (!(line.starts_with(tag) && line.size() > tag.size() && line[tag.size()] == ' '))
            continue;
        line.remove_prefix(tag.size());
        const auto word_start = line.find_first_not_of(" \t\r");
        if (word_start == std::string_view::npos)
            continue;
        line.remove_prefix(word_start);
        const auto word = line.substr(0, line.find_first_of(" \t\r"));
        if (equals_ignoring_case(word, "OK"))
            return true;
    }
    return false;
}

// Only an OK greeting passes, so "* BYE" and "* PREAUTH" are both turned down before any password
// is sent.
bool imap_greeting_ok(std::string_view greeting)
{
    return greeting.size() >= 4 && equals_ignoring_case(greeting.substr(0, 4), "* OK");
}

namespace detail {

vesk::Result<std::string> check_imap(const accounts::Account& account, const vesk::SecretString& secret,
                                     const ProbeOptions& options)
{
    const Deadlines deadlines(options);
    const auto* host_member = string_member(account.config, "imap_host");
    const std::string host = host_member ? trim(*host_member) : std::string();
    if (host.empty())
        return vesk::fail("account has no IMAP server");
    std::uint16_t port = default_port;
    if (account.config.is_object()) {
        auto it = account.config.find("imap_port");
        // A port that is missing, negative, written as text or above 65535, such as 70000, leaves
        // the default in place instead of failing the check.
        if (it != account.config.end() && it->is_number_unsigned() && it->get<std::uint64_t>() < 65536)
            port = static_cast<std::uint16_t>(it->get<std::uint64_t>());
    }
    std::string login;
    if (const auto* username = string_member(account.config, "username"))
        login = trim(*username);
    // A username that is missing or only blanks gives way to the email address.
    if (login.empty()) {
        const auto* email = string_member(account.config, "email");
        if (!email && !string_member(account.config, "username"))
            return vesk::fail("account has no IMAP login name");
        login = email ? trim(*email) : std::string();
    }
    if (secret.empty())
        return vesk::fail("account has no saved password");

    // Declared before the TLS session and the socket so that it is destroyed after them and
    // SIGPIPE stays blocked while they are torn down.
    const PipeSignalBlocked no_pipe_signal;
    Tls tls;
    Socket socket;
    if (auto opened = open_session(tls, socket, host, port, options, deadlines, "IMAP"); !opened)
        return std::unexpected(opened.error());

    auto greeting = read_response(tls.ssl, socket.fd, std::nullopt, deadlines.stage_end());
    if (!greeting)
        return std::unexpected(greeting.error());
    if (!imap_greeting_ok(*greeting))
        return vesk::fail("server did not provide a valid IMAP greeting");

    // The password is sent as stored: blanks around it are part of it.
    auto quoted_login = quote_imap_string(login);
    if (!quoted_login)
        return std::unexpected(quoted_login.error());
    WipedText quoted_password;
    {
        auto quoted = quote_imap_string(secret.expose());
        if (!quoted)
            return std::unexpected(quoted.error());
        quoted_password.text = std::move(*quoted);
    }
    WipedText line;
    // The fixed parts of the command take 19 bytes, so 24 spare bytes are enough and the appends
    // never reallocate.
    line.text.reserve(quoted_login->size() + quoted_password.text.size() + 24);
    line.text.append("vesk1 LOGIN \"").append(*quoted_login).append("\" \"");
    line.text.append(quoted_password.text).append("\"\r\n");
    if (!send_all(tls.ssl, socket.fd, line.text, deadlines.stage_end()))
        return vesk::fail("could not send the IMAP login");

    // The tag must be the one written in the LOGIN line above; with another, the read would run on
    // until the deadline or the size limit.
    auto answer = read_response(tls.ssl, socket.fd, std::string_view("vesk1"), deadlines.stage_end());
    if (!answer)
        return std::unexpected(answer.error());
    if (!imap_tagged_ok(*answer, "vesk1"))
        return vesk::fail("IMAP server rejected the saved credential");
    (void)send_all(tls.ssl, socket.fd, "vesk2 LOGOUT\r\n", deadlines.stage_end());
    // The outcome of LOGOUT is ignored, since the tagged OK has already settled the check.
    return std::string(imap_success);
}

namespace {

constexpr std::string_view propfind_body =
    R"(<?xml version="1.0"?><propfind xmlns="DAV:"><prop><resourcetype/></prop></propfind>)";
constexpr std::size_t status_line_limit = 16384;

// Whether the URL names a user or a password before its host.
bool has_userinfo(std::string_view text)
{
    const auto start = text.find("://");
    if (start == std::string_view::npos)
        return false;
    auto authority = text.substr(start + 3);
    authority = authority.substr(0, std::min(authority.find_first_of("/?#"), authority.size()));
    return authority.find('@') != std::string_view::npos;
}

std::string base64(std::string_view bytes)
{
    // EVP_EncodeBlock writes 4 characters for every 3 bytes begun and then a NUL, hence the extra
    // byte. For 5 bytes that is 4 * 2 + 1 = 9, cut back to 8 afterwards.
    std::string encoded(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                                       reinterpret_cast<const unsigned char*>(bytes.data()),
                                       static_cast<int>(bytes.size()));
    encoded.resize(static_cast<std::size_t>(length));
    return encoded;
}

} // namespace

vesk::Result<std::string> check_dav(const accounts::Account& account, const vesk::SecretString& secret,
                                    const ProbeOptions& options)
{
    const Deadlines deadlines(options);
    const bool webdav = account.type_id == accounts::type_id_of(accounts::AccountKind::WebDav);
    const auto* server = string_member(account.config, webdav ? "base_url" : "server_url");
    if (!server)
        return vesk::fail("account has no server URL");
    const auto url = vesk::url::parse(*server);
    if (!url)
        return vesk::fail("account has an invalid server URL");
    // Basic authentication only encodes the password, so without TLS it would be readable on the
    // way. The check stops here before any connection is made.
    if (url->scheme != "https")
        return vesk::fail("refusing to send a credential without HTTPS");
    if (has_userinfo(*server))
        return vesk::fail("server URL must not contain credentials");
    const auto* username = string_member(account.config, "username");
    if (!username)
        return vesk::fail("account has no username");

    const std::uint16_t port = url->port.value_or(443);
    // The request target must start with a slash: an empty rest becomes "/" and "?x" becomes
    // "/?x". A fragment is meant for the client and is not sent, so "/dav#top" becomes "/dav".
    std::string target = url->rest.empty() || url->rest.front() != '/' ? "/" + url->rest : url->rest;
    if (const auto fragment = target.find('#'); fragment != std::string::npos)
        target.resize(fragment);
    const std::string host_header = url->port ? fmt::format("{}:{}", url->host, port) : url->host;

    const PipeSignalBlocked no_pipe_signal;
    Tls tls;
    Socket socket;
    if (auto opened = open_session(tls, socket, url->host, port, options, deadlines, "DAV"); !opened)
        return std::unexpected(opened.error());

    // Every copy of the credential is wiped once the request is sent. Room
    // is reserved up front so that growing leaves no copy behind.
    {
        WipedText pair;
        pair.text.reserve(username->size() + 1 + secret.size());
        pair.text.append(*username).append(":").append(secret.expose());
        WipedText encoded{base64(pair.text)};
        WipedText request;
        // The fixed header text stays under 200 bytes, so the 256 extra leave room. Raise the
        // number when adding longer headers.
        request.text.reserve(encoded.text.size() + target.size() + host_header.size() + propfind_body.size() + 256);
        request.text.append("PROPFIND ").append(target).append(" HTTP/1.1\r\nHost: ").append(host_header);
        request.text.append("\r\nAuthorization: Basic ").append(encoded.text);
        // Depth 0 asks about the addressed resource alone, not its children, which keeps the
        // answer small.
        request.text.append("\r\nDepth: 0\r\nContent-Type: application/xml; charset=utf-8\r\nContent-Length: ");
        request.text.append(std::to_string(propfind_body.size()));
        request.text.append("\r\nConnection: close\r\nUser-Agent: vesk-settings\r\n\r\n").append(propfind_body);
        if (!send_all(tls.ssl, socket.fd, request.text, deadlines.stage_end()))
            return vesk::fail("connection failed: the request could not be sent");
    }

    // Only the status line is read: "HTTP/1.1 207 Multi-Status".
    std::string response;
    char chunk[read_chunk];
    // Taken once before the loop, so all reads of the status line share one limit.
    const auto end = deadlines.stage_end();
    while (response.find("\r\n") == std::string::npos) {
        if (Clock::now() >= end)
            return vesk::fail("server did not answer before the timeout");
        auto [count, error] =
            tls_call(tls.ssl, socket.fd, end, [&] { return tls_library().SSL_read(tls.ssl, chunk, sizeof chunk); });
        if (error == -1)
            return vesk::fail("server did not answer before the timeout");
        if (error != SSL_ERROR_NONE)
            return vesk::fail("connection failed: the server closed the connection without an answer");
        response.append(chunk, static_cast<std::size_t>(count));
        if (response.size() > status_line_limit)
            return vesk::fail("connection failed: the server's answer is not HTTP");
    }
    // The loop ends only once a CRLF is present, so find cannot answer npos here.
    const std::string_view line(response.data(), response.find("\r\n"));
    int status = 0;
    // In "HTTP/1.1 207" the space is at index 8 and the code at 9 to 11, which makes 12 characters
    // the shortest accepted line; a reason phrase is optional.
    if (!line.starts_with("HTTP/1.") || line.size() < 12 || line[8] != ' ' ||
        std::sscanf(std::string(line.substr(9, 3)).c_str(), "%3d", &status) != 1)
        return vesk::fail("connection failed: the server's answer is not HTTP");
    if (status >= 200 && status <= 299)
        return std::string(dav_success);
    if (status == 401)
        return vesk::fail("server rejected the saved credential");
    // Redirects end here as well: a 301 is reported, not followed, so the credential goes to no
    // other host.
    return vesk::fail(fmt::format("server returned HTTP {}", status));
}

} // namespace detail


} // namespace settings::account_probe
