/*
 * Converts between a resource and action pair and one line of text, the prefix followed by both
 * parts with "#" between them. Encoding escapes "#" and "%" inside the parts, so the first bare
 * "#" is the separator, and decoding reverses this. Text that does not fit the form gives no
 * address.
 */
#include "vesk_actions/address.hpp"

#include <fmt/format.h>

namespace vesk_actions {

namespace {

constexpr std::string_view prefix = "vesk.action:";

std::string escape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // The escape sign is escaped too, or a literal "%23" in a name would decode as "#":
        // "a#%23" becomes "a%23%2523".
        if (c == '%')
            out += "%25";
        else if (c == '#')
            out += "%23";
        else
            out += c;
    }
    return out;
}

std::optional<std::string> unescape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Near the end substr returns fewer than three characters, which match neither code, so a
        // cut-off escape is refused.
        std::string_view code = text.substr(i, 3);
        if (code == "%25")
            out += '%';
        else if (code == "%23")
            out += '#';
        else
            return std::nullopt;
        // Skips the two digits; the loop's own step passes the "%".
        i += 2;
    }
    return out;
}

} // namespace

std::string ActionAddress::encode() const
{
    return std::string(prefix) + escape(resource) + "#" + escape(action);
}

std::optional<ActionAddress> ActionAddress::decode(std::string_view text)
{
    if (!text.starts_with(prefix))
        return std::nullopt;
    text.remove_prefix(prefix.size());
    auto hash = text.find('#');
    if (hash == std::string_view::npos)
        return std::nullopt;
    auto resource = unescape(text.substr(0, hash));
    auto action = unescape(text.substr(hash + 1));
    if (!resource || !action || resource->empty() || action->empty())
        return std::nullopt;
    return ActionAddress{std::move(*resource), std::move(*action)};
}

std::string ActionAddress::debug() const
{
    return fmt::format("ActionAddress {{ resource: \"{}\", action: \"{}\" }}", resource, action);
}

} // namespace vesk_actions
