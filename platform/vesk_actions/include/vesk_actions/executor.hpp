#pragma once

// Dispatch of a typed action on a collaborative document: the action is
// applied to the document, and what was done (the encoded action, the
// actor, the heads before and after, the context) is handed to a transport
// that carries it to the other replicas.

#include <concepts>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "collab_doc/document.hpp"
#include "vesk_actions/context.hpp"
#include "vesk_actions/error.hpp"
#include "vesk_actions/resource.hpp"

namespace vesk_actions {

namespace context {

// A readable label from an identifier: words split at "_", "-", "." and
// lower-to-upper case steps, the first capitalised, the rest lower case
// ("SetSetting" -> "Set setting", "open-pane" -> "Open pane").
std::string humanize_identifier(std::string_view identifier);

} // namespace context

namespace executor {

// One applied action as replicas learn of it.
struct DispatchRecord {
    EncodedAction action;
    std::vector<std::uint8_t> actor;
    std::vector<collab_doc::ChangeHash> heads_before;
    std::vector<collab_doc::ChangeHash> heads_after;
    std::optional<ActionContext> context;
};

class ActionTransport {
public:
    virtual ~ActionTransport() = default;
    virtual void deliver(DispatchRecord record) = 0;
    // Whether the transport stays inside this process.
    virtual bool is_local() const { return true; }
};

// Keeps what it is given, in order; nothing leaves the process.
class LocalTransport final : public ActionTransport {
public:
    void deliver(DispatchRecord record) override { records_.push_back(std::move(record)); }
    const std::vector<DispatchRecord>& records() const { return records_; }

private:
    std::vector<DispatchRecord> records_;
};

template <typename A>
concept ApplicableAction = requires(A& action, collab_doc::Document& document) {
    { action.apply(document) } -> std::same_as<std::expected<void, ActionError>>;
};

// Applies the action; on success hands the record to the transport. A
// refused or failed action reaches no transport.
template <ApplicableAction A>
std::expected<void, ActionError> dispatch_by_with_context(collab_doc::Document& document, A& action,
                                                          EncodedAction encoded, ActionTransport& transport,
                                                          std::vector<std::uint8_t> actor,
                                                          std::optional<ActionContext> context)
{
    DispatchRecord record;
    record.heads_before = document.get_heads();
    auto applied = action.apply(document);
    if (!applied)
        return applied;
    record.action = std::move(encoded);
    record.actor = std::move(actor);
    record.heads_after = document.get_heads();
    record.context = std::move(context);
    transport.deliver(std::move(record));
    return {};
}

template <ApplicableAction A>
std::expected<void, ActionError> dispatch_by(collab_doc::Document& document, A& action, EncodedAction encoded,
                                             ActionTransport& transport, std::vector<std::uint8_t> actor)
{
    return dispatch_by_with_context(document, action, std::move(encoded), transport, std::move(actor), std::nullopt);
}

} // namespace executor

} // namespace vesk_actions
