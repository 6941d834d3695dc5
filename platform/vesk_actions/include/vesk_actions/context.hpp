#pragma once

#include <optional>
#include <string>

namespace vesk_actions {

// Who asks for a change and on what: shown to people by the desktop when it
// records or confirms an action.
struct ActionContext {
    struct ResourceRef {
        std::string id;
        std::string kind;
        std::string title;

        friend bool operator==(const ResourceRef&, const ResourceRef&) = default;
    };

    std::string label;
    std::string app_id;
    std::string app_name;
    std::optional<ResourceRef> resource;

    // This context with every part it leaves empty taken from `fallback`.
    ActionContext enriched_by(const ActionContext& fallback) const;

    friend bool operator==(const ActionContext&, const ActionContext&) = default;
};

} // namespace vesk_actions
