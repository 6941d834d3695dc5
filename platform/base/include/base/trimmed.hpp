#pragma once

// A text without the blanks around it (space, tab, line ends, vertical tab,
// form feed): what a typed entry or a line read from a file is compared and
// stored as.

#include <string>
#include <string_view>

namespace vesk {

inline std::string trimmed(std::string_view text)
{
    constexpr std::string_view blanks = " \t\n\v\f\r";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(blanks);
    return std::string(text.substr(first, last - first + 1));
}

} // namespace vesk
