#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.hpp"
#include "base/result.hpp"
#include "vesk_actions/args.hpp"
#include "vesk_actions/error.hpp"
#include "vesk_actions/resource.hpp"
#include "vesk_ui/action_registry.hpp"
#include "vesk_ui/records.hpp"
#include "vesk_ui/resource_operation.hpp"
#include "vesk_ui/resource_query.hpp"

namespace vesk_ui {

class Widget;

// The desktop's action host, in process: lists and resolves the resources
// of a root widget, starts their actions as resource operations on the tree,
// polls started operations, and dispatches the typed actions of the
// registry. Runs on the user-interface thread, between frames; callers pass
// the root on every call so the host never outlives or pins a tree.
class ActionHost {
public:
    // How long and how many outcomes wait for their callers. A caller may
    // start an operation and come back for its outcome much later, or start
    // many before polling any: every outcome is kept until it is collected,
    // or until it has waited `retention`; `most_kept` only guards memory and
    // lies far above what callers do. A handle whose outcome was dropped is
    // remembered (up to `most_forgotten`) so its caller is told so.
    struct OutcomeKeeping {
        std::chrono::milliseconds retention{std::chrono::minutes(10)};
        std::size_t most_kept = 10'000;
        std::size_t most_forgotten = 10'000;
    };

    explicit ActionHost(const ActionRegistry* registry = nullptr);

    void set_registry(const ActionRegistry* registry) { registry_ = registry; }
    const ActionRegistry* registry() const { return registry_; }

    // The resources of the tree, built afresh: the root's own first, then
    // those of every other widget depth first (controls such as buttons
    // offer their own); a resource id already listed is not listed again.
    std::vector<vesk_actions::Resource> list_resources(Widget& root) const;

    // A resource by id: the root's own answer first, then a walk of the
    // listed resource trees.
    std::optional<vesk_actions::Resource> resolve(Widget& root, std::string_view resource_id) const;

    // The same for a caller's query (resource_query.hpp): when it waits, the
    // answer is to be thrown away and the query asked again later.
    std::vector<vesk_actions::Resource> list_resources(Widget& root, ResourceQuery& query) const;
    std::optional<vesk_actions::Resource> resolve(Widget& root, std::string_view resource_id,
                                                  ResourceQuery& query) const;

    // How long a caller's query waits, beside the interface thread, for the
    // readings of the moment its answer needs before it is answered with
    // what there is.
    Clock::duration reading_wait() const { return reading_wait_; }
    void set_reading_wait(Clock::duration wait) { reading_wait_ = wait; }

    struct Started {
        OperationHandle handle;
        StartOutcome outcome;
    };

    // Starts an action of a resource: looks up the verb, checks the
    // arguments against its parameters, resolves them into the encoded
    // operation and starts that. Failures before the start are texts.
    vesk::Result<Started> start_action(Widget& root, std::string_view resource_id, std::string_view verb,
                                       const vesk_actions::ActionArgs& args, const OperationCall& call = {},
                                       collab_doc::Document* document = nullptr);
    // The same for a caller's query: the resource is resolved under it, and
    // while the query waits nothing is started and the answer is none.
    vesk::Result<std::optional<Started>> start_action(Widget& root, std::string_view resource_id,
                                                      std::string_view verb, const vesk_actions::ActionArgs& args,
                                                      ResourceQuery& query, const OperationCall& call = {});

    // Why a resource was not found: unknown, or not known yet when the query
    // was answered at its bound without a reading it waited for.
    static std::string not_found_text(std::string_view resource_id, const ResourceQuery& query);

    // Starts an encoded operation on the tree under a new handle. An id the
    // tree does not handle goes to the registry when it knows the id and a
    // document is given; otherwise the answer is not handled.
    Started start_operation(Widget& root, std::uint8_t kind, std::string_view action_id, std::string_view payload,
                            const OperationCall& call = {}, collab_doc::Document* document = nullptr);

    // Polls a started operation; a cancelling poll asks the owner to stop.
    // An outcome the host already holds is answered from there. Once an
    // outcome other than none has been reported the handle is forgotten.
    // A handle the host does not know (never issued, already collected, or
    // kept too long) is an error, never "no outcome yet".
    vesk::Result<PollOutcome> poll_handle(Widget& root, OperationHandle handle, bool cancel);
    // The same, with an unknown handle answered none.
    PollOutcome poll(Widget& root, OperationHandle handle, bool cancel);

    // Takes the outcome of every running operation that has one from the
    // tree and keeps it for its caller, so an outcome never depends on how
    // long the part of the tree that produced it keeps it. The loop calls it
    // at every frame.
    void collect_outcomes(Widget& root);

    void set_outcome_keeping(OutcomeKeeping keeping) { keeping_ = keeping; }
    // For tests: the clock outcomes are kept by.
    void set_clock_for_testing(std::function<Clock::time_point()> now) { now_ = std::move(now); }

    // Raised by every start; whoever caches what the tree offers compares it.
    std::uint64_t start_count() const { return start_count_; }

    // Handles started whose outcome has not been collected yet.
    const std::set<OperationHandle>& running() const { return running_; }
    // Outcomes taken from the tree and waiting for their callers.
    std::size_t kept_outcomes() const { return finished_.size(); }

    // Decodes and applies a registered typed action to a document.
    std::expected<void, vesk_actions::ActionError> dispatch(std::string_view action_id, std::string_view payload,
                                                            collab_doc::Document& document) const;

    // Arguments from a JSON object: booleans, numbers and strings; anything
    // else is refused with a sentence naming the member. A request read by
    // the socket hands its arguments over as read; the text form is for
    // arguments that arrive as text.
    static vesk::Result<vesk_actions::ActionArgs> args_from_value(const vesk::json::Value& json);
    static vesk::Result<vesk_actions::ActionArgs> args_from_json(std::string_view json);

    // Checks arguments against the parameters: unknown names, value kinds
    // and allowed choices. Missing arguments are left to the resolvers,
    // which give them their defaults.
    static std::expected<void, vesk_actions::ArgumentError> validate_arguments(
        const vesk_actions::ActionSpec& spec, const vesk_actions::ActionArgs& args);

private:
    OperationHandle next_handle();
    vesk::Result<Started> start_resolved(Widget& root, const vesk_actions::Resource& resource,
                                         std::string_view resource_id, std::string_view verb,
                                         const vesk_actions::ActionArgs& args, const OperationCall& call,
                                         collab_doc::Document* document);
    Clock::time_point now() const { return now_ ? now_() : Clock::now(); }
    // Drops the outcomes kept past their time, remembering their handles.
    void expire(Clock::time_point now);
    void forget(OperationHandle handle);

    struct Kept {
        PollOutcome outcome;
        Clock::time_point until;
    };

    const ActionRegistry* registry_ = nullptr;
    // Started, outcome not yet handed to the caller (it may be kept below).
    std::set<OperationHandle> running_;
    std::map<OperationHandle, Kept> finished_;
    // Kept outcomes in the order they were taken, for expiry and the bound.
    std::deque<OperationHandle> finished_order_;
    // Handles whose outcome was dropped uncollected, oldest first.
    std::set<OperationHandle> forgotten_;
    std::deque<OperationHandle> forgotten_order_;
    OutcomeKeeping keeping_;
    std::function<Clock::time_point()> now_;
    std::uint64_t start_count_ = 0;
    Clock::duration reading_wait_ = std::chrono::seconds(2);
};

} // namespace vesk_ui
