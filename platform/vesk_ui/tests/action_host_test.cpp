/*
 * Exercises the action host and the action registry through small fake roots placed in a test
 * harness. A start by resource and verb looks the action up in the tree the root offers, checks
 * the arguments, runs the resolver to get an operation id and payload, and passes these to the
 * root with a handle. The root either finishes at once or answers later polls for that handle, and
 * the host keeps outcomes for callers that collect late, within limits on time and number. The
 * last tests cover reading arguments from JSON and decoding payloads into typed actions.
 */
#include <algorithm>
#include <utility>

#include <gtest/gtest.h>

#include "test_widgets.hpp"
#include "vesk_ui/action_host.hpp"
#include "vesk_ui/testing/harness.hpp"

using namespace vesk_ui;
using vesk_actions::ActionArgs;
using vesk_actions::ActionSpec;
using vesk_actions::Resource;
using vesk_ui::testing::Harness;

namespace {

// A root that offers one resource with a "set" action taking a boolean and
// a "check" action that runs until polled twice.
ActionSpec spec(std::string verb, std::string operation_id)
{
    ActionSpec s;
    s.verb = std::move(verb);
    s.label = s.verb;
    // Device accepts its "test.device-operation" only under kind 1, so a spec with another kind
    // would be refused at the start.
    s.kind = 1;
    s.operation_id = std::move(operation_id);
    return s;
}

class Device : public test::PlainLeaf {
public:
    std::vector<Resource> resources() override
    {
        ActionSpec set = spec("set", "test.device-operation");
        vesk_actions::ActionParam value;
        value.name = "value";
        value.label = "Enabled";
        value.value_kind = vesk_actions::ValueKind::Boolean;
        set.params.push_back(value);
        // Produces the payload that start_resource_operation compares literally: value = true
        // gives "true", and an absent value falls back to "false".
        set.resolver = std::make_shared<vesk_actions::ResolverFn>([](const ActionArgs& args) {
            return vesk_actions::EncodedAction{"test.device-operation",
                                               args.boolean("value").value_or(false) ? "true" : "false"};
        });
        ActionSpec check = spec("check", "test.check");
        check.resolver = std::make_shared<vesk_actions::ResolverFn>(
            [](const ActionArgs&) { return vesk_actions::EncodedAction{"test.check", "{}"}; });
        // The device sits one level below the top resource, so finding it by id takes a search
        // through children and not just a look along the returned list.
        return {Resource("test.root", "test.root", "Test")
                    .with_child(Resource("test.device", "test.device", "Device").with_action(set).with_action(check))};
    }
    // The id decides between three answers: the device operation is finished inside the call, the
    // check only stores its handle for later polls, and any other id is not handled.
    StartOutcome start_resource_operation(std::uint8_t kind, std::string_view id, std::string_view payload,
                                          OperationHandle handle, const OperationCall&) override
    {
        if (id == "test.device-operation") {
            // The kind is looked at only once the id has matched. A wrong kind on a known id is
            // therefore a failure with a reason, while an unknown id stays not handled whatever
            // its kind.
            if (kind != 1)
                return StartOutcome::failed("operation kind does not match device operation");
            enabled = payload == "true";
            return StartOutcome::completed();
        }
        if (id == "test.check") {
            // There is one slot only: starting a second check replaces the first handle and
            // restarts the count, after which polls for the first handle get none.
            check = handle;
            polls = 0;
            return StartOutcome::started();
        }
        return StartOutcome::not_handled();
    }
    PollOutcome poll_resource_operation(OperationHandle handle, bool cancel) override
    {
        // An idle device or a handle other than the stored one gives none and must not advance the
        // count, or unrelated polls would finish the check early.
        if (!check || handle != *check)
            return PollOutcome::none();
        // Cancelling is tested before counting, so it wins even on the poll that would otherwise
        // have completed the check.
        if (cancel) {
            check.reset();
            return PollOutcome::cancelled(handle, "check cancelled");
        }
        // The first poll raises the count to 1 and gives none; the second raises it to 2 and goes
        // on to complete.
        if (++polls < 2)
            return PollOutcome::none();
        check.reset();
        return PollOutcome::completed(handle, "all good", 1);
    }

    bool enabled = false;
    // Holds a handle only while a check is running; completing or cancelling empties it, so the
    // outcome is given once.
    std::optional<OperationHandle> check;
    int polls = 0;
};

// The cast is unchecked, so it is valid only for a harness whose factory made a Device or a class
// derived from it.
Device& device(Harness& h) { return static_cast<Device&>(h.root()); }

} // namespace

TEST(ActionHostResources, ListsAndResolvesNestedResources)
{
    Harness h([] { return std::make_unique<Device>(); });
    auto listed = h.action_host().list_resources(h.root());
    // Only the top resource counts here; the device beneath it is reached through resolve.
    ASSERT_EQ(listed.size(), 1u);
    auto found = h.action_host().resolve(h.root(), "test.device");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->title, "Device");
    EXPECT_FALSE(h.action_host().resolve(h.root(), "test.nothing").has_value());
}

TEST(ActionHostStart, ResolvesArgumentsIntoTheOperation)
{
    Harness h([] { return std::make_unique<Device>(); });
    auto started = h.start_action("test.device", "set", ActionArgs{}.with("value", true));
    ASSERT_TRUE(started.has_value());
    EXPECT_EQ(started->outcome, StartOutcome::completed());
    EXPECT_TRUE(device(h).enabled);
    // The operation completed inside the start call, so no handle is left to poll.
    EXPECT_TRUE(h.action_host().running().empty());
}

TEST(ActionHostStart, RefusesWhatCannotBeStarted)
{
    Harness h([] { return std::make_unique<Device>(); });
    struct Case {
        std::string resource;
        std::string verb;
        ActionArgs args;
        std::string error;
    };
    // In order: an unknown resource, an unknown action, a value of the wrong type, and an argument
    // name the action does not declare. The texts are compared whole, so rewording an error in the
    // host means changing this table too.
    const Case cases[] = {
        {"test.nowhere", "set", {}, "no resource test.nowhere"},
        {"test.device", "explode", {}, "resource test.device has no action explode"},
        {"test.device", "set", ActionArgs{}.with("value", std::string("yes")),
         "invalid arguments: the argument `value` must be true or false, not a text"},
        {"test.device", "set", ActionArgs{}.with("colour", true),
         "invalid arguments: this action takes no argument `colour`"},
    };
    for (const auto& c : cases) {
        auto started = h.start_action(c.resource, c.verb, c.args);
        ASSERT_FALSE(started.has_value()) << c.error;
        EXPECT_EQ(started.error().text, c.error);
    }
    // Starting by operation id names no resource or verb, so the root's own answers come back
    // unchanged: a failure for the wrong kind, not handled for the unknown id.
    EXPECT_EQ(h.start_operation(0, "test.device-operation", "true").outcome,
              StartOutcome::failed("operation kind does not match device operation"));
    EXPECT_EQ(h.start_operation(1, "test.unknown", "{}").outcome, StartOutcome::not_handled());
}

namespace {

// A catalogue part of which offers nothing, with a status saying why.
class UnreadDevice : public test::PlainLeaf {
public:
    std::vector<Resource> resources() override
    {
        // The status is a child of the lamps section and a sibling of the lamp. Its reason
        // therefore has to be found from the parent, from a neighbouring child and, for the bulb,
        // from one level further down. The doors are a separate top resource with no status near
        // them, so their refusal carries no reason.
        return {Resource("test.lamps", "test.section", "Lamps")
                    .with_child(Resource("test.lamps-status", vesk_actions::status_kind,
                                         "The saved lamps could not be read."))
                    .with_child(Resource("test.lamp", "test.lamp", "Desk lamp")
                                    .with_child(Resource("test.bulb", "test.bulb", "Bulb"))),
                Resource("test.doors", "test.section", "Doors")};
    }
};

} // namespace

// A resource that offers less than it would, or lies beneath one that does,
// is refused with the reason its status gives; elsewhere the refusal stays
// as it was.
TEST(ActionHostStart, AMissingActionIsRefusedWithTheStatusThatSaysWhy)
{
    Harness h([] { return std::make_unique<UnreadDevice>(); });
    const struct {
        std::string_view resource;
        std::string error;
    } cases[] = {
        {"test.lamps", "resource test.lamps has no action set: The saved lamps could not be read."},
        {"test.lamp", "resource test.lamp has no action set: The saved lamps could not be read."},
        {"test.bulb", "resource test.bulb has no action set: The saved lamps could not be read."},
        {"test.doors", "resource test.doors has no action set"},
    };
    for (const auto& c : cases) {
        auto started = h.start_action(c.resource, "set", ActionArgs{});
        ASSERT_FALSE(started.has_value()) << c.resource;
        EXPECT_EQ(started.error().text, c.error);
    }
}

namespace {

// A device whose resource is built from a reading that is not in until the
// test says so: a caller's query notes that it waits for it.
class ReadDevice : public Device {
public:
    std::vector<Resource> resources() override
    {
        if (read)
            return Device::resources();
        // Noting the wait on the query is what separates "not read yet" from "does not exist",
        // since the returned list is empty in both cases. The pointer is tested because
        // resources() may be called with no query current.
        if (auto* query = ResourceQuery::current())
            query->await_reading();
        return {};
    }
    bool read = false;
};

} // namespace

// While a caller's query waits for a reading, nothing it would start is
// started; at its bound a resource still missing is said to be still read,
// not unknown; once the reading is in, the same query is answered.
TEST(ActionHostStart, AQueryWaitingForAReadingStartsNothingUntilItIsIn)
{
    Harness h([] { return std::make_unique<ReadDevice>(); });
    auto& root = static_cast<ReadDevice&>(h.root());
    const auto arrived = Clock::now();
    const auto on = ActionArgs{}.with("value", true);
    const WakeHandle& wake = h.runtime().wake_handle();

    // The bound lies an hour after the arrival, so this query still has time to wait and the
    // missing resource is not yet an error.
    ResourceQuery waiting(arrived, arrived + std::chrono::hours(1), wake);
    auto started = h.action_host().start_action(h.root(), "test.device", "set", on, waiting);
    // The result has two layers: the outer one carries an error, and the inner one is empty while
    // the query still waits. Here there is neither an error nor a start.
    ASSERT_TRUE(started.has_value()) << started.error().text;
    EXPECT_FALSE(started->has_value());
    EXPECT_TRUE(waiting.waits());
    EXPECT_FALSE(root.enabled);
    // The count shows that no start was made at all, which enabled being false would not prove by
    // itself.
    EXPECT_EQ(h.action_host().start_count(), 0u);

    // With the bound equal to the arrival no time is left to wait, so the same request now has to
    // end in an error instead of an empty answer.
    ResourceQuery at_bound(arrived, arrived, wake);
    started = h.action_host().start_action(h.root(), "test.device", "set", on, at_bound);
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error().text,
              "resource \"test.device\" cannot be answered yet: the state it is built from is still being read");
    EXPECT_FALSE(root.enabled);
    // For contrast, a query on which no wait was noted gets the plain unknown text for the same
    // id.
    EXPECT_EQ(ActionHost::not_found_text("test.device", ResourceQuery::at_once()), "unknown resource \"test.device\"");

    root.read = true;
    // With read set, resources() returns the Device tree and notes no wait, so this start goes
    // through and waits() stays false.
    ResourceQuery again(arrived, arrived + std::chrono::hours(1), wake);
    started = h.action_host().start_action(h.root(), "test.device", "set", on, again);
    ASSERT_TRUE(started.has_value() && started->has_value());
    EXPECT_EQ((*started)->outcome, StartOutcome::completed());
    EXPECT_TRUE(root.enabled);
    EXPECT_FALSE(again.waits());
}

// Knowing one's own handle must not reveal another caller's: handles are
// random, not a counter.
TEST(ActionHostStart, HandlesCannotBeGuessedFromOneAnother)
{
    Harness h([] { return std::make_unique<Device>(); });
    // Both checks share Device's single slot, but only the handles matter here, so the test polls
    // neither.
    auto first = h.start_action("test.device", "check");
    auto second = h.start_action("test.device", "check");
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(second.has_value());
    EXPECT_NE(first->handle, second->handle);
    // Differing high halves rule out a fixed prefix, and the next check rules out a low half that
    // simply counts up by one.
    EXPECT_NE(first->handle.high, second->handle.high);
    EXPECT_NE(second->handle.low, first->handle.low + 1);
}

TEST(ActionHostPoll, ReportsOnceThenForgetsTheHandle)
{
    Harness h([] { return std::make_unique<Device>(); });
    // Straight to the host: no frame polls in between.
    auto started = h.action_host().start_action(h.root(), "test.device", "check", {});
    ASSERT_TRUE(started.has_value());
    ASSERT_EQ(started->outcome, StartOutcome::started());
    EXPECT_EQ(h.action_host().running().count(started->handle), 1u);
    // Device completes on its second poll, so a single extra poll from a frame would shift these
    // expectations. Once the outcome has been given, the handle leaves running() and a further
    // poll gives none.
    EXPECT_EQ(h.poll(started->handle), PollOutcome::none());
    EXPECT_EQ(h.poll(started->handle), PollOutcome::completed(started->handle, "all good", 1));
    EXPECT_TRUE(h.action_host().running().empty());
    EXPECT_EQ(h.poll(started->handle), PollOutcome::none());
}

TEST(ActionHostPoll, CancelFlagReachesTheOwner)
{
    Harness h([] { return std::make_unique<Device>(); });
    auto started = h.start_action("test.device", "check");
    ASSERT_TRUE(started.has_value());
    // The text shows that the outcome comes from Device itself. Cancelling also empties its slot,
    // so the repeated cancel finds nothing to stop and gives none.
    EXPECT_EQ(h.poll(started->handle, true), PollOutcome::cancelled(started->handle, "check cancelled"));
    EXPECT_EQ(h.poll(started->handle, true), PollOutcome::none());
}

namespace {

// Runs any number of jobs at once. Each ends at the next frame and is
// answered to one poll until the frame after; then the root forgets it, so
// a caller that comes later depends on the host keeping the outcome.
class Jobs : public test::PlainLeaf {
public:

    StartOutcome start_resource_operation(std::uint8_t, std::string_view id, std::string_view, OperationHandle handle,
                                          const OperationCall&) override
    {
        if (id != "test.job")
            return StartOutcome::not_handled();
        running.push_back(handle);
        return StartOutcome::started();
    }
    void sync(SyncContext&, const FrameInfo&) override
    {
        // Overwriting the ended list is what makes the root forget. A job started before frame 1
        // can be answered after it, and is gone once frame 2 replaces the list. The exchange also
        // empties running, so each job ends once.
        ended = std::exchange(running, {});
    }
    // A handle still in running gives none, just like an unknown one, and the cancel flag is
    // ignored. Answering erases the handle, so a second poll for it gets nothing from this root.
    PollOutcome poll_resource_operation(OperationHandle handle, bool) override
    {
        auto found = std::find(ended.begin(), ended.end(), handle);
        if (found == ended.end())
            return PollOutcome::none();
        ended.erase(found);
        return PollOutcome::completed(handle, "job done");
    }

    // Handles started since the last sync.
    std::vector<OperationHandle> running;
    // Handles moved here by the last sync and not yet answered.
    std::vector<OperationHandle> ended;
};

// Starts go straight to the host so that no frame falls between them and the jobs end together in
// the next one. The check inside is an EXPECT because gtest's ASSERT macros need a function that
// returns void.
std::vector<OperationHandle> start_jobs(Harness& h, std::size_t count)
{
    std::vector<OperationHandle> handles;
    for (std::size_t i = 0; i < count; ++i) {
        auto started = h.action_host().start_operation(h.root(), 1, "test.job", "{}");
        EXPECT_EQ(started.outcome, StartOutcome::started());
        handles.push_back(started.handle);
    }
    return handles;
}

} // namespace

// Forty operations started before anyone polls: every one is answered with
// its outcome, however few the part of the tree that ran them keeps.
TEST(ActionHostOutcomes, EveryOutcomeWaitsForItsCaller)
{
    Harness h([] { return std::make_unique<Jobs>(); });
    const auto handles = start_jobs(h, 40);
    // The first frame ends all 40 jobs and the second makes the root drop whatever it still lists,
    // so the answers below have to come from the host's own store.
    h.frame();
    h.frame();
    for (const auto& handle : handles) {
        auto answer = h.action_host().poll_handle(h.root(), handle, false);
        ASSERT_TRUE(answer.has_value()) << answer.error().text;
        EXPECT_EQ(*answer, PollOutcome::completed(handle, "job done"));
    }
    // Collecting an outcome removes it, so 40 polls leave the store empty.
    EXPECT_EQ(h.action_host().kept_outcomes(), 0u);
}

// A handle that is not running and has no outcome waiting is an error, never
// "no outcome yet", which a caller would wait on for ever.
TEST(ActionHostOutcomes, UnknownCollectedAndExpiredHandlesAreErrors)
{
    Harness h([] { return std::make_unique<Jobs>(); });
    auto now = Clock::now();
    // The lambda captures now by reference, so advancing the variable moves the host's clock
    // without any sleeping.
    h.action_host().set_clock_for_testing([&] { return now; });
    // Keeping at most 3 outcomes is one fewer than the four jobs started below, which forces one
    // out for lack of room. The limit of 8 forgotten handles leaves space to explain all four
    // afterwards.
    h.action_host().set_outcome_keeping({.retention = std::chrono::minutes(10), .most_kept = 3, .most_forgotten = 8});
    // Uses poll_handle because it reports an unknown handle as an error, where h.poll folds the
    // same case into none.
    auto error_of = [&](OperationHandle handle) {
        auto answer = h.action_host().poll_handle(h.root(), handle, false);
        return answer ? std::string("answered") : answer.error().text;
    };

    EXPECT_EQ(error_of(OperationHandle{7, 7}), "no operation is known under this handle: it was never started here, "
                                               "or its outcome was already collected");
    // The in-process answer stays none.
    EXPECT_EQ(h.poll(OperationHandle{7, 7}), PollOutcome::none());

    auto collected = start_jobs(h, 1).front();
    h.frame();
    EXPECT_EQ(h.poll(collected), PollOutcome::completed(collected, "job done"));
    EXPECT_NE(error_of(collected).find("already collected"), std::string::npos);

    // Past the memory bound an outcome goes at once, past the time bound
    // every one does. Their callers are told so.
    const auto handles = start_jobs(h, 4);
    h.frame();
    // Four jobs ended in the same frame against a limit of 3, so one outcome is already gone
    // before any time has passed.
    EXPECT_EQ(h.action_host().kept_outcomes(), 3u);
    // The clock moves by exactly the retention time, so an outcome counts as expired at 10 minutes
    // and not only after them. The handle dropped earlier for lack of room gets the same text as
    // the three that expired.
    now += std::chrono::minutes(10);
    for (const auto& handle : handles)
        EXPECT_EQ(error_of(handle), "this operation ended, but its outcome was not collected while it was kept (up "
                                    "to 10 minutes) and has been discarded; check the setting itself");
    EXPECT_TRUE(h.action_host().running().empty());
}

// A request to stop an operation that has already ended changes nothing: the
// caller hears how it ended.
TEST(ActionHostOutcomes, ACancelAfterTheEndGetsTheOutcome)
{
    Harness h([] { return std::make_unique<Jobs>(); });
    auto handle = start_jobs(h, 1).front();
    h.frame();
    EXPECT_EQ(h.poll(handle, true), PollOutcome::completed(handle, "job done"));
}

TEST(ActionHostArguments, ReadJsonObjectsOnly)
{
    // Types follow the JSON as written: "80" in quotes stays text and is not turned into a number.
    auto args = ActionHost::args_from_json(R"({"value":true,"percent":"80","level":0.5})");
    ASSERT_TRUE(args.has_value());
    EXPECT_EQ(args->boolean("value"), true);
    EXPECT_EQ(args->text("percent"), "80");
    EXPECT_EQ(args->number("level"), 0.5);
    // An array at the top, an object nested as a member and JSON that breaks off are each refused.
    EXPECT_FALSE(ActionHost::args_from_json("[1]").has_value());
    EXPECT_FALSE(ActionHost::args_from_json("{\"a\":{}}").has_value());
    EXPECT_FALSE(ActionHost::args_from_json("{").has_value());
}

// The socket hands over the arguments it has read as a value; every JSON
// number form arrives as a number, and only flat members are taken.
TEST(ActionHostArguments, ReadAValueAsHandedOver)
{
    using vesk::json::Member;
    using vesk::json::Object;
    using vesk::json::Value;
    struct Case {
        Value value;
        std::optional<double> number;
        std::string refusal;
    };
    // The fourth case is 2^64 - 1, which a double cannot hold exactly. Both the parsed number and
    // the expected one round to 2^64, so they compare equal.
    const Case cases[] = {
        {Value(3), 3.0, ""},
        {Value(-3), -3.0, ""},
        {Value(0.25), 0.25, ""},
        {Value(18446744073709551615ull), 18446744073709551615.0, ""},
        {Value(Object{}), std::nullopt, "argument n must be a boolean, a number or a string"},
        {Value(nullptr), std::nullopt, "argument n must be a boolean, a number or a string"},
    };
    for (const auto& c : cases) {
        // Each value is wrapped as member n because args_from_value takes the whole argument
        // object; this is also why the refusals name n.
        auto args = ActionHost::args_from_value(Value(Object{Member{"n", c.value, {}}}));
        if (c.refusal.empty()) {
            ASSERT_TRUE(args.has_value()) << vesk::json::dump(c.value);
            EXPECT_EQ(args->number("n"), c.number);
        } else {
            ASSERT_FALSE(args.has_value()) << vesk::json::dump(c.value);
            EXPECT_EQ(args.error().text, c.refusal);
        }
    }
    EXPECT_EQ(ActionHost::args_from_value(Value("text")).error().text, "arguments must be a JSON object");
}

namespace {

// An action whose payload must be exactly "on" or "off". decode_payload returns only the bare
// reason on failure; the registry wraps it in a decode error that carries the action id.
struct Flip : TypedAction {
    bool on = false;
    static std::expected<Flip, std::string> decode_payload(std::string_view payload)
    {
        Flip flip;
        if (payload == "on") {
            flip.on = true;
            return flip;
        }
        if (payload == "off")
            return flip;
        return std::unexpected(std::string("expected on or off"));
    }
    std::string describe() const override { return on ? "Flip(on)" : "Flip(off)"; }
    std::expected<void, vesk_actions::ActionError> apply(collab_doc::Document&) override
    {
        // Decoding and applying refuse separately: "off" decodes without error and is turned down
        // only here.
        if (!on)
            return std::unexpected(vesk_actions::ActionError::refused("cannot turn off"));
        return {};
    }
};

} // namespace

TEST(ActionRegistryDecoders, DecodeErrorsCarryTheActionIdAndReRegisteringReplaces)
{
    ActionRegistry registry;
    ActionRegistry::register_typed<Flip>(registry, "test.flip");
    auto decoded = registry.decode("test.flip", "on");
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ((*decoded)->describe(), "Flip(on)");
    EXPECT_FALSE((*decoded)->needs_confirmation());

    auto bad = registry.decode("test.flip", "sideways");
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error(), vesk_actions::ActionError::decode("test.flip", "expected on or off"));
    EXPECT_EQ(bad.error().code(), 40);

    auto unknown = registry.decode("test.other", "on");
    ASSERT_FALSE(unknown.has_value());
    // An id without a decoder gives 39, while a payload its decoder rejects gives 40, so a caller
    // can tell the two apart by code.
    EXPECT_EQ(unknown.error().code(), 39);

    // The new decoder fails on purpose. The payload "on" decoded under the old one, so getting
    // "replaced" proves that the new one is called.
    registry.register_decoder("test.flip", [](std::string_view) -> std::expected<std::unique_ptr<TypedAction>,
                                                                                 vesk_actions::ActionError> {
        return std::unexpected(vesk_actions::ActionError::refused("replaced"));
    });
    EXPECT_EQ(registry.decode("test.flip", "on").error().message, "replaced");
    // A single listed id shows that registering again overwrote the entry and did not add a second
    // one.
    EXPECT_EQ(registry.action_ids(), std::vector<std::string>{"test.flip"});
}
