/*
 * Cuts a service's error text down to one sentence for display. The text is split into trimmed,
 * non-empty lines, one line is chosen and its first sentence kept; the logging variant also prints
 * the full text when something was cut. The helpers work on views into the caller's text, and the
 * result is copied into a string of its own.
 */
#include "service_error.hpp"

#include <cstdio>
#include <vector>

#include <fmt/format.h>

namespace system_backend::detail {

namespace {

std::string_view trim(std::string_view text)
{
    constexpr std::string_view blank = " \t\r\n\v\f";
    auto first = text.find_first_not_of(blank);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blank) - first + 1);
}

std::vector<std::string_view> lines_of(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = trim(text.substr(0, end));
        if (!line.empty())
            lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Up to and with the first full stop that ends a sentence.
std::string_view first_sentence(std::string_view line)
{
    // A full stop counts only with a space after it, so "Version 3.5 failed. Try again" gives
    // "Version 3.5 failed."
    for (std::size_t at = line.find(". "); at != std::string_view::npos; at = line.find(". ", at + 1))
        return line.substr(0, at + 1);
    return line;
}

} // namespace

std::string shown_error_line(std::string_view text)
{
    auto lines = lines_of(text);
    if (lines.empty())
        return {};
    // A traceback's first line says only that one follows; what went wrong
    // is its last.
    auto line = lines.front().starts_with("Traceback (most recent call last)") ? lines.back() : lines.front();
    return std::string(first_sentence(line));
}

std::string shown_error_line_logged(std::string_view service, std::string_view text)
{
    auto shown = shown_error_line(text);
    // Both sides are trimmed, so surrounding blanks alone cause no log entry.
    if (trim(text) != shown)
        fmt::print(stderr, "{} answered with an error:\n{}\n", service, trim(text));
    return shown;
}

} // namespace system_backend::detail
