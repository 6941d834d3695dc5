// What an action takes as its arguments: the check against its parameters and
// the JSON form an invocation carries.

#include <cmath>

#include "base/json/value.hpp"
#include "vesk_actions/resource.hpp"

namespace vesk_actions {

namespace {

// Maps the type a value holds to the number of its ValueKind (3, 2 or 0), the form in which
// parameters declare their kind and errors report it.
std::uint8_t kind_of(const ActionArgs::Value& value)
{
    if (std::holds_alternative<bool>(value))
        return static_cast<std::uint8_t>(ValueKind::Boolean);
    if (std::holds_alternative<double>(value))
        return static_cast<std::uint8_t>(ValueKind::Number);
    return static_cast<std::uint8_t>(ValueKind::Text);
}

ArgumentError error(ArgumentError::Kind kind, const std::string& name)
{
    ArgumentError e;
    e.kind = kind;
    e.name = name;
    return e;
}

// Gives the first parameter with that name, or null; the pointer stays valid only while the vector
// is left unchanged.
const ActionParam* param_named(const std::vector<ActionParam>& params, std::string_view name)
{
    for (const auto& p : params)
        if (p.name == name)
            return &p;
    return nullptr;
}

} // namespace

// Stops at the first problem. The supplied values are walked before the parameters, so an unknown
// name or a bad value is reported ahead of a missing argument.
std::expected<void, ArgumentError> ActionSpec::check_arguments(const ActionArgs& args) const
{
    for (const auto& [name, value] : args.values()) {
        const ActionParam* param = param_named(params, name);
        if (param == nullptr)
            return std::unexpected(error(ArgumentError::Kind::Unknown, name));
        auto expected = static_cast<std::uint8_t>(param->value_kind);
        auto got = kind_of(value);
        // Kinds are compared without conversion: the text "5" for a number parameter is refused
        // with expected 2 and got 0.
        if (expected != got) {
            auto e = error(ArgumentError::Kind::WrongType, name);
            e.expected = expected;
            e.got = got;
            return std::unexpected(e);
        }
        // JSON has no form for NaN or infinity, so they must be stopped before build_json writes
        // the value.
        if (const double* number = std::get_if<double>(&value); number && !std::isfinite(*number))
            return std::unexpected(error(ArgumentError::Kind::Unrepresentable, name));
        // Choices restrict text values only, and an empty list allows every text.
        if (const std::string* text = std::get_if<std::string>(&value); text && !param->choices.empty()) {
            bool allowed = false;
            for (const auto& choice : param->choices)
                allowed = allowed || choice == *text;
            if (!allowed) {
                auto e = error(ArgumentError::Kind::NotAllowed, name);
                e.value = *text;
                e.allowed = param->choices;
                return std::unexpected(e);
            }
        }
    }
    // A required argument left out is refused here rather than read as
    // false, 0 or the empty text by the resolver.
    for (const auto& param : params)
        if (param.required != 0 && !args.values().contains(param.name))
            return std::unexpected(error(ArgumentError::Kind::Missing, param.name));
    return {};
}

std::expected<std::string, ArgumentError> ActionSpec::build_json(const ActionArgs& args) const
{
    if (auto checked = check_arguments(args); !checked)
        return std::unexpected(std::move(checked.error()));
    vesk::json::Object members;
    // Walking the parameters instead of the arguments is what fixes the member order; no argument
    // is lost, since the check has already refused unknown names.
    for (const auto& param : params) {
        auto found = args.values().find(param.name);
        // Only an optional parameter can be absent after the check. It is left out of the object,
        // not written as null, so its absence stays visible.
        if (found == args.values().end())
            continue;
        vesk::json::Value value = std::visit([](const auto& v) { return vesk::json::Value(v); }, found->second);
        members.push_back(vesk::json::Member{param.name, std::move(value), {}});
    }
    return vesk::json::dump(vesk::json::Value(std::move(members)));
}

} // namespace vesk_actions
