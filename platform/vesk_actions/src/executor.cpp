/*
 * Turns identifiers into labels in two steps: the characters are gathered into lower-case words,
 * then the words are joined with spaces and the first letter is raised.
 */
#include "vesk_actions/executor.hpp"

#include <cctype>

namespace vesk_actions::context {

std::string humanize_identifier(std::string_view identifier)
{
    std::vector<std::string> words;
    std::string current;
    auto flush = [&] {
        if (!current.empty())
            words.push_back(std::move(current));
        // A moved-from string has unspecified content, so it is cleared before the next word.
        current.clear();
    };
    char previous = 0;
    for (char c : identifier) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '_' || c == '-' || c == '.' || c == ':' || std::isspace(u)) {
            flush();
        } else {
            // Only a lower-to-upper step splits, so a run of capitals stays together: "HTTPServer"
            // gives "Httpserver".
            if (std::isupper(u) && previous != 0 && std::islower(static_cast<unsigned char>(previous)))
                flush();
            current += static_cast<char>(std::tolower(u));
        }
        previous = c;
    }
    flush();
    std::string out;
    for (const auto& word : words) {
        if (!out.empty())
            out += ' ';
        out += word;
    }
    if (!out.empty())
        out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
    return out;
}

} // namespace vesk_actions::context
