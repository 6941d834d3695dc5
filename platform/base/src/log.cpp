/*
 * Writes warnings as one line of named fields and hands them to spdlog. Message and error are
 * always present; the optional fields follow in a fixed order, and unset ones are left out.
 */
#include "base/log.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

namespace vesk::log {
namespace {

void append_field(std::string& line, const char* name, const std::optional<std::string>& value)
{
    // The {:?} form quotes and escapes the value, so a line break in it cannot split the log line.
    if (value)
        line += fmt::format(" {}={:?}", name, *value);
}

} // namespace

std::string format_event(const Event& event)
{
    std::string line = fmt::format("{}: message={:?} error={:?}", target, event.message, event.error);
    append_field(line, "op", event.op);
    append_field(line, "requested", event.requested);
    append_field(line, "profile", event.profile);
    append_field(line, "subject", event.subject);
    append_field(line, "stream", event.stream);
    append_field(line, "device", event.device);
    return line;
}

void warn(const Event& event)
{
    // The line goes in as an argument, so braces in it are not taken for format fields.
    spdlog::warn("{}", format_event(event));
}

void warn(std::string message, std::string error, std::optional<std::string> op)
{
    warn(Event{.message = std::move(message), .error = std::move(error), .op = std::move(op)});
}

} // namespace vesk::log
