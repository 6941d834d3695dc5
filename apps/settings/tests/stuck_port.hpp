#pragma once

// A TCP port on loopback that takes connections (the kernel completes them
// from the backlog) and never reads or answers: a printing service that
// hangs. Test support only.

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>

#include "base/unique_fd.hpp"

namespace settings::testing {

class StuckPort {
public:
    StuckPort()
    {
        socket_ = vesk::UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (!socket_.valid() || ::bind(socket_.get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(socket_.get(), 64) != 0 ||
            ::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
    }
    std::uint16_t port() const { return port_; }

private:
    vesk::UniqueFd socket_;
    std::uint16_t port_ = 0;
};

} // namespace settings::testing
