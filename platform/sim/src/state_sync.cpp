#include "state_sync.hpp"

#include <algorithm>
#include <cstddef>

#include <nlohmann/json.hpp>

namespace sim {

namespace {

void make_objects_equal(Json& target, const Json& source)
{
    // The objects keep their members in a vector, but their [] looks up keys.
    auto& to = target.get_ref<Json::object_t&>();
    const auto& from = source.get_ref<const Json::object_t&>();
    const bool same_keys = to.size() == from.size() &&
                           std::equal(to.begin(), to.end(), from.begin(),
                                      [](const auto& a, const auto& b) { return a.first == b.first; });
    // Keys the source no longer has go; the order of the others stays.
    if (!same_keys)
        for (auto it = to.begin(); it != to.end();)
            it = from.find(it->first) == from.end() ? to.erase(it) : it + 1;
    auto source_it = from.begin();
    for (std::size_t i = 0; source_it != from.end(); ++i, ++source_it) {
        if (i < to.size()) {
            auto& [key, value] = *(to.begin() + static_cast<std::ptrdiff_t>(i));
            if (key != source_it->first) {
                // Keys in another order: rare enough to copy the object.
                target = source;
                return;
            }
            // Comparing first keeps an unchanged member from being walked
            // twice: equal parts are only compared.
            if (value != source_it->second)
                make_equal(value, source_it->second);
        } else {
            // A key added at the end, where an object takes new keys.
            to.emplace(source_it->first, Json(source_it->second));
        }
    }
}

void make_arrays_equal(Json& target, const Json& source)
{
    auto& to = target.get_ref<Json::array_t&>();
    const auto& from = source.get_ref<const Json::array_t&>();
    if (to.size() != from.size()) {
        // An entry added or removed: the equal runs at both ends stay, and
        // only the part between them is brought over.
        const std::size_t shorter = std::min(to.size(), from.size());
        std::size_t head = 0;
        while (head < shorter && to[head] == from[head])
            ++head;
        std::size_t tail = 0;
        while (tail < shorter - head && to[to.size() - 1 - tail] == from[from.size() - 1 - tail])
            ++tail;
        const auto to_middle = static_cast<std::ptrdiff_t>(to.size() - head - tail);
        const auto from_middle = static_cast<std::ptrdiff_t>(from.size() - head - tail);
        const auto shared = std::min(to_middle, from_middle);
        const auto at = static_cast<std::ptrdiff_t>(head);
        for (auto i = at; i < at + shared; ++i)
            if (to[static_cast<std::size_t>(i)] != from[static_cast<std::size_t>(i)])
                make_equal(to[static_cast<std::size_t>(i)], from[static_cast<std::size_t>(i)]);
        if (to_middle > from_middle)
            to.erase(to.begin() + at + shared, to.begin() + at + to_middle);
        else
            to.insert(to.begin() + at + shared, from.begin() + at + shared, from.begin() + at + from_middle);
        return;
    }
    for (std::size_t i = 0; i < to.size(); ++i)
        if (to[i] != from[i])
            make_equal(to[i], from[i]);
}

} // namespace

void make_equal(Json& target, const Json& source)
{
    if (target.type() != source.type()) {
        target = source;
        return;
    }
    if (source.is_object())
        make_objects_equal(target, source);
    else if (source.is_array())
        make_arrays_equal(target, source);
    else if (target != source)
        target = source;
}

} // namespace sim
