/*
 * Compares a state with a seed document and describes each place where the two hold different
 * kinds of value. The comparison walks both together, extending a path as it goes down. For lists,
 * the seed's entries are first merged into one example entry, against which each entry of the
 * state is held.
 */
#include "state_shape.hpp"

#include <map>
#include <optional>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace sim {

namespace {

// Whole and fractional numbers are one kind, so 3 in the seed accepts 3.5 in the state.
enum class Kind { Text, Number, Flag, Object, List, Nothing };

Kind kind_of(const Json& value)
{
    if (value.is_string())
        return Kind::Text;
    if (value.is_number())
        return Kind::Number;
    if (value.is_boolean())
        return Kind::Flag;
    if (value.is_object())
        return Kind::Object;
    if (value.is_array())
        return Kind::List;
    return Kind::Nothing;
}

std::string_view name_of(Kind kind)
{
    switch (kind) {
    case Kind::Text:
        return "a text";
    case Kind::Number:
        return "a number";
    case Kind::Flag:
        return "true or false";
    case Kind::Object:
        return "an object";
    case Kind::List:
        return "a list";
    case Kind::Nothing:
        break;
    }
    return "null";
}

// What the seed's entries of one list hold: for each field, one example of
// it, or none when the entries disagree on its type.
Json entry_shape(const Json& entries)
{
    Json shape = Json::object();
    std::map<std::string, bool, std::less<>> mixed;
    for (const auto& entry : entries) {
        if (!entry.is_object())
            return Json();
        for (const auto& [key, value] : entry.items()) {
            // A null says nothing about a field's type, so another entry may still settle it.
            if (value.is_null())
                continue;
            auto seen = shape.find(key);
            // The first value seen becomes the example. An empty list is later replaced by another
            // entry's list, since only a filled one shows what its entries look like.
            if (seen == shape.end())
                shape[key] = value;
            else if (kind_of(*seen) != kind_of(value))
                mixed[key] = true;
            else if (value.is_array() && seen->empty())
                *seen = value;
        }
    }
    // Erased only after the loop. With values 1, "a" and 2, erasing at the second would let the
    // third bring the field back as a number.
    for (const auto& [key, _] : mixed)
        shape.erase(key);
    return shape;
}

void compare(const Json& state, const Json& seed, const std::string& path, std::vector<std::string>& out)
{
    // Null on either side fits everything, which also ends the walk for fields without an example.
    if (seed.is_null() || state.is_null())
        return;
    if (kind_of(state) != kind_of(seed)) {
        out.push_back(fmt::format("{} is {}, not {}", path, name_of(kind_of(state)), name_of(kind_of(seed))));
        return;
    }
    // Only keys present on both sides are compared; extra keys in the state and keys it lacks are
    // not reported.
    if (seed.is_object()) {
        for (const auto& [key, value] : state.items())
            if (auto expected = seed.find(key); expected != seed.end())
                compare(value, *expected, path.empty() ? key : path + "." + key, out);
        return;
    }
    // An empty seed list, or one whose entries differ in kind, gives nothing to compare with.
    if (seed.is_array() && !seed.empty()) {
        const Kind expected = kind_of(seed.front());
        for (const auto& entry : seed)
            if (kind_of(entry) != expected)
                return;
        const Json shape = expected == Kind::Object ? entry_shape(seed) : seed.front();
        std::size_t index = 0;
        // If the seed's "peers" entries have a number as "port" and the state's first has a text,
        // the message reads "peers[0].port is a text, not a number".
        for (const auto& entry : state)
            compare(entry, shape, fmt::format("{}[{}]", path, index++), out);
    }
}

} // namespace

// Returns one message for each mismatch, in the order of the walk, and an empty list when there is
// none.
std::vector<std::string> unread_fields(const Json& state, const Json& seed)
{
    std::vector<std::string> out;
    compare(state, seed, "", out);
    return out;
}

} // namespace sim
