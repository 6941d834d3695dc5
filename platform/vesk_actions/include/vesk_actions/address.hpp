#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vesk_actions {

// One action of one resource: the pair (resource id, verb).
struct ActionAddress {
    std::string resource;
    std::string action;

    // Text form used in accessibility nodes and search links:
    // "vesk.action:" + resource + "#" + action, where '%' and '#' inside the
    // two parts are written as %25 and %23 so that the split is unambiguous.
    std::string encode() const;
    static std::optional<ActionAddress> decode(std::string_view text);

    // ActionAddress { resource: "...", action: "..." }
    std::string debug() const;

    friend bool operator==(const ActionAddress&, const ActionAddress&) = default;
};

} // namespace vesk_actions
