#pragma once

#include <concepts>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_actions/error.hpp"

namespace collab_doc {
class Document;
}

namespace vesk_ui {

// A decoded typed action, alive for one dispatch.
class TypedAction {
public:
    virtual ~TypedAction() = default;
    // The diagnostic form, for logs.
    virtual std::string describe() const = 0;
    // Applies the action to the form document it is dispatched on.
    virtual std::expected<void, vesk_actions::ActionError> apply(collab_doc::Document& document) = 0;
    // Whether the host must ask the user before applying; false unless an
    // action says otherwise.
    virtual bool needs_confirmation() const { return false; }
};

using ActionDecoder =
    std::function<std::expected<std::unique_ptr<TypedAction>, vesk_actions::ActionError>(std::string_view payload)>;

// Typed actions an application registers: one decoder per action id.
template <typename A>
concept RegistrableAction = std::derived_from<A, TypedAction> && requires(std::string_view payload) {
    { A::decode_payload(payload) } -> std::same_as<std::expected<A, std::string>>;
};

class ActionRegistry {
public:
    // Registers the decoder of `action_id`, replacing an earlier one.
    void register_decoder(std::string action_id, ActionDecoder decoder);

    // Registers A under `action_id`: payloads are decoded by
    // A::decode_payload, and a payload that does not decode is the decoding
    // error (kind 40) carrying the action id and the decoder's message.
    template <RegistrableAction A>
    static void register_typed(ActionRegistry& registry, std::string action_id)
    {
        std::string id = action_id;
        registry.register_decoder(
            std::move(action_id),
            [id](std::string_view payload)
                -> std::expected<std::unique_ptr<TypedAction>, vesk_actions::ActionError> {
                auto decoded = A::decode_payload(payload);
                if (!decoded)
                    return std::unexpected(vesk_actions::ActionError::decode(id, std::move(decoded.error())));
                return std::make_unique<A>(std::move(*decoded));
            });
    }

    bool contains(std::string_view action_id) const;
    std::vector<std::string> action_ids() const;

    // Unknown ids are UnknownType (39).
    std::expected<std::unique_ptr<TypedAction>, vesk_actions::ActionError> decode(std::string_view action_id,
                                                                                  std::string_view payload) const;
    // Decodes and applies.
    std::expected<void, vesk_actions::ActionError> dispatch(std::string_view action_id, std::string_view payload,
                                                            collab_doc::Document& document) const;

private:
    std::map<std::string, ActionDecoder, std::less<>> decoders_;
};

} // namespace vesk_ui
