/*
 * Runs a small action on a document through the executor and looks at what the local transport
 * recorded. An applied action leaves one record with the document heads from before and after,
 * while a refused one leaves none and its error goes back to the caller. A table test covers the
 * helper that turns identifiers into labels.
 */
#include <gtest/gtest.h>

#include "vesk_actions/executor.hpp"

using namespace vesk_actions;

namespace {

// Writes its value at "k", or refuses when told to.
struct PutAction {
    bool refuse = false;
    std::expected<void, ActionError> apply(collab_doc::Document& document)
    {
        // Refusal comes before the put, so a refused action leaves the document untouched.
        if (refuse)
            return std::unexpected(ActionError::refused("no"));
        if (auto put = document.put(collab_doc::ROOT, "k", true); !put)
            return std::unexpected(ActionError::document(0, put.error().text));
        return {};
    }
};

} // namespace

TEST(Executor, AppliedActionsReachTheTransportWithTheirHeads)
{
    collab_doc::Document doc;
    executor::LocalTransport transport;
    EXPECT_TRUE(transport.is_local());
    PutAction action;
    // Heads are read before the dispatch, since applying the action moves them on.
    const auto before = doc.get_heads();
    ActionContext context{.label = "Set setting", .app_id = "org.vesk.Settings", .app_name = "Settings", .resource = {}};
    ASSERT_TRUE(executor::dispatch_by_with_context(doc, action, EncodedAction{"settings.action", "{}"}, transport,
                                                   doc.actor_id().bytes(), context));
    // front() on an empty vector is undefined, so the count must hold first.
    ASSERT_EQ(transport.records().size(), 1u);
    const auto& record = transport.records().front();
    EXPECT_EQ(record.heads_before, before);
    EXPECT_EQ(record.heads_after, doc.get_heads());
    EXPECT_EQ(record.actor, doc.actor_id().bytes());
    EXPECT_EQ(record.context, context);
    EXPECT_EQ(record.action.operation_id, "settings.action");
}

TEST(Executor, RefusedActionsReachNoTransport)
{
    collab_doc::Document doc;
    executor::LocalTransport transport;
    PutAction action{.refuse = true};
    auto result = executor::dispatch_by(doc, action, EncodedAction{"settings.action", "{}"}, transport, {});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code(), 42);
    EXPECT_TRUE(transport.records().empty());
}

TEST(HumanizeIdentifier, SplitsWordsAndCapitalisesTheFirst)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // A hyphen, underscore, dot or a capital after a small letter starts a new word, and later
    // words are lowercased: SetSetting splits into Set and Setting, giving "Set setting". A run of
    // capitals stays one word, so URL becomes "Url".
    const Case cases[] = {{"SetSetting", "Set setting"}, {"open-pane", "Open pane"}, {"reduce_motion", "Reduce motion"},
                          {"settings.action", "Settings action"}, {"", ""}, {"URL", "Url"}};
    for (const auto& c : cases)
        EXPECT_EQ(context::humanize_identifier(c.in), c.out) << c.in;
}
