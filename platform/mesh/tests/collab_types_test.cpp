/*
 * Tests the JSON decoding of capability overrides and of the tree view that contains them, and the
 * predicate for active app grants. Tables of literal JSON go through json::decode: accepted text
 * is checked by value and by a second trip through encode and decode, refused text by a part of
 * its error message. Together the cases pin down the object form, the positional array form, the
 * defaults, and the refusal of unknown or duplicate fields.
 */
#include "mesh/collab_types.hpp"

#include <gtest/gtest.h>

using namespace collab_types;
using namespace collab_types::caps;
namespace json = vesk::json;

namespace {

// Builds a JSON array of count ones: 3 gives [1,1,1]. The tests use 32 for a user key that decodes
// and 31 for one that is refused.
std::string user_key_json(std::size_t count)
{
    std::string out = "[";
    for (std::size_t i = 0; i < count; ++i)
        out += (i ? ",1" : "1");
    return out + "]";
}

TEST(CapOverrideJson, ReadsDefaultsAndEveryForm)
{
    auto minimal = json::decode<CapOverride>(R"({"subject":{"Principal":{"App":"so.vesk.notes"}},"scope":"Workspace",)"
                                             R"("effect":"Grant","verb":"Write"})");
    ASSERT_TRUE(minimal) << minimal.error().text;
    // The optional members were left out: id becomes empty, expiry Never, and granted_by stays
    // unset.
    EXPECT_EQ(minimal->id, "");
    EXPECT_TRUE(std::holds_alternative<Never>(minimal->expiry.value));
    EXPECT_FALSE(minimal->granted_by);
    EXPECT_EQ(minimal->verb, Verb::Write);
    EXPECT_TRUE(is_active_app_grant(*minimal, 100));
    EXPECT_EQ(json::decode<CapOverride>(json::encode(*minimal)).value(), *minimal);

    // The checks are lambdas without captures, so they convert to plain function pointers.
    struct Case {
        std::string text;
        bool (*check)(const CapOverride&);
    };
    // Scopes have several spellings: {"Workspace":null} means the same as "Workspace", and Action
    // takes an object or a pair. In the array form the order is subject, scope, effect, verb, then
    // optionally id, expiry and granted_by.
    const Case cases[] = {
        {R"({"subject":{"Role":"Viewer"},"scope":{"Workspace":null},"effect":"Restrict","verb":"Read"})",
            [](const CapOverride& c) { return std::holds_alternative<WholeWorkspace>(c.scope.value); }},
        {R"({"subject":{"User":)" + user_key_json(32) + R"(},"scope":{"FsPath":"/home/a"},"effect":"Grant","verb":"Read"})",
            [](const CapOverride& c) { return c.scope.value.index() == 4 && std::get<4>(c.scope.value) == "/home/a"; }},
        {R"({"subject":{"Role":"Owner"},"scope":{"Action":{"app":"a","action":"b"}},"effect":"Grant","verb":"Admin",)"
         R"("expiry":{"AtUnix":50},"granted_by":{"Person":"ada"}})",
            [](const CapOverride& c) {
                return std::get<AppAction>(c.scope.value) == AppAction{"a", "b"}
                    && std::get<std::uint64_t>(c.expiry.value) == 50 && c.granted_by->name() == "ada";
            }},
        {R"({"subject":{"Role":"Owner"},"scope":{"Action":["a","b"]},"effect":"Grant","verb":"Read"})",
            [](const CapOverride& c) { return std::get<AppAction>(c.scope.value) == AppAction{"a", "b"}; }},
        {R"({"subject":{"Role":"Owner"},"scope":{"ResourceInstance":"123E4567-E89B-12D3-A456-426614174000"},"effect":"Grant","verb":"Read"})",
            [](const CapOverride& c) {
                // The input is in upper case; the text form is expected in lower case.
                return std::get<Uuid>(c.scope.value).to_string() == "123e4567-e89b-12d3-a456-426614174000";
            }},
        {R"([{"Role":"Owner"},{"ResourceType":"Kanban"},"Grant","Comment"])",
            [](const CapOverride& c) { return std::get<ArtifactKind>(c.scope.value) == ArtifactKind::Kanban && c.id.empty(); }},
        {R"([{"Role":"Owner"},"Workspace","Grant","Comment","x","EndOfSession",{"Agent":"helper"}])",
            [](const CapOverride& c) {
                return c.id == "x" && std::holds_alternative<EndOfSession>(c.expiry.value)
                    && c.granted_by->kind() == Subject::Kind::Agent;
            }},
    };
    for (const auto& c : cases) {
        auto decoded = json::decode<CapOverride>(c.text);
        ASSERT_TRUE(decoded) << c.text << " -> " << decoded.error().text;
        EXPECT_TRUE(c.check(*decoded)) << c.text;
        // Compares decoded values, not text, since encoding may pick another spelling than the
        // input used.
        EXPECT_EQ(json::decode<CapOverride>(json::encode(*decoded)).value(), *decoded) << c.text;
    }
}

TEST(CapOverrideJson, RefusesBrokenRecords)
{
    // Lacks only a scope and ends in a comma, so each case adds a scope and the one thing that
    // should be refused.
    const std::string head = R"({"subject":{"Role":"Owner"},"effect":"Grant","verb":"Read",)";
    struct Case {
        std::string text;
        std::string_view error_part;
    };
    // The second `verb` is a duplicate because head already has one. Arrays need the four required
    // members and hold at most seven, so lengths 3 and 8 fail.
    const Case cases[] = {
        {head + R"("scope":"App"})", "expected newtype variant"},
        {head + R"("scope":"Everything"})", "unknown variant `Everything`"},
        {head + R"("scope":{"Action":{"app":"a","action":"b","c":1}}})", "unknown field `c`"},
        {head + R"("scope":{"ResourceInstance":"not-a-uuid"}})", "invalid UUID"},
        {head + R"("scope":"Workspace","expiry":{"AtUnix":-5}})", "expected u64"},
        {head + R"("scope":"Workspace","expiry":{"AtUnix":"5"}})", "expected u64"},
        {head + R"("scope":"Workspace","colour":"red"})", "unknown field `colour`"},
        {head + R"("scope":"Workspace","verb":"Read"})", "duplicate field `verb`"},
        {R"({"subject":{"User":)" + user_key_json(31) + R"(},"scope":"Workspace","effect":"Grant","verb":"Read"})", "invalid length 31"},
        {R"({"subject":{"Role":"Owner"},"scope":"Workspace","effect":"Grant"})", "missing field `verb`"},
        {R"([{"Role":"Owner"},"Workspace","Grant"])", "invalid length 3"},
        {R"([{"Role":"Owner"},"Workspace","Grant","Read","",  "Never",null,1])", "invalid length 8"},
    };
    for (const auto& c : cases) {
        auto decoded = json::decode<CapOverride>(c.text);
        ASSERT_FALSE(decoded) << c.text;
        EXPECT_NE(decoded.error().text.find(c.error_part), std::string::npos) << c.text << " -> " << decoded.error().text;
    }
}

TEST(TreeViewJson, WholeDocumentStandsOrFallsTogether)
{
    // The unknown member `other` is ignored at the top level. One workspace lacks capabilities and
    // the other a name; both take empty defaults.
    auto tree = json::decode<TreeView>(R"({"other":1,"workspaces":[{"name":"Team"},{"capabilities":[
        {"subject":{"Principal":{"App":"x"}},"scope":{"NetHost":"example.org"},"effect":"Grant","verb":"Read","expiry":"AfterUse"}]}]})");
    ASSERT_TRUE(tree) << tree.error().text;
    ASSERT_EQ(tree->workspaces.size(), 2u);
    EXPECT_TRUE(tree->workspaces[0].capabilities.empty());
    EXPECT_EQ(tree->workspaces[1].name, "");
    EXPECT_EQ(tree->workspaces[1].capabilities.size(), 1u);
    EXPECT_TRUE(json::decode<TreeView>("{}").value().workspaces.empty());

    // A single repeated name, or one unknown member deep inside a capability, fails the whole
    // document; no partial tree comes back.
    EXPECT_FALSE(json::decode<TreeView>(R"({"workspaces":[{"name":"a","name":"b"}]})"));
    EXPECT_FALSE(json::decode<TreeView>(R"({"workspaces":[{"capabilities":[{"subject":{"Role":"Owner"},"scope":"Workspace",)"
                                        R"("effect":"Grant","verb":"Read","extra":1}]}]})"));
}

TEST(ActiveAppGrant, Predicate)
{
    CapOverride grant;
    // All five alternatives are std::string, so only the index can select one; index 1 is the app.
    grant.subject.value = Subject{std::variant<std::string, std::string, std::string, std::string, std::string>(std::in_place_index<1>, "app")};
    grant.effect = Effect::Grant;
    EXPECT_TRUE(is_active_app_grant(grant, 10));
    // The expiry is exclusive: a grant until 10 is active at 9 and no longer at 10.
    grant.expiry.value = std::uint64_t{10};
    EXPECT_FALSE(is_active_app_grant(grant, 10));
    EXPECT_TRUE(is_active_app_grant(grant, 9));
    // Time 0 lies before the expiry, so only the effect can turn the grant off here.
    grant.effect = Effect::Restrict;
    EXPECT_FALSE(is_active_app_grant(grant, 0));
    // Restored so that the subject alone decides the last check: a role is not an app.
    grant.effect = Effect::Grant;
    grant.subject.value = Role::Owner;
    EXPECT_FALSE(is_active_app_grant(grant, 0));
}

} // namespace
