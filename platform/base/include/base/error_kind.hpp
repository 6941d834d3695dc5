#pragma once

#include <cstdint>

namespace vesk {

// What kind of failure a call to a service met, so that callers act on the
// kind (stop asking a service that did not answer, say that the message bus
// is down) and never on the words of the error's text. The back ends set
// it; an error that nobody classified is `Other`.
enum class ErrorKind : std::uint8_t {
    Other,
    // The service (or the program standing for it) is not on this machine,
    // or not running.
    Absent,
    // The service is there and did not answer within its time limit.
    TimedOut,
    // The system's message bus itself does not answer, so no service on it
    // can be reached.
    BusDown,
    // The service answered and refused: the user lacks the rights.
    Refused,
};

// The service could not be reached at all: absent, not answering in time,
// or behind a message bus that does not answer. Asking it again within the
// same reading would only cost another wait.
constexpr bool unreachable(ErrorKind kind)
{
    return kind == ErrorKind::Absent || kind == ErrorKind::TimedOut || kind == ErrorKind::BusDown;
}

} // namespace vesk
