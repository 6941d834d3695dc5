/*
 * Holds an invocation's arguments as a map from parameter name to a boolean, number or text, with
 * one optional-returning reader for each kind.
 */
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vesk_actions {

// The arguments of one invocation, read by parameter name.
class ActionArgs {
public:
    using Value = std::variant<bool, double, std::string>;

    ActionArgs() = default;

    // Callable only on a temporary or moved-from-here object, so calls can be chained while
    // building.
    ActionArgs&& with(std::string name, Value value) &&;
    void set(std::string name, Value value);

    std::optional<bool> boolean(std::string_view name) const;
    std::optional<double> number(std::string_view name) const;
    std::optional<std::string> text(std::string_view name) const;

    const std::map<std::string, Value, std::less<>>& values() const { return values_; }
    bool empty() const { return values_.empty(); }

private:
    // The transparent comparator allows lookup by string_view without building a string.
    std::map<std::string, Value, std::less<>> values_;
};

} // namespace vesk_actions
