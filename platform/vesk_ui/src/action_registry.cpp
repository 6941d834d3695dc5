/*
 * Maps action ids to decoders and runs the decoded actions on a document. dispatch decodes first
 * and applies only what decoded, so a payload that does not decode leaves the document untouched.
 */
#include "vesk_ui/action_registry.hpp"

namespace vesk_ui {

void ActionRegistry::register_decoder(std::string action_id, ActionDecoder decoder)
{
    // Registering an id again replaces its decoder.
    decoders_.insert_or_assign(std::move(action_id), std::move(decoder));
}

bool ActionRegistry::contains(std::string_view action_id) const { return decoders_.find(action_id) != decoders_.end(); }

std::vector<std::string> ActionRegistry::action_ids() const
{
    std::vector<std::string> ids;
    for (const auto& [id, decoder] : decoders_)
        ids.push_back(id);
    return ids;
}

std::expected<std::unique_ptr<TypedAction>, vesk_actions::ActionError> ActionRegistry::decode(
    std::string_view action_id, std::string_view payload) const
{
    auto it = decoders_.find(action_id);
    // An id registered with an empty decoder fails like an unknown one, although contains answers
    // true for it.
    if (it == decoders_.end() || !it->second)
        return std::unexpected(vesk_actions::ActionError::unknown_type(std::string(action_id)));
    return it->second(payload);
}

std::expected<void, vesk_actions::ActionError> ActionRegistry::dispatch(std::string_view action_id,
                                                                        std::string_view payload,
                                                                        collab_doc::Document& document) const
{
    auto action = decode(action_id, payload);
    if (!action)
        return std::unexpected(std::move(action.error()));
    // A failure to decode and a failure to apply reach the caller as the same error type.
    return (*action)->apply(document);
}

} // namespace vesk_ui
