/*
 * Finds the resources a widget tree offers, starts actions on them and hands each outcome to the
 * caller once. A start resolves the resource, checks the arguments, encodes them to an operation
 * id and payload, and offers these to the tree under a fresh handle. Handles of unfinished
 * operations sit in running_; collect_outcomes stores results in finished_, and a result nobody
 * fetched in time leaves only its handle in forgotten_. A poll looks in finished_, then running_,
 * then forgotten_, and the answer depends on that order.
 */
#include "vesk_ui/action_host.hpp"

#include <algorithm>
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

namespace {

// Looks at direct children only and takes the first of the status kind. The pointer leads into
// `resource.children`, so it lasts only as long as that resource stays unchanged.
const Resource* status_of(const Resource& resource)
{
    for (const auto& child : resource.children)
        if (child.kind == vesk_actions::status_kind)
            return &child;
    return nullptr;
}

// Whether `resource_id` lies at or beneath `resource`, and if so the title
// of the nearest status on the way to it.
std::optional<std::optional<std::string>> status_on_way(const Resource& resource, std::string_view resource_id)
{
    const Resource* own = status_of(resource);
    // The two levels of optional differ here: a match without a status answers a filled outer
    // optional with an empty inner one, which means found, but no reason yet.
    if (resource.id == resource_id)
        return own ? std::optional<std::string>(own->title) : std::nullopt;
    for (const auto& child : resource.children)
        if (auto found = status_on_way(child, resource_id)) {
            // The innermost status wins, and an outer one only fills a gap. If a page with the
            // status "Locked" holds a group that holds the wanted item, and neither of those has a
            // status, the item and the group answer found without a title and the page then
            // supplies "Locked".
            if (!*found && own)
                return std::optional<std::string>(own->title);
            return found;
        }
    // An empty outer optional says the id is not in this branch, so the caller goes on to the next
    // sibling.
    return std::nullopt;
}

} // namespace

// `registry` may be null: start_operation then has no fallback and dispatch answers every action
// as unknown.
ActionHost::ActionHost(const ActionRegistry* registry)
    : registry_(registry)
{
}

// Visits a widget before its children, so when two widgets offer the same id the one met first is
// listed and later ones are dropped. Only the ids of the listed resources are compared, not those
// of resources nested inside them.
std::vector<Resource> ActionHost::list_resources(Widget& root) const
{
    vesk::InterfaceThreadMark interface_thread;
    std::vector<Resource> out;
    std::set<std::string> seen;
    // A lambda cannot name itself, so it receives itself as `self` to recurse.
    auto visit = [&](auto&& self, Widget& w) -> void {
        for (auto& resource : w.resources())
            if (seen.insert(resource.id).second)
                out.push_back(std::move(resource));
        w.for_each_child_mut([&](Widget& child) { self(self, child); });
    };
    visit(visit, root);
    return out;
}

std::optional<Resource> ActionHost::resolve(Widget& root, std::string_view resource_id) const
{
    vesk::InterfaceThreadMark interface_thread;
    // The root may answer for an id directly, which spares building the whole list. Only if it
    // does not is every listed resource searched, nested ones included.
    if (auto own = root.resolve_resource(resource_id))
        return own;
    for (const auto& resource : list_resources(root))
        if (const Resource* found = resource.find(resource_id))
            return *found;
    return std::nullopt;
}

std::vector<Resource> ActionHost::list_resources(Widget& root, ResourceQuery& query) const
{
    // The scope lives until the return value is built, so it spans the whole walk of the tree.
    ResourceQuery::Scope scope(query);
    return list_resources(root);
}

std::optional<Resource> ActionHost::resolve(Widget& root, std::string_view resource_id, ResourceQuery& query) const
{
    ResourceQuery::Scope scope(query);
    return resolve(root, resource_id);
}

std::string ActionHost::not_found_text(std::string_view resource_id, const ResourceQuery& query)
{
    // A query that was cut short proves nothing about whether the resource exists, so the text
    // must not call the id unknown.
    if (query.cut_short())
        return fmt::format("resource {:?} cannot be answered yet: the state it is built from is still being read",
                           resource_id);
    return fmt::format("unknown resource {:?}", resource_id);
}

vesk::Result<ActionHost::Started> ActionHost::start_action(Widget& root, std::string_view resource_id,
                                                           std::string_view verb, const ActionArgs& args,
                                                           const OperationCall& call, collab_doc::Document* document)
{
    vesk::InterfaceThreadMark interface_thread;
    auto resource = resolve(root, resource_id);
    if (!resource)
        return vesk::fail(fmt::format("no resource {}", resource_id));
    return start_resolved(root, *resource, resource_id, verb, args, call, document);
}

// Has three answers: a failure, an empty optional while the query still waits, and a started
// operation. On the empty one nothing has been started, so the caller can ask again with no effect
// doubled.
vesk::Result<std::optional<ActionHost::Started>> ActionHost::start_action(Widget& root, std::string_view resource_id,
                                                                          std::string_view verb,
                                                                          const ActionArgs& args,
                                                                          ResourceQuery& query,
                                                                          const OperationCall& call)
{
    vesk::InterfaceThreadMark interface_thread;
    auto resource = resolve(root, resource_id, query);
    // Tested before the resource itself: even one that was found is not acted on while the query
    // waits.
    if (query.waits())
        return std::nullopt;
    if (!resource)
        return vesk::fail(query.cut_short() ? not_found_text(resource_id, query)
                                            : fmt::format("no resource {}", resource_id));
    return start_resolved(root, *resource, resource_id, verb, args, call, nullptr);
}

vesk::Result<ActionHost::Started> ActionHost::start_resolved(Widget& root, const Resource& resource,
                                                             std::string_view resource_id, std::string_view verb,
                                                             const ActionArgs& args, const OperationCall& call,
                                                             collab_doc::Document* document)
{
    const vesk_actions::ActionSpec* spec = resource.find_action(verb);
    if (spec == nullptr) {
        // A resource that offers less than it would says why, so the caller
        // hears the reason rather than only what is missing.
        std::optional<std::string> why;
        if (const Resource* own = status_of(resource))
            why = own->title;
        // A status of the resource's own settles the reason, and the empty list then makes the
        // loop run zero times, which saves another walk of the tree.
        for (const auto& top : why ? std::vector<Resource>() : list_resources(root))
            if (auto found = status_on_way(top, resource_id)) {
                // The first branch that holds the id decides. Its title may be empty, and then the
                // plain message below is used.
                why = std::move(*found);
                break;
            }
        if (why)
            return vesk::fail(fmt::format("resource {} has no action {}: {}", resource_id, verb, *why));
        return vesk::fail(fmt::format("resource {} has no action {}", resource_id, verb));
    }
    // Checked before the spec encodes them, so arguments that do not fit never become a payload.
    if (auto valid = validate_arguments(*spec, args); !valid)
        return vesk::fail(fmt::format("invalid arguments: {}", valid.error().sentence()));
    auto encoded = spec->resolve(args);
    // Refused before a handle is drawn, so such an action neither counts as a start nor reaches
    // the tree.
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
    // Counts every attempt, including those the tree then refuses or fails.
    ++start_count_;
    StartOutcome outcome = root.start_resource_operation_with_document(kind, action_id, payload, handle, call, document);
    // The tree has the first say. Only when it does not handle the action, and a document was
    // given, does the registry apply it to that document. That ends within this call, so the
    // outcome is completed or failed and never started.
    if (outcome.is_not_handled() && registry_ != nullptr && registry_->contains(action_id) && document != nullptr) {
        auto applied = registry_->dispatch(action_id, payload, *document);
        outcome = applied ? StartOutcome::completed() : StartOutcome::failed(applied.error().display());
    }
    // Only an operation still under way can be polled. For any other outcome the answer returned
    // here is the only one, and a later poll with its handle fails as unknown.
    if (std::holds_alternative<StartOutcome::Started>(outcome.value))
        running_.insert(handle);
    return Started{handle, std::move(outcome)};
}

vesk::Result<PollOutcome> ActionHost::poll_handle(Widget& root, OperationHandle handle, bool cancel)
{
    // Runs first, so that an outcome past its time is not handed out merely because nothing has
    // cleared it yet.
    expire(now());
    if (auto kept = finished_.find(handle); kept != finished_.end()) {
        // It has ended: a request to stop comes too late and changes nothing.
        PollOutcome outcome = std::move(kept->second.outcome);
        // The handle leaves all the records at once, so an outcome is collected once and a second
        // poll gets the last failure below.
        finished_.erase(kept);
        std::erase(finished_order_, handle);
        running_.erase(handle);
        return outcome;
    }
    if (running_.count(handle) != 0) {
        vesk::InterfaceThreadMark interface_thread;
        PollOutcome outcome = root.poll_resource_operation(handle, cancel);
        // An end seen here goes straight to the caller without passing through finished_, so this
        // handle is spent too.
        if (!outcome.is_none())
            running_.erase(handle);
        return outcome;
    }
    if (forgotten_.count(handle) != 0)
        return vesk::fail(fmt::format("this operation ended, but its outcome was not collected while it was kept "
                                      "(up to {} minutes) and has been discarded; check the setting itself",
                                      std::chrono::duration_cast<std::chrono::minutes>(keeping_.retention).count()));
    return vesk::fail("no operation is known under this handle: it was never started here, or its outcome was "
                      "already collected");
}

// Turns the failures of poll_handle into none. A caller here cannot tell an unknown or discarded
// handle from an operation still running; use poll_handle where that matters.
PollOutcome ActionHost::poll(Widget& root, OperationHandle handle, bool cancel)
{
    return poll_handle(root, handle, cancel).value_or(PollOutcome::none());
}

// Polls each running operation without asking it to stop and keeps what has ended, so that an
// outcome outlives the moment the tree reports it.
void ActionHost::collect_outcomes(Widget& root)
{
    vesk::InterfaceThreadMark interface_thread;
    const auto at = now();
    expire(at);
    // Copied: a poll may start nothing, but the set is not walked while the
    // tree runs code of its own.
    std::vector<OperationHandle> waiting;
    // A handle stays in running_ while its outcome is kept, so those already in finished_ are
    // skipped; polling them again would ask the tree about an operation whose end it has already
    // reported.
    for (const OperationHandle& handle : running_)
        if (finished_.count(handle) == 0)
            waiting.push_back(handle);
    for (const OperationHandle& handle : waiting) {
        PollOutcome outcome = root.poll_resource_operation(handle, false);
        if (outcome.is_none())
            continue;
        // Makes room by dropping the outcome collected first. With room for two and A and B kept,
        // the arrival of C discards A and leaves B and C.
        if (finished_.size() >= keeping_.most_kept && !finished_order_.empty())
            forget(finished_order_.front());
        finished_.emplace(handle, Kept{std::move(outcome), at + keeping_.retention});
        finished_order_.push_back(handle);
    }
}

void ActionHost::expire(Clock::time_point now)
{
    // Outcomes are queued in the order they were collected, so the first one still within its time
    // ends the walk. One whose time is exactly `now` counts as expired.
    while (!finished_order_.empty()) {
        auto kept = finished_.find(finished_order_.front());
        // A queued handle with no kept outcome is dropped as well. forget takes it off the queue
        // in either case, so each turn shortens the queue and the loop ends.
        if (kept != finished_.end() && kept->second.until > now)
            break;
        forget(finished_order_.front());
    }
}

// Takes the handle by value because callers pass the front of finished_order_, which the first
// statement erases; a reference would dangle from there on.
void ActionHost::forget(OperationHandle handle)
{
    std::erase(finished_order_, handle);
    if (finished_.erase(handle) == 0)
        return;
    running_.erase(handle);
    // The memory of discarded handles is bounded too. One pushed out of it is afterwards reported
    // as unknown instead of discarded.
    if (forgotten_.size() >= keeping_.most_forgotten && !forgotten_order_.empty()) {
        forgotten_.erase(forgotten_order_.front());
        forgotten_order_.pop_front();
    }
    // Queued only when newly inserted, so the set and its queue hold the same handles.
    if (forgotten_.insert(handle).second)
        forgotten_order_.push_back(handle);
}

std::expected<void, vesk_actions::ActionError> ActionHost::dispatch(std::string_view action_id,
                                                                    std::string_view payload,
                                                                    collab_doc::Document& document) const
{
    vesk::InterfaceThreadMark interface_thread;
    // Without a registry the caller gets the same error as for an id that has no decoder.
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
        // Every number becomes a double, so integers are exact up to 2^53: 9007199254740992 is
        // kept as it is, while 9007199254740993 is rounded to it. Null, arrays and nested objects
        // are refused, and one such member fails the whole set.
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
        // getrandom may be interrupted or give fewer bytes than asked. If it gives 10 of the 16,
        // the next turn asks for 6 and writes them from offset 10.
        while (got < sizeof words) {
            ssize_t n = ::getrandom(reinterpret_cast<char*>(words) + got, sizeof words - got, 0);
            if (n < 0 && errno == EINTR)
                continue;
            // Stops the program, since a handle left partly zero could be guessed.
            if (n <= 0)
                vesk::panic("the kernel gave no random bytes for an operation handle");
            got += static_cast<std::size_t>(n);
        }
        handle.high = words[0];
        handle.low = words[1];
        // finished_ needs no test of its own, because its handles are still in running_. Forgotten
        // ones are avoided so that a new operation is not mistaken for a discarded one, and the
        // default handle is never given out.
        if (running_.count(handle) == 0 && forgotten_.count(handle) == 0 && handle != OperationHandle{})
            return handle;
    }
}

} // namespace vesk_ui
