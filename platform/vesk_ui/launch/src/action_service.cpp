/*
 * Answers one request line with one line of JSON, or with a notice that the answer comes later.
 * ActionService::answer decodes the line, checks what the application offers, asks the action host
 * about the widget tree and has the helpers turn the result into JSON. Listing, resolving and
 * starting share one ResourceQuery; while it still waits, its deadline is returned in place of a
 * reply. The helpers keep no state and only build or fill JSON values.
 */
#include "action_service.hpp"

#include <fmt/format.h>
#include <initializer_list>
#include <utility>
#include <variant>

#include "base/json/value.hpp"
#include "vesk_ui/action_protocol.hpp"
#include "vesk_ui/widget.hpp"

namespace vesk_ui::launch {
namespace {

using vesk::json::Array;
using vesk::json::Object;
using vesk::json::Value;

// An object of the members in the order given.
Value object(std::initializer_list<std::pair<std::string_view, Value>> members)
{
    Object out;
    out.reserve(members.size());
    // The elements of an initializer_list are const, so each value is copied here even when the
    // caller moved it in.
    for (const auto& [name, value] : members)
        out.push_back(vesk::json::Member{std::string(name), value, {}});
    return Value(std::move(out));
}

// Keeps the order; an empty list becomes an empty array, so the member is still sent.
Value texts(const std::vector<std::string>& items)
{
    Array out(items.begin(), items.end());
    return Value(std::move(out));
}

const char* type_name_of(vesk_actions::ValueKind kind)
{
    // There is no default label, so a compiler that warns about unhandled enumerators points out a
    // kind added later. Until it has a case, it is sent as "text".
    switch (kind) {
    case vesk_actions::ValueKind::Number: return "number";
    case vesk_actions::ValueKind::Boolean: return "boolean";
    case vesk_actions::ValueKind::Text: break;
    }
    return "text";
}

// An action without an operation id still gets the "operation" member, holding a default Value, so
// each action has the same seven members.
Value action_json(const vesk_actions::ActionSpec& spec)
{
    Array params;
    for (const auto& p : spec.params)
        params.push_back(object({{"name", p.name}, {"label", p.label}, {"type", type_name_of(p.value_kind)},
                                 {"choices", texts(p.choices)}}));
    return object({{"verb", spec.verb},
                   {"label", spec.label},
                   {"kind", spec.kind},
                   {"operation", spec.operation_id ? Value(*spec.operation_id) : Value()},
                   {"destructive", spec.is_destructive},
                   {"privileged", spec.is_privileged},
                   {"parameters", Value(std::move(params))}});
}

// Builds the subtree by calling itself for each child, so children are complete before their
// parent. A resource without children ends the recursion with an empty array.
Value resource_json(const vesk_actions::Resource& resource)
{
    Array actions;
    for (const auto& spec : resource.actions)
        actions.push_back(action_json(spec));
    Array children;
    for (const auto& child : resource.children)
        children.push_back(resource_json(child));
    return object({{"id", resource.id},
                   {"kind", resource.kind},
                   {"title", resource.title},
                   {"actions", Value(std::move(actions))},
                   {"children", Value(std::move(children))}});
}

// Begins a reply with the echoed id, or with no id member when the request had none, as
// error_reply does.
Value reply_start(const std::optional<Value>& id)
{
    Value reply = Object{};
    if (id)
        reply.set("id", *id);
    return reply;
}

// Word 0 is the high half and word 1 the low half. Both directions must agree, or a handle given
// out by "start" would not match when it comes back with "poll".
OperationHandle to_handle(const protocol::Handle& words) { return OperationHandle{words[0], words[1]}; }
protocol::Handle from_handle(const OperationHandle& handle) { return {handle.high, handle.low}; }

// Takes the whole Started record because the handle lies beside the outcome, not inside it.
void put_start_outcome(Value& reply, const ActionHost::Started& started)
{
    std::visit(
        [&](const auto& outcome) {
            using T = std::decay_t<decltype(outcome)>;
            if constexpr (std::is_same_v<T, StartOutcome::NotHandled>) {
                reply.set("ok", false);
                reply.set("outcome", "not_handled");
                reply.set("error", "no part of the application handles this action");
            } else if constexpr (std::is_same_v<T, StartOutcome::Failed>) {
                reply.set("ok", false);
                reply.set("outcome", "failed");
                reply.set("error", outcome.text);
            } else if constexpr (std::is_same_v<T, StartOutcome::Started>) {
                reply.set("ok", true);
                reply.set("outcome", "started");
                reply.set("handle", protocol::encode_handle(from_handle(started.handle)));
            } else {
                // The remaining alternative is work that finished at once: it has a result and no
                // handle to poll. A missing message is sent as an empty string, so "message" is
                // always present here.
                reply.set("ok", true);
                reply.set("outcome", "completed");
                reply.set("message", outcome.result.message.value_or(""));
                reply.set("items", texts(outcome.result.items));
            }
        },
        started.outcome.value);
}

void put_poll_outcome(Value& reply, const PollOutcome& poll)
{
    std::visit(
        [&](const auto& outcome) {
            using T = std::decay_t<decltype(outcome)>;
            // Nothing to report yet counts as success, so a peer must read "outcome" and not "ok"
            // alone to know whether the work has ended.
            if constexpr (std::is_same_v<T, PollOutcome::None>) {
                reply.set("ok", true);
                reply.set("outcome", "none");
            } else if constexpr (std::is_same_v<T, PollOutcome::Completed>) {
                reply.set("ok", true);
                reply.set("outcome", "completed");
                reply.set("message", outcome.message);
            } else if constexpr (std::is_same_v<T, PollOutcome::Failed>) {
                reply.set("ok", false);
                reply.set("outcome", "failed");
                reply.set("code", outcome.code);
                reply.set("error", outcome.message);
            } else {
                // Takes whatever alternative is left. One added to PollOutcome with a message
                // would be reported as cancelled unless it gets its own branch. A cancelled
                // operation has "ok" false, even when the peer asked for the cancelling.
                reply.set("ok", false);
                reply.set("outcome", "cancelled");
                reply.set("error", outcome.message);
            }
        },
        poll.value);
}

} // namespace

// May return before there is a reply: callers must handle both a ready line and a later one.
LineAnswer ActionService::answer(std::string_view line, Clock::time_point arrived)
{
    auto request = protocol::decode_request(line);
    if (!request)
        return LineAnswer::ready(protocol::error_reply(request.error().text, request.error().id));
    const auto& id = request->id;
    // Whatever is not list or resolve counts as an operation, so a new request type would be
    // guarded by serves_operations. Both flags are checked before the host is asked, so a refused
    // request neither reads the tree nor starts anything.
    bool resource_request = std::holds_alternative<protocol::ListRequest>(request->body)
                            || std::holds_alternative<protocol::ResolveRequest>(request->body);
    if (resource_request && !app_.serves_resources)
        return LineAnswer::ready(protocol::error_reply("refused: this application does not offer its resources", id));
    if (!resource_request && !app_.serves_operations)
        return LineAnswer::ready(protocol::error_reply("refused: this application does not accept operations", id));

    // The limit counts from the line's arrival, not from this call, so answering the same line
    // again with the same arrival does not extend the wait.
    ResourceQuery query(arrived, arrived + host_.reading_wait(), wake_);
    const auto later = LineAnswer::later(query.deadline());
    // Texts from the tree are not trusted to be valid UTF-8; the writer
    // replaces what is not.
    Value reply = reply_start(id);
    if (const auto* list = std::get_if<protocol::ListRequest>(&request->body)) {
        Array resources;
        if (list->resource) {
            // Ask query.waits() before looking at the result: while the query waits, an empty
            // result does not yet mean that the resource is missing. "resolve" below keeps the
            // same order.
            auto resource = host_.resolve(root_, *list->resource, query);
            if (query.waits())
                return later;
            if (!resource)
                return LineAnswer::ready(protocol::error_reply(ActionHost::not_found_text(*list->resource, query), id));
            // A single resource still goes into the array, so "list" replies have one shape.
            resources.push_back(resource_json(*resource));
        } else {
            auto listed = host_.list_resources(root_, query);
            // While the query waits, what was listed so far is dropped; no partial listing is
            // sent.
            if (query.waits())
                return later;
            for (const auto& resource : listed)
                resources.push_back(resource_json(resource));
        }
        reply.set("ok", true);
        reply.set("resources", Value(std::move(resources)));
        return LineAnswer::ready(vesk::json::dump(reply));
    }
    if (const auto* resolve = std::get_if<protocol::ResolveRequest>(&request->body)) {
        auto resource = host_.resolve(root_, resolve->resource, query);
        if (query.waits())
            return later;
        if (!resource)
            return LineAnswer::ready(protocol::error_reply(ActionHost::not_found_text(resolve->resource, query), id));
        reply.set("ok", true);
        // One object under "resource", where "list" sends an array under "resources".
        reply.set("resource", resource_json(*resource));
        return LineAnswer::ready(vesk::json::dump(reply));
    }
    if (const auto* start = std::get_if<protocol::StartRequest>(&request->body)) {
        // Converted before the host is called, so arguments that do not convert start nothing.
        auto args = ActionHost::args_from_value(start->args);
        if (!args)
            return LineAnswer::ready(protocol::error_reply(args.error().text, id));
        // The result has three levels: an error is refused with its text, an empty optional means
        // the query still waits, and a value holds the outcome. So emptiness, not query.waits(),
        // decides on the later answer here.
        auto started = host_.start_action(root_, start->resource, start->action, *args, query,
                                          OperationCall{.caller = "socket", .context = std::nullopt});
        if (!started)
            return LineAnswer::ready(protocol::error_reply(started.error().text, id));
        if (!*started)
            return later;
        put_start_outcome(reply, **started);
        return LineAnswer::ready(vesk::json::dump(reply));
    }
    // The branches above have returned for the other request types, so std::get finds a
    // PollRequest. Polling and cancelling do not use the query and are answered at once.
    const auto& poll = std::get<protocol::PollRequest>(request->body);
    auto outcome = host_.poll_handle(root_, to_handle(poll.handle), poll.cancel);
    if (!outcome) {
        // Never "none": nothing will ever come for this handle.
        reply.set("ok", false);
        reply.set("outcome", "unknown");
        reply.set("error", outcome.error().text);
        return LineAnswer::ready(vesk::json::dump(reply));
    }
    put_poll_outcome(reply, *outcome);
    return LineAnswer::ready(vesk::json::dump(reply));
}

} // namespace vesk_ui::launch
