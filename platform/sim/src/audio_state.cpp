/*
 * Decides which audio nodes of the state are present and which one serves as the default. Presence
 * follows the Bluetooth connection or the active profile of the node's card, and is worked out
 * from the state at each call. The default lookup passes over absent nodes, so a chosen node that
 * has gone gives way to the first present one.
 */
#include "sim/audio_state.hpp"

namespace sim {

namespace {

bool bluetooth_connected(const Json& state, std::string_view path)
{
    auto bluetooth = state.find("bluetooth");
    if (bluetooth == state.end() || !bluetooth->is_object())
        return false;
    auto adapter = bluetooth->find("adapter");
    // A device still marked connected counts as gone while the adapter is off.
    if (adapter == bluetooth->end() || !flag(*adapter, "powered"))
        return false;
    const Json* device = find_by(list_at(*bluetooth, "devices"), "path", path);
    return device != nullptr && flag(*device, "connected");
}

} // namespace

bool audio_node_present(const Json& state, const Json& node)
{
    // A Bluetooth path settles the matter alone; card and profiles are then not consulted.
    if (auto path = optional_text(node, "bluetooth_device"))
        return bluetooth_connected(state, *path);
    auto card_id = optional_int(node, "card");
    auto provided = node.find("profiles");
    if (!card_id || provided == node.end() || !provided->is_array())
        return true;
    auto audio = state.find("audio");
    // Negative ids are refused before the cast below, which would turn -1 into a huge unsigned
    // number.
    if (audio == state.end() || *card_id < 0)
        return false;
    const Json* card = find_by_number(list_at(*audio, "cards"), "id", static_cast<std::uint64_t>(*card_id));
    if (card == nullptr)
        return false;
    auto active = optional_int(*card, "active_profile");
    if (!active)
        return false;
    // With profiles [1, 3], the node is present while profile 3 is active and absent under profile
    // 2.
    for (const auto& index : *provided)
        if (index.is_number_integer() && index.get<std::int64_t>() == *active)
            return true;
    return false;
}

const Json* default_audio_node(const Json& state, std::string_view list, std::string_view default_key)
{
    auto audio = state.find("audio");
    if (audio == state.end() || !audio->is_object())
        return nullptr;
    auto chosen = optional_int(*audio, default_key);
    const Json* first = nullptr;
    for (const auto& node : list_at(*audio, list)) {
        if (!audio_node_present(state, node))
            continue;
        // Without the test of chosen, a node lacking an id would match an unset default, as two
        // empty optionals compare equal.
        if (chosen && optional_int(node, "id") == chosen)
            return &node;
        if (first == nullptr)
            first = &node;
    }
    return first;
}

Json* default_audio_node(Json& state, std::string_view list, std::string_view default_key)
{
    return const_cast<Json*>(default_audio_node(static_cast<const Json&>(state), list, default_key));
}

} // namespace sim
