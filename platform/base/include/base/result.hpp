#pragma once

#include <expected>
#include <string>
#include <utility>

#include "base/error_kind.hpp"

namespace vesk {

// The error side of every fallible call: a text that can be shown to a person
// or written to the log as it stands, and, from the service back ends, what
// kind of failure it was.
struct Error {
    std::string text;
    ErrorKind kind = ErrorKind::Other;

    Error() = default;
    explicit Error(std::string message) : text(std::move(message)) {}
    Error(ErrorKind of, std::string message) : text(std::move(message)), kind(of) {}

    // The service could not be reached (see `vesk::unreachable`).
    bool unreachable() const { return vesk::unreachable(kind); }

    friend bool operator==(const Error&, const Error&) = default;
};

template <typename T>
using Result = std::expected<T, Error>;

// Status of a call that answers nothing but success or an error.
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string text)
{
    return std::unexpected<Error>(Error(std::move(text)));
}

inline std::unexpected<Error> fail(ErrorKind kind, std::string text)
{
    return std::unexpected<Error>(Error(kind, std::move(text)));
}

} // namespace vesk

// Returns the error upward from the enclosing function, or yields the value.
// `__extension__` keeps -Wpedantic quiet about the statement expression.
#define VESK_TRY(expr)                                                   \
    __extension__({                                                      \
        auto&& vesk_try_result_ = (expr);                                \
        if (!vesk_try_result_)                                           \
            return std::unexpected(std::move(vesk_try_result_).error()); \
        std::move(vesk_try_result_).value();                             \
    })

// For calls whose value is void.
#define VESK_TRY_VOID(expr)                                              \
    do {                                                                 \
        auto&& vesk_try_result_ = (expr);                                \
        if (!vesk_try_result_)                                           \
            return std::unexpected(std::move(vesk_try_result_).error()); \
    } while (false)
