#include "section_actions/device/device_common.hpp"

#include <cmath>

#include <nlohmann/json.hpp>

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

namespace {

std::string single_argument(std::string_view name, nlohmann::ordered_json value)
{
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object[std::string(name)] = std::move(value);
    return object.dump();
}

vesk_actions::ArgumentProducer producer(vesk_actions::ArgumentProducerFn fn)
{
    return std::make_shared<const vesk_actions::ArgumentProducerFn>(std::move(fn));
}

} // namespace

vesk_actions::ArgumentProducer bool_value_argument()
{
    return producer([](const vesk_actions::ControlValue& value) {
        const bool* on = std::get_if<bool>(&value);
        return single_argument("value", on != nullptr && *on);
    });
}

vesk_actions::ArgumentProducer number_value_argument()
{
    return producer([](const vesk_actions::ControlValue& value) {
        const double* number = std::get_if<double>(&value);
        if (number == nullptr || !std::isfinite(*number))
            return single_argument("value", nullptr);
        return single_argument("value", *number);
    });
}

vesk_actions::ArgumentProducer keyed_text_argument(std::string name)
{
    return producer([name = std::move(name)](const vesk_actions::ControlValue& value) {
        const std::string* text = std::get_if<std::string>(&value);
        return single_argument(name, text != nullptr ? *text : std::string());
    });
}

std::optional<vesk_actions::ActionBinding> bind_action(const vesk_actions::Resource& resource, std::string_view verb,
                                                vesk_actions::ArgumentProducer producer)
{
    auto binding = vesk_actions::ActionBinding::for_spec(resource, verb, std::move(producer));
    if (!binding)
        return std::nullopt;
    return std::move(*binding);
}

std::optional<vesk_actions::ActionBinding> bind_unit_action(const vesk_actions::Resource& resource, std::string_view verb)
{
    auto binding = vesk_actions::ActionBinding::unit_for(resource, verb);
    if (!binding)
        return std::nullopt;
    return std::move(*binding);
}

} // namespace settings::section_actions::device
