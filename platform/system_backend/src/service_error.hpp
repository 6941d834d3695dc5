#pragma once

// What a person reads of a service's error text. Services (and the mocks
// that stand in for them) may answer with several lines, a Python traceback
// among them; one sentence is shown and the whole text goes to the log.
// Private to this library.

#include <string>
#include <string_view>

namespace system_backend::detail {

// The first line of `text` (of a traceback, the exception's own line at its
// end), cut after its first sentence. Empty when the text is blank.
std::string shown_error_line(std::string_view text);

// `shown_error_line`, writing the whole text to standard error first when
// the shown line leaves some of it out.
std::string shown_error_line_logged(std::string_view service, std::string_view text);

} // namespace system_backend::detail
