/*
 * Joins the service's date and clock into one line of text, leaving out a half that cannot be
 * read.
 */
#include "panes/time_date/current_date_time.hpp"

#include "os_actions/time.hpp"

namespace settings::panes::time_date {

namespace {

std::string trimmed(const std::string& text)
{
    constexpr std::string_view blanks = " \t\n\r\f\v";
    auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

} // namespace

std::string current_date_time_text(os_actions::time::Time& time)
{
    std::string date = time.now_date().value_or(std::string());
    std::string clock = time.now_clock(true).value_or(std::string());
    // Trimming drops the joining space when a half is missing: no date and "14:05" give "14:05",
    // neither gives an empty string.
    return trimmed(date + " " + clock);
}

} // namespace settings::panes::time_date
