#include "action_service.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <variant>

#include "vesk_ui/action_protocol.hpp"
#include "vesk_ui/widget.hpp"

namespace vesk_ui::launch {
namespace {

using Json = nlohmann::ordered_json;

const char* type_name_of(vesk_actions::ValueKind kind)
{
    switch (kind) {
    case vesk_actions::ValueKind::Number: return "number";
    case vesk_actions::ValueKind::Boolean: return "boolean";
    case vesk_actions::ValueKind::Text: break;
    }
    return "text";
}

Json action_json(const vesk_actions::ActionSpec& spec)
{
    Json params = Json::array();
    for (const auto& p : spec.params)
        params.push_back(Json{{"name", p.name}, {"label", p.label}, {"type", type_name_of(p.value_kind)},
                              {"choices", p.choices}});
    Json action{{"verb", spec.verb}, {"label", spec.label}, {"kind", spec.kind}};
    action["operation"] = spec.operation_id ? Json(*spec.operation_id) : Json(nullptr);
    action["destructive"] = spec.is_destructive;
    action["privileged"] = spec.is_privileged;
    action["parameters"] = std::move(params);
    return action;
}

Json resource_json(const vesk_actions::Resource& resource)
{
    Json actions = Json::array();
    for (const auto& spec : resource.actions)
        actions.push_back(action_json(spec));
    Json children = Json::array();
    for (const auto& child : resource.children)
        children.push_back(resource_json(child));
    return Json{{"id", resource.id}, {"kind", resource.kind}, {"title", resource.title},
                {"actions", std::move(actions)}, {"children", std::move(children)}};
}

Json reply_start(const std::optional<std::string>& id_json)
{
    Json reply = Json::object();
    if (id_json)
        reply["id"] = Json::parse(*id_json);
    return reply;
}

std::string dump(const Json& reply)
{
    // Texts from the tree are not trusted to be valid UTF-8.
    return reply.dump(-1, ' ', false, Json::error_handler_t::replace);
}

OperationHandle to_handle(const protocol::Handle& words) { return OperationHandle{words[0], words[1]}; }
protocol::Handle from_handle(const OperationHandle& handle) { return {handle.high, handle.low}; }

void put_start_outcome(Json& reply, const ActionHost::Started& started)
{
    std::visit(
        [&](const auto& outcome) {
            using T = std::decay_t<decltype(outcome)>;
            if constexpr (std::is_same_v<T, StartOutcome::NotHandled>) {
                reply["ok"] = false;
                reply["outcome"] = "not_handled";
                reply["error"] = "no part of the application handles this action";
            } else if constexpr (std::is_same_v<T, StartOutcome::Failed>) {
                reply["ok"] = false;
                reply["outcome"] = "failed";
                reply["error"] = outcome.text;
            } else if constexpr (std::is_same_v<T, StartOutcome::Started>) {
                reply["ok"] = true;
                reply["outcome"] = "started";
                reply["handle"] = protocol::encode_handle(from_handle(started.handle));
            } else {
                reply["ok"] = true;
                reply["outcome"] = "completed";
                reply["message"] = outcome.result.message.value_or("");
                reply["items"] = outcome.result.items;
            }
        },
        started.outcome.value);
}

void put_poll_outcome(Json& reply, const PollOutcome& poll)
{
    std::visit(
        [&](const auto& outcome) {
            using T = std::decay_t<decltype(outcome)>;
            if constexpr (std::is_same_v<T, PollOutcome::None>) {
                reply["ok"] = true;
                reply["outcome"] = "none";
            } else if constexpr (std::is_same_v<T, PollOutcome::Completed>) {
                reply["ok"] = true;
                reply["outcome"] = "completed";
                reply["message"] = outcome.message;
            } else if constexpr (std::is_same_v<T, PollOutcome::Failed>) {
                reply["ok"] = false;
                reply["outcome"] = "failed";
                reply["code"] = outcome.code;
                reply["error"] = outcome.message;
            } else {
                reply["ok"] = false;
                reply["outcome"] = "cancelled";
                reply["error"] = outcome.message;
            }
        },
        poll.value);
}

} // namespace

std::string ActionService::answer(std::string_view line)
{
    auto request = protocol::decode_request(line);
    if (!request)
        return protocol::error_reply(request.error().text, request.error().id_json);
    const auto& id = request->id_json;
    bool resource_request = std::holds_alternative<protocol::ListRequest>(request->body)
                            || std::holds_alternative<protocol::ResolveRequest>(request->body);
    if (resource_request && !app_.serves_resources)
        return protocol::error_reply("refused: this application does not offer its resources", id);
    if (!resource_request && !app_.serves_operations)
        return protocol::error_reply("refused: this application does not accept operations", id);

    Json reply = reply_start(id);
    if (const auto* list = std::get_if<protocol::ListRequest>(&request->body)) {
        Json resources = Json::array();
        if (list->resource) {
            auto resource = host_.resolve(root_, *list->resource);
            if (!resource)
                return protocol::error_reply(fmt::format("unknown resource {:?}", *list->resource), id);
            resources.push_back(resource_json(*resource));
        } else {
            for (const auto& resource : host_.list_resources(root_))
                resources.push_back(resource_json(resource));
        }
        reply["ok"] = true;
        reply["resources"] = std::move(resources);
        return dump(reply);
    }
    if (const auto* resolve = std::get_if<protocol::ResolveRequest>(&request->body)) {
        auto resource = host_.resolve(root_, resolve->resource);
        if (!resource)
            return protocol::error_reply(fmt::format("unknown resource {:?}", resolve->resource), id);
        reply["ok"] = true;
        reply["resource"] = resource_json(*resource);
        return dump(reply);
    }
    if (const auto* start = std::get_if<protocol::StartRequest>(&request->body)) {
        auto args = ActionHost::args_from_json(start->args_json);
        if (!args)
            return protocol::error_reply(args.error().text, id);
        auto started = host_.start_action(root_, start->resource, start->action, *args,
                                            OperationCall{.caller = "socket", .context = std::nullopt});
        if (!started)
            return protocol::error_reply(started.error().text, id);
        put_start_outcome(reply, *started);
        return dump(reply);
    }
    const auto& poll = std::get<protocol::PollRequest>(request->body);
    put_poll_outcome(reply, host_.poll(root_, to_handle(poll.handle), poll.cancel));
    return dump(reply);
}

} // namespace vesk_ui::launch
