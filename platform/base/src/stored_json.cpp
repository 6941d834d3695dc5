/*
 * Reads stored JSON text and refuses it when its brackets nest too deeply. The scan counts
 * brackets outside strings and does not check that the text is valid JSON.
 */
#include "base/stored_json.hpp"

#include <fmt/format.h>

#include "base/read_file.hpp"

namespace vesk {

Status check_json_nesting(std::string_view text, std::size_t max_depth)
{
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (char c : text) {
        if (in_string) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string and a bracket behind it is not counted.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
            continue;
        }
        switch (c) {
        case '"': in_string = true; break;
        case '[':
        case '{':
            if (++depth > max_depth)
                return fail(fmt::format("it is nested deeper than {} levels", max_depth));
            break;
        case ']':
        case '}':
            // A stray closing bracket is ignored, since the unsigned depth would otherwise wrap to
            // a huge value.
            if (depth > 0)
                --depth;
            break;
        default: break;
        }
    }
    return {};
}

Result<std::string> read_stored_json(const std::filesystem::path& path, std::size_t size_limit)
{
    std::string text = VESK_TRY(read_file(path, size_limit));
    if (auto nesting = check_json_nesting(text); !nesting)
        return fail(path.string() + " cannot be read: " + nesting.error().text + "; it was left as it is");
    return text;
}

} // namespace vesk
