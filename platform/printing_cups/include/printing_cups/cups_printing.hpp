#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "os_actions/printing.hpp"

// Print queues and jobs of the CUPS scheduler, driverless (IPP Everywhere)
// printers found on the network, and SANE scanners.
namespace printing_cups {

struct CupsOptions {
    // The scheduler to talk to: a host, "host:port" or a socket path. Empty
    // means the user's own CUPS client setting (CUPS_SERVER, client.conf),
    // which is the local scheduler unless configured otherwise.
    std::string server;
    // Every exchange is bounded so that a hung scheduler or printer never
    // holds a caller for ever.
    std::chrono::milliseconds connect_limit{3000};
    std::chrono::milliseconds answer_limit{10000};
    // Adding a queue makes the scheduler ask the printer for its abilities.
    std::chrono::milliseconds add_limit{30000};
    // Reading supply levels from one printer itself.
    std::chrono::milliseconds printer_limit{2000};
    // How long the network is browsed for driverless printers.
    std::chrono::milliseconds browse_time{4000};
    // Listing SANE scanners may probe the network.
    std::chrono::milliseconds scanner_limit{20000};
};

std::shared_ptr<os_actions::printing::Printing> make_cups_printing(CupsOptions options = {});

} // namespace printing_cups
