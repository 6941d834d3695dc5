/*
 * Looks up and sets object members by a linear search in their stored order. With a repeated name,
 * both finding and setting use the first match.
 */
#include "base/json/value.hpp"

#include <utility>

namespace vesk::json {

const Value* Value::find(std::string_view name) const
{
    const auto* members = if_object();
    if (members == nullptr)
        return nullptr;
    for (const auto& m : *members)
        if (m.name == name)
            return &m.value;
    return nullptr;
}

Value* Value::find(std::string_view name)
{
    return const_cast<Value*>(std::as_const(*this).find(name));
}

void Value::set(std::string_view name, Value value)
{
    auto* members = if_object();
    // On a value that is not an object this does nothing; it is not turned into one.
    if (members == nullptr)
        return;
    for (auto& m : *members) {
        if (m.name == name) {
            m.value = std::move(value);
            return;
        }
    }
    // A new member goes last and has no position in a source text.
    members->push_back(Member{std::string(name), std::move(value), {}});
}

bool operator==(const Value& a, const Value& b)
{
    return a.data_ == b.data_;
}

} // namespace vesk::json
