#pragma once

// Small in-process servers for the faults a real server will not produce:
// one that accepts connections and then never says a word, and a slow-loris
// that completes TLS and then drips a greeting that never ends. Each runs
// on its own thread until dropped.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <thread>

#include "peers/test_pki.hpp"

namespace peers {

class FaultServer {
public:
    enum class Behaviour : std::uint8_t {
        // Accepts and holds the connection; never reads, never writes.
        Silent,
        // Completes a TLS handshake with the key pair, then sends "* OK"
        // one byte at a time, forever, never ending the line.
        DripFeed,
    };

    FaultServer(Behaviour behaviour, KeyPair tls = {});
    ~FaultServer();
    FaultServer(const FaultServer&) = delete;
    FaultServer& operator=(const FaultServer&) = delete;

    std::uint16_t port() const { return port_; }

private:
    void serve();

    Behaviour behaviour_;
    KeyPair tls_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    std::thread thread_;
};

} // namespace peers
