#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace collab_doc {

// Numbered failures of the document. Every code stays below 39 so that the
// action library can carry it as one of its own codes unchanged.
enum class ErrorCode : std::uint8_t {
    Other = 0,
    InvalidObjectId = 1,   // no object with this id in the document
    NotAMap = 2,           // a map operation on a text object
    NotAText = 3,          // a text operation on a map
    IndexOutOfBounds = 4,  // a text position or range beyond the end of the text
    InvalidUtf8 = 5,       // a key, string or inserted text that is not UTF-8
    MissingDependency = 6, // a change or head this document has not seen
    InvalidActorId = 7,    // an empty actor id
    InvalidChange = 8,     // a change that contradicts the document's history
};

inline constexpr int largest_error_code = 38;

struct Error {
    ErrorCode code = ErrorCode::Other;
    std::string text;

    int numeric_code() const { return static_cast<int>(code); }

    // The same failure as the rest of the program reports it.
    vesk::Error to_vesk_error() const { return vesk::Error(text); }

    friend bool operator==(const Error&, const Error&) = default;
};

template <typename T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(ErrorCode code, std::string text)
{
    return std::unexpected<Error>(Error{code, std::move(text)});
}

// "InvalidObjectId", "NotAMap", ...: the code's name as logs show it.
std::string_view code_name(ErrorCode code);

} // namespace collab_doc
