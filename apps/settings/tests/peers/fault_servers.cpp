/*
 * Runs a loopback TCP server that misbehaves on purpose, on a thread of its own. The constructor
 * opens the listener on a port the kernel picks and then starts serve(), which accepts connections
 * and keeps them open. With DripFeed it also completes TLS and writes one byte to each session on
 * every pass of its loop. The destructor writes a byte to the wake_ pipe, which ends the loop.
 */
#include "peers/fault_servers.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include <openssl/ssl.h>

#include "base/panic.hpp"

namespace peers {

FaultServer::FaultServer(Behaviour behaviour, KeyPair tls) : behaviour_(behaviour), tls_(std::move(tls))
{
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 8) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(wake_, O_CLOEXEC) != 0)
        vesk::panic("fault server could not listen");
    port_ = ntohs(address.sin_port);
    // Started last, since serve() reads the listener, the pipe and the key pair.
    thread_ = std::thread([this] { serve(); });
}

FaultServer::~FaultServer()
{
    const char stop = 1;
    (void)!::write(wake_[1], &stop, 1);
    // Joined before the closes, as serve() polls these descriptors until it sees the byte.
    thread_.join();
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

void FaultServer::serve()
{
    // A client that goes away must not end the test process on the next write.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    SSL_CTX* context = nullptr;
    if (behaviour_ == Behaviour::DripFeed) {
        context = SSL_CTX_new(TLS_server_method());
        if (!context || SSL_CTX_use_certificate_chain_file(context, tls_.certificate.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(context, tls_.key.c_str(), SSL_FILETYPE_PEM) != 1)
            vesk::panic("fault server could not load its certificate");
    }
    std::vector<int> held;
    std::vector<SSL*> sessions;
    const std::string_view drip = "* OK";
    std::size_t dripped = 0;
    for (;;) {
        // Built anew on each pass, so after an interrupted poll both revents are 0 and neither
        // branch below runs.
        pollfd entries[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        // While dripping, a byte every 20 ms; otherwise wait for the next event.
        const int ready = ::poll(entries, 2, sessions.empty() ? -1 : 20);
        if (ready < 0 && errno != EINTR)
            break;
        if (entries[1].revents != 0)
            break;
        if (entries[0].revents & POLLIN) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                // Kept even when the handshake fails, so the client sees no close. SSL_set_fd
                // leaves the descriptor to its caller, so SSL_free does not close it as well.
                held.push_back(fd);
                if (context) {
                    SSL* ssl = SSL_new(context);
                    SSL_set_fd(ssl, fd);
                    // Blocking: the client's handshake follows at once.
                    if (SSL_accept(ssl) == 1)
                        sessions.push_back(ssl);
                    else
                        SSL_free(ssl);
                }
            }
        }
        // With dripped at 0, 1, 2 the bytes are '*', ' ', '*'.
        for (SSL* ssl : sessions)
            (void)SSL_write(ssl, drip.data() + (dripped % 2), 1); // never a line end
        ++dripped;
    }
    for (SSL* ssl : sessions)
        SSL_free(ssl);
    for (int fd : held)
        ::close(fd);
    if (context)
        SSL_CTX_free(context);
}

} // namespace peers
