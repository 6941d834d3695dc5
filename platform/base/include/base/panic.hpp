#pragma once

#include <string_view>

namespace vesk {

// Ends the process for a broken internal invariant. The text is fixed by the
// caller and never carries user data.
[[noreturn]] void panic(std::string_view text);

} // namespace vesk
