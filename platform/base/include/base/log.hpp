#pragma once

#include <optional>
#include <string>

namespace vesk::log {

// The target every event of the program carries.
inline constexpr const char* target = "vesk::settings";

// One structured event. `message` and `error` are always present; the rest
// name the failed step and what it was about, when known.
struct Event {
    std::string message{};
    std::string error{};
    std::optional<std::string> op{};
    std::optional<std::string> requested{};
    std::optional<std::string> profile{};
    std::optional<std::string> subject{};
    std::optional<std::string> stream{};
    std::optional<std::string> device{};
};

// Every event the program defines is a warning. It is forwarded to the plain
// logging facade (spdlog's default logger) as one line of key=value fields.
void warn(const Event& event);
// The usual event: what failed, the error, and the step when known.
void warn(std::string message, std::string error, std::optional<std::string> op = std::nullopt);

// The line `warn` hands to the plain facade; exposed so tests can check the
// fields without capturing a sink.
std::string format_event(const Event& event);

} // namespace vesk::log
