/*
 * Puts service failures into words. Kinds that mean the service was not reached get a sentence
 * built from its names or a fixed text, while failure_sentence puts the attempted action in front
 * of ErrorKind::Other and passes the text of the other kinds through unchanged.
 */
#include "base/service_failure.hpp"

#include <fmt/format.h>

#include "base/panic.hpp"

namespace vesk {

std::string unreachable_text(const ServiceNames& names, ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::Absent:
        return fmt::format("{} is unavailable on this device", names.offering);
    case ErrorKind::TimedOut:
        return fmt::format("The {} service did not answer in time", names.service);
    case ErrorKind::BusDown:
        return std::string(bus_down_text);
    // Neither kind has a sentence here, so both go on to the panic.
    case ErrorKind::Other:
    case ErrorKind::Refused:
        break;
    }
    panic("a sentence of a service that could not be reached was asked for a failure of another kind");
}

Error unreachable_error(const ServiceNames& names, ErrorKind kind)
{
    return Error(kind, unreachable_text(names, kind));
}

std::string failure_sentence(std::string_view doing, const Error& error)
{
    if (error.kind != ErrorKind::Other)
        return error.text;
    return fmt::format("{}: {}", doing, error.text);
}

} // namespace vesk
