/*
 * Stores named argument values and reads them back by type. Absence and a value of another type
 * both read as nullopt, so a caller that must tell them apart has to look at the stored values.
 */
#include "vesk_actions/args.hpp"

namespace vesk_actions {

// Returns a reference to the same object, so a chain begun on a temporary must be consumed within
// that expression.
ActionArgs&& ActionArgs::with(std::string name, Value value) &&
{
    set(std::move(name), std::move(value));
    return std::move(*this);
}

void ActionArgs::set(std::string name, Value value)
{
    // Setting a name again replaces the earlier value, even with one of another type.
    values_.insert_or_assign(std::move(name), std::move(value));
}

std::optional<bool> ActionArgs::boolean(std::string_view name) const
{
    auto it = values_.find(name);
    if (it == values_.end())
        return std::nullopt;
    if (const bool* b = std::get_if<bool>(&it->second))
        return *b;
    return std::nullopt;
}

std::optional<double> ActionArgs::number(std::string_view name) const
{
    auto it = values_.find(name);
    if (it == values_.end())
        return std::nullopt;
    if (const double* d = std::get_if<double>(&it->second))
        return *d;
    return std::nullopt;
}

std::optional<std::string> ActionArgs::text(std::string_view name) const
{
    auto it = values_.find(name);
    if (it == values_.end())
        return std::nullopt;
    if (const std::string* s = std::get_if<std::string>(&it->second))
        return *s;
    return std::nullopt;
}

} // namespace vesk_actions
