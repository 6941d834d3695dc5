/*
 * Turns an error code into its name as text.
 */
#include "collab_doc/error.hpp"

namespace collab_doc {

// Stops the build when InvalidChange lies beyond largest_error_code.
static_assert(static_cast<int>(ErrorCode::InvalidChange) <= largest_error_code);

std::string_view code_name(ErrorCode code)
{
    switch (code) {
    case ErrorCode::Other: return "Other";
    case ErrorCode::InvalidObjectId: return "InvalidObjectId";
    case ErrorCode::NotAMap: return "NotAMap";
    case ErrorCode::NotAText: return "NotAText";
    case ErrorCode::IndexOutOfBounds: return "IndexOutOfBounds";
    case ErrorCode::InvalidUtf8: return "InvalidUtf8";
    case ErrorCode::MissingDependency: return "MissingDependency";
    case ErrorCode::InvalidActorId: return "InvalidActorId";
    case ErrorCode::InvalidChange: return "InvalidChange";
    }
    // Reached only by a value without an enumerator, such as a cast integer; the switch has no
    // default, so compilers can warn about a forgotten case.
    return "Other";
}

} // namespace collab_doc
