#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk_ui {

// Role codes of accessibility nodes.
namespace role {
inline constexpr std::uint8_t Unknown = 0;
inline constexpr std::uint8_t Window = 1;
inline constexpr std::uint8_t Group = 2;
inline constexpr std::uint8_t Button = 3;
inline constexpr std::uint8_t Toggle = 4;
inline constexpr std::uint8_t Slider = 5;
inline constexpr std::uint8_t ComboBox = 6;
inline constexpr std::uint8_t TextInput = 7;
inline constexpr std::uint8_t Label = 8;
inline constexpr std::uint8_t Image = 9;
inline constexpr std::uint8_t ProgressIndicator = 10;
inline constexpr std::uint8_t ScrollArea = 11;
inline constexpr std::uint8_t Heading = 12;
inline constexpr std::uint8_t ListItem = 20;
} // namespace role

// Names of the roles, as the accessibility dump writes them.
std::string_view role_name(std::uint8_t role);

// State flags of accessibility nodes.
struct AccessibilityStates {
    bool focused = false;
    bool selected = false;
    bool focusable = false;
    bool disabled = false;
    bool checked = false;
    bool expanded = false;

    friend bool operator==(const AccessibilityStates&, const AccessibilityStates&) = default;
};

// A widget's description for assistive technology.
struct AccessibilityNode {
    std::string id;
    std::string label;
    std::string description;
    std::string value;
    // Encoded address of the action that activating the node performs.
    std::string action;
    std::optional<std::uint64_t> node_key;
    std::uint8_t role = role::Unknown;
    AccessibilityStates states;

    AccessibilityNode with_id(std::string_view text) &&;
    AccessibilityNode with_label(std::string_view text) &&;
    AccessibilityNode with_description(std::string_view text) &&;
    AccessibilityNode with_value(std::string text) &&;
    // Sets the action address, the id (a copy of the address) and the node
    // key (FNV-1a 64 over the address bytes followed by 0xff).
    AccessibilityNode with_action(std::string address) &&;

    friend bool operator==(const AccessibilityNode&, const AccessibilityNode&) = default;
};

// FNV-1a 64 over the text bytes followed by one 0xff byte.
std::uint64_t accessibility_node_key(std::string_view address);

// What assistive technology asks a widget to do.
struct AccessibilityAction {
    enum class Kind : std::uint8_t { Activate, SetValue, Focus, Increment, Decrement, Expand, Collapse };

    Kind kind = Kind::Activate;
    std::string value;  // SetValue

    static AccessibilityAction activate() { return {}; }
    static AccessibilityAction set_value(std::string text) { return {Kind::SetValue, std::move(text)}; }

    friend bool operator==(const AccessibilityAction&, const AccessibilityAction&) = default;
};

// The accessibility tree of a frame: the nodes of the widgets that answer
// one, nested as the widgets are; widgets without a node pass their
// children up to the nearest node.
struct AccessibilityTreeNode {
    AccessibilityNode node;
    std::string type_name;
    std::vector<AccessibilityTreeNode> children;
};

// The tree as JSON: nested objects with "role", "id", "label", "value",
// "states" (names of the set flags) and "children", pretty-printed.
std::string accessibility_tree_json(const AccessibilityTreeNode& root);

} // namespace vesk_ui
