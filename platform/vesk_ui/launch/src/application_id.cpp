/*
 * Accepts only dot-separated, non-empty runs of ASCII letters, digits, hyphens and underscores, so
 * no slash can reach the socket and lock file names built from it.
 */
#include "vesk_ui/application_id.hpp"

namespace vesk_ui::launch {

bool is_valid_application_id(std::string_view id)
{
    if (id.empty() || id.size() > 255 || id.front() == '.' || id.back() == '.')
        return false;
    char previous = 0;
    for (char c : id) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!plain && c != '.')
            return false;
        // An empty part fails here: "a..b" stops at its second dot.
        if (c == '.' && previous == '.')
            return false;
        previous = c;
    }
    return true;
}

} // namespace vesk_ui::launch
