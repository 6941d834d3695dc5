/*
 * Serves both directions of a choice from one list: names_of gives the labels in pair order,
 * duplicates included, and find_named scans for a label's number.
 */
#include "section_actions/device/device_common.hpp"

namespace settings::section_actions::device {

std::optional<std::uint32_t> find_named(const NamedIds& pairs, std::string_view name)
{
    for (const auto& [entry, id] : pairs)
        if (entry == name)
            return id;
    return std::nullopt;
}

std::vector<std::string> names_of(const NamedIds& pairs)
{
    std::vector<std::string> names;
    names.reserve(pairs.size());
    for (const auto& pair : pairs)
        names.push_back(pair.first);
    return names;
}

} // namespace settings::section_actions::device
