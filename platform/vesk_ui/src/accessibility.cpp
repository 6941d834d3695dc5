/*
 * Builds accessibility nodes and writes a tree of them as indented JSON text. The with_ methods
 * change an expiring node and hand it on by move, so calls can be chained on a temporary.
 * accessibility_tree_json passes the root to to_json, which calls itself for each child.
 */
#include "vesk_ui/accessibility.hpp"

#include <nlohmann/json.hpp>

namespace vesk_ui {

std::string_view role_name(std::uint8_t r)
{
    switch (r) {
    case role::Window:
        return "window";
    case role::Group:
        return "group";
    case role::Button:
        return "button";
    case role::Toggle:
        return "toggle";
    case role::Slider:
        return "slider";
    case role::ComboBox:
        return "combo-box";
    case role::TextInput:
        return "text-input";
    case role::Label:
        return "label";
    case role::Image:
        return "image";
    case role::ProgressIndicator:
        return "progress-indicator";
    case role::ScrollArea:
        return "scroll-area";
    case role::Heading:
        return "heading";
    case role::ListItem:
        return "list-item";
    // The role is a plain byte, so values outside the list can arrive and still get a name.
    default:
        return "unknown";
    }
}

AccessibilityNode AccessibilityNode::with_id(std::string_view text) &&
{
    id = text;
    return std::move(*this);
}

AccessibilityNode AccessibilityNode::with_label(std::string_view text) &&
{
    label = text;
    return std::move(*this);
}

AccessibilityNode AccessibilityNode::with_description(std::string_view text) &&
{
    description = text;
    return std::move(*this);
}

AccessibilityNode AccessibilityNode::with_value(std::string text) &&
{
    value = std::move(text);
    return std::move(*this);
}

AccessibilityNode AccessibilityNode::with_action(std::string address) &&
{
    // The key and the id are taken before the address is moved into action; after the move they
    // would read an emptied string. A later with_id replaces the id but leaves node_key as it is.
    node_key = accessibility_node_key(address);
    id = address;
    action = std::move(address);
    return std::move(*this);
}

std::uint64_t accessibility_node_key(std::string_view address)
{
    std::uint64_t hash = 14695981039346656037ull;
    // Xor, then multiply, for each byte, as in FNV-1a. Unsigned overflow simply wraps, and the
    // order of the bytes matters.
    auto mix = [&](unsigned char byte) {
        hash ^= byte;
        hash *= 1099511628211ull;
    };
    for (char c : address)
        mix(static_cast<unsigned char>(c));
    // This closing byte is mixed in for an empty address too, and never occurs in valid UTF-8
    // text.
    mix(0xff);
    return hash;
}

namespace {

nlohmann::ordered_json to_json(const AccessibilityTreeNode& n)
{
    // States are listed in the fixed order of these checks; a node with none gets an empty array.
    nlohmann::ordered_json states = nlohmann::ordered_json::array();
    const auto& s = n.node.states;
    if (s.focused)
        states.push_back("focused");
    if (s.selected)
        states.push_back("selected");
    if (s.focusable)
        states.push_back("focusable");
    if (s.disabled)
        states.push_back("disabled");
    if (s.checked)
        states.push_back("checked");
    if (s.expanded)
        states.push_back("expanded");
    nlohmann::ordered_json children = nlohmann::ordered_json::array();
    for (const auto& c : n.children)
        children.push_back(to_json(c));
    // ordered_json keeps keys in the order they are added, so the output is stable. The
    // description, action and node_key are not written.
    nlohmann::ordered_json out;
    out["role"] = std::string(role_name(n.node.role));
    out["id"] = n.node.id;
    out["label"] = n.node.label;
    out["value"] = n.node.value;
    out["states"] = std::move(states);
    out["children"] = std::move(children);
    return out;
}

} // namespace

std::string accessibility_tree_json(const AccessibilityTreeNode& root)
{
    // Replace invalid UTF-8 rather than throw: labels come from live data.
    return to_json(root).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

} // namespace vesk_ui
