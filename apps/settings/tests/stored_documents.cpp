/*
 * Reads a stored file as JSON or TOML and plants one extra member in each object or table, so a
 * caller can get text another program might have left. The file name alone picks the format. JSON
 * text is parsed, planted into and dumped again; TOML is planted as a TOML table so it stays TOML,
 * and becomes JSON only when read through document_of. Text that fails to parse gives nullopt in
 * both formats.
 */
#include "stored_documents.hpp"

#include <algorithm>
#include <cstdint>
#include <sstream>

#include <toml++/toml.h>

namespace settings::testing {

namespace {

using nlohmann::ordered_json;

// A member another program might keep beside the object's own: shaped as
// its siblings are when they are all of one kind (an entry of a map of
// records, of times, of switches), else a text.
ordered_json shaped_as_siblings(const ordered_json& object)
{
    if (object.empty())
        return "planted";
    const auto kind = object.begin()->type();
    // Signed and unsigned integers are different kinds here: {"a":1,"b":-1} counts as mixed and
    // gets the text.
    if (!std::ranges::all_of(object, [&](const ordered_json& member) { return member.type() == kind; }))
        return "planted";
    switch (kind) {
    case ordered_json::value_t::object:
        return ordered_json::object();
    case ordered_json::value_t::boolean:
        return false;
    case ordered_json::value_t::number_integer:
    case ordered_json::value_t::number_unsigned:
        return object.begin()->get<std::int64_t>();
    case ordered_json::value_t::number_float:
        return object.begin()->get<double>();
    default:
        return "planted";
    }
}

std::string next_name(std::string_view prefix, int& next)
{
    return std::string(prefix) + std::to_string(next++);
}

// Deepest first, so no planted member is planted into.
void plant(ordered_json& value, std::string_view prefix, int& next)
{
    if (!value.is_structured())
        return;
    for (auto& member : value)
        plant(member, prefix, next);
    // The right side of an assignment is evaluated first, so the siblings are judged before
    // operator[] adds the new key as null. With prefix "zz.", {"a":{}} becomes
    // {"a":{"zz.0":"planted"},"zz.1":{}}.
    if (value.is_object())
        value[next_name(prefix, next)] = shaped_as_siblings(value);
}

// Declared ahead because toml::table derives from toml::node: without it, the call below would
// pick the node overload again and recurse without end.
void plant(toml::table& table, std::string_view prefix, int& next);

void plant(toml::node& node, std::string_view prefix, int& next)
{
    if (auto* table = node.as_table())
        plant(*table, prefix, next);
    else if (auto* array = node.as_array())
        for (auto& element : *array)
            plant(element, prefix, next);
}

void plant(toml::table& table, std::string_view prefix, int& next)
{
    for (auto&& [key, node] : table)
        plant(node, prefix, next);
    table.insert(next_name(prefix, next), "planted");
}

std::optional<toml::table> toml_of(const std::string& text)
{
    try {
        return toml::parse(text);
    } catch (const toml::parse_error&) {
        return std::nullopt;
    }
}

} // namespace

bool is_toml(const std::filesystem::path& file)
{
    // The match is exact, so "a.TOML" is read as JSON.
    return file.extension() == ".toml";
}

std::optional<ordered_json> document_of(const std::filesystem::path& file, const std::string& text)
{
    if (is_toml(file)) {
        auto table = toml_of(text);
        if (!table)
            return std::nullopt;
        std::ostringstream json;
        json << toml::json_formatter{*table};
        return ordered_json::parse(json.str(), nullptr, false);
    }
    // With exceptions off, a syntax error comes back as a discarded value, which the next check
    // turns into nullopt along with bare scalars such as 5.
    auto document = ordered_json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_structured())
        return std::nullopt;
    return document;
}

std::optional<std::string> with_members_planted(const std::filesystem::path& file, const std::string& text,
                                                std::string_view prefix)
{
    int next = 0;
    if (is_toml(file)) {
        auto table = toml_of(text);
        if (!table)
            return std::nullopt;
        plant(*table, prefix, next);
        std::ostringstream out;
        out << *table << "\n";
        return out.str();
    }
    auto document = document_of(file, text);
    if (!document)
        return std::nullopt;
    plant(*document, prefix, next);
    return document->dump(2) + "\n";
}

} // namespace settings::testing
