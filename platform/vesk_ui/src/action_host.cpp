#include "vesk_ui/action_host.hpp"

#include <cerrno>
#include <cmath>
#include <sys/random.h>

#include <fmt/format.h>

#include "base/interface_thread.hpp"
#include "base/panic.hpp"
#include "vesk_ui/widget.hpp"

namespace vesk_ui {

using vesk_actions::ActionArgs;
using vesk_actions::ArgumentError;
using vesk_actions::Resource;

ActionHost::ActionHost(const ActionRegistry* registry)
    : registry_(registry)
{
}

std::vector<Resource> ActionHost::list_resources(Widget& root) const
{
    vesk::InterfaceThreadMark interface_thread;
    std::vector<Resource> out;
    std::set<std::string> seen;
    auto visit = [&](auto&& self, Widget& w) -> void {
        for (auto& resource : w.resources())
            if (seen.insert(resource.id).second)
                out.push_back(std::move(resource));
        for (Widget* child : w.children_mut())
            self(self, *child);
    };
    visit(visit, root);
    return out;
}

std::optional<Resource> ActionHost::resolve(Widget& root, std::string_view resource_id) const
{
    vesk::InterfaceThreadMark interface_thread;
    if (auto own = root.resolve_resource(resource_id))
        return own;
    for (const auto& resource : list_resources(root))
        if (const Resource* found = resource.find(resource_id))
            return *found;
    return std::nullopt;
}

vesk::Result<ActionHost::Started> ActionHost::start_action(Widget& root, std::string_view resource_id,
                                                           std::string_view verb, const ActionArgs& args,
                                                           const OperationCall& call, collab_doc::Document* document)
{
    vesk::InterfaceThreadMark interface_thread;
    auto resource = resolve(root, resource_id);
    if (!resource)
        return vesk::fail(fmt::format("no resource {}", resource_id));
    const vesk_actions::ActionSpec* spec = resource->find_action(verb);
    if (spec == nullptr)
        return vesk::fail(fmt::format("resource {} has no action {}", resource_id, verb));
    if (auto valid = validate_arguments(*spec, args); !valid)
        return vesk::fail(fmt::format("invalid arguments: {}", valid.error().sentence()));
    auto encoded = spec->resolve(args);
    if (encoded.operation_id.empty())
        return vesk::fail(fmt::format("action {} of {} carries no operation", verb, resource_id));
    return start_operation(root, spec->kind, encoded.operation_id, encoded.payload, call, document);
}

ActionHost::Started ActionHost::start_operation(Widget& root, std::uint8_t kind, std::string_view action_id,
                                                std::string_view payload, const OperationCall& call,
                                                collab_doc::Document* document)
{
    vesk::InterfaceThreadMark interface_thread;
    OperationHandle handle = next_handle();
    ++start_count_;
    StartOutcome outcome = root.start_resource_operation_with_document(kind, action_id, payload, handle, call, document);
    if (outcome.is_not_handled() && registry_ != nullptr && registry_->contains(action_id) && document != nullptr) {
        auto applied = registry_->dispatch(action_id, payload, *document);
        outcome = applied ? StartOutcome::completed() : StartOutcome::failed(applied.error().display());
    }
    if (std::holds_alternative<StartOutcome::Started>(outcome.value))
        running_.insert(handle);
    return Started{handle, std::move(outcome)};
}

PollOutcome ActionHost::poll(Widget& root, OperationHandle handle, bool cancel)
{
    vesk::InterfaceThreadMark interface_thread;
    PollOutcome outcome = root.poll_resource_operation(handle, cancel);
    if (!outcome.is_none())
        running_.erase(handle);
    return outcome;
}

std::expected<void, vesk_actions::ActionError> ActionHost::dispatch(std::string_view action_id,
                                                                    std::string_view payload,
                                                                    collab_doc::Document& document) const
{
    vesk::InterfaceThreadMark interface_thread;
    if (registry_ == nullptr)
        return std::unexpected(vesk_actions::ActionError::unknown_type(std::string(action_id)));
    return registry_->dispatch(action_id, payload, document);
}

vesk::Result<ActionArgs> ActionHost::args_from_value(const vesk::json::Value& json)
{
    const vesk::json::Object* members = json.if_object();
    if (members == nullptr)
        return vesk::fail("arguments must be a JSON object");
    ActionArgs args;
    for (const auto& [name, value, name_end] : *members) {
        (void)name_end;
        if (const bool* b = value.if_bool())
            args.set(name, *b);
        else if (const double* d = value.if_float())
            args.set(name, *d);
        else if (const std::uint64_t* u = value.if_unsigned())
            args.set(name, static_cast<double>(*u));
        else if (const std::int64_t* i = value.if_signed())
            args.set(name, static_cast<double>(*i));
        else if (const std::string* text = value.if_string())
            args.set(name, *text);
        else
            return vesk::fail(fmt::format("argument {} must be a boolean, a number or a string", name));
    }
    return args;
}

vesk::Result<ActionArgs> ActionHost::args_from_json(std::string_view json)
{
    auto parsed = vesk::json::parse(json);
    if (!parsed)
        return vesk::fail(fmt::format("arguments are not JSON: {}", parsed.error().text));
    return args_from_value(*parsed);
}

std::expected<void, ArgumentError> ActionHost::validate_arguments(const vesk_actions::ActionSpec& spec,
                                                                  const ActionArgs& args)
{
    return spec.check_arguments(args);
}

OperationHandle ActionHost::next_handle()
{
    // A handle is the only thing that lets a caller poll or cancel an
    // operation, so it must not be guessable from one's own: 128 random bits
    // from the kernel, never one that is still in use.
    for (;;) {
        OperationHandle handle;
        std::uint64_t words[2] = {0, 0};
        std::size_t got = 0;
        while (got < sizeof words) {
            ssize_t n = ::getrandom(reinterpret_cast<char*>(words) + got, sizeof words - got, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                vesk::panic("the kernel gave no random bytes for an operation handle");
            got += static_cast<std::size_t>(n);
        }
        handle.high = words[0];
        handle.low = words[1];
        if (running_.count(handle) == 0 && handle != OperationHandle{})
            return handle;
    }
}

} // namespace vesk_ui
