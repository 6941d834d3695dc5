/*
 * Exercises the map side of Document through its public calls: storing and reading values of each
 * kind, nesting objects, moving heads and reporting errors. Most tests build a fresh document,
 * write to it and compare what reads back, either key by key or as one dump of the whole tree. The
 * refusal tests share a fixture that records the dump and the heads after its own writes, so a
 * refused call that leaves something behind shows up in one or the other.
 */
#include "collab_doc/document.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <unordered_set>

#include "doc_dump.hpp"

using namespace collab_doc;

namespace {

// Unwraps two layers: the first value() fails on an error such as a wrong object, the second on an
// absent key. Use it for keys that must exist; tests for absent keys call get directly.
Value value_at(const Document& doc, const ObjId& obj, std::string_view key)
{
    return doc.get(obj, key).value().value();
}

TEST(DocumentMaps, ScalarsReadBackWithTheirKind)
{
    Document doc;
    ASSERT_TRUE(doc.put(ROOT, "bluetooth.enabled", true));
    ASSERT_TRUE(doc.put(ROOT, "display.brightness", std::int64_t{-40}));
    ASSERT_TRUE(doc.put(ROOT, "display.scale", 1.25));
    ASSERT_TRUE(doc.put(ROOT, "appearance.theme", std::string("Nord")));

    // Comparing whole Values checks the kind as well as the content, since variants holding
    // different alternatives are never equal.
    EXPECT_EQ(value_at(doc, ROOT, "bluetooth.enabled"), Value(true));
    EXPECT_EQ(value_at(doc, ROOT, "display.brightness"), Value(std::int64_t{-40}));
    EXPECT_EQ(value_at(doc, ROOT, "display.scale"), Value(1.25));
    EXPECT_EQ(value_at(doc, ROOT, "appearance.theme"), Value(std::string("Nord")));
    // An absent key is a successful read with an empty optional, not an error.
    EXPECT_EQ(doc.get(ROOT, "missing").value(), std::nullopt);

    // Plain literals are stored as the kind they look like.
    ASSERT_TRUE(doc.put(ROOT, "literal.text", "Light"));
    // An int literal must end up as the 64-bit integer kind, not as a bool or a double.
    ASSERT_TRUE(doc.put(ROOT, "literal.int", 3));
    EXPECT_EQ(value_at(doc, ROOT, "literal.text"), Value(std::string("Light")));
    EXPECT_EQ(value_at(doc, ROOT, "literal.int"), Value(std::int64_t{3}));
    // The expected list is sorted by key, although bluetooth.enabled was written first and
    // appearance.theme fourth.
    EXPECT_EQ(doc.keys(ROOT).value(),
        (std::vector<std::string>{"appearance.theme", "bluetooth.enabled", "display.brightness", "display.scale",
            "literal.int", "literal.text"}));
}

TEST(DocumentMaps, StringScalarAndTextObjectAreDifferentKinds)
{
    Document doc;
    ASSERT_TRUE(doc.put(ROOT, "plain", std::string("abc")));
    ObjId text = doc.put_object(ROOT, "edited", ObjType::Text).value();
    ASSERT_TRUE(doc.splice_text(text, 0, 0, "abc"));

    EXPECT_TRUE(std::holds_alternative<std::string>(value_at(doc, ROOT, "plain")));
    // A key that holds an object reads back as a reference with id and type; the characters come
    // from text().
    EXPECT_EQ(value_at(doc, ROOT, "edited"), Value(ObjectRef{text, ObjType::Text}));
    // Reading the key again names the same object, so a field seeded once
    // keeps editing the same text.
    EXPECT_EQ(std::get<ObjectRef>(value_at(doc, ROOT, "edited")).id, text);
    EXPECT_EQ(doc.text(text).value(), "abc");
}

TEST(DocumentMaps, PutReplacesAnObjectAndAnObjectReplacesAScalar)
{
    Document doc;
    ObjId text = doc.put_object(ROOT, "k", ObjType::Text).value();
    ASSERT_TRUE(doc.splice_text(text, 0, 0, "typed"));
    // The string has the same characters as the text it replaces, so only the kind tells whether
    // the put took effect.
    ASSERT_TRUE(doc.put(ROOT, "k", std::string("typed")));
    EXPECT_EQ(value_at(doc, ROOT, "k"), Value(std::string("typed")));

    ObjId again = doc.put_object(ROOT, "k", ObjType::Text).value();
    // Putting an object under a used key makes a new one with its own id. It starts empty and does
    // not pick up "typed" from the earlier text.
    EXPECT_NE(again, text);
    EXPECT_EQ(doc.text(again).value(), "");
    EXPECT_EQ(value_at(doc, ROOT, "k"), Value(ObjectRef{again, ObjType::Text}));
}

TEST(DocumentMaps, NestedMapsHoldTheirOwnKeys)
{
    Document doc;
    ObjId output = doc.put_object(ROOT, "display.output", ObjType::Map).value();
    ObjId mode = doc.put_object(output, "mode", ObjType::Map).value();
    ASSERT_TRUE(doc.put(output, "enabled", true));
    ASSERT_TRUE(doc.put(mode, "width", std::int64_t{2560}));
    ObjId name = doc.put_object(mode, "name", ObjType::Text).value();
    ASSERT_TRUE(doc.splice_text(name, 0, 0, "DP-1"));

    // Keys come out sorted at each level: enabled precedes mode and name precedes width, though
    // both were written later.
    EXPECT_EQ(dump(doc), R"({display.output={enabled=true, mode={name=text("DP-1"), width=2560}}})");
    EXPECT_EQ(doc.get(ROOT, "enabled").value(), std::nullopt);

    // One delete takes name and width out of the dump too, because dump reaches objects only
    // through the keys that hold them.
    ASSERT_TRUE(doc.delete_key(output, "mode"));
    EXPECT_EQ(dump(doc), "{display.output={enabled=true}}");
}

TEST(DocumentMaps, ObjectIdsAreHashableAndPrintable)
{
    Document doc;
    ObjId a = doc.put_object(ROOT, "a", ObjType::Map).value();
    ObjId b = doc.put_object(ROOT, "b", ObjType::Text).value();
    // The repeated a must hash and compare equal to the first, leaving three distinct ids.
    std::unordered_set<ObjId> ids{ROOT, a, b, a};
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_EQ(ROOT.to_string(), "root");
    // Creating a is the first operation of a fresh document, hence the counter 1 before the
    // actor's hex form.
    EXPECT_EQ(a.to_string(), "1@" + doc.actor_id().to_hex());
}

TEST(DocumentMaps, HeadsMoveOnEveryWriteAndOnlyThen)
{
    Document doc;
    EXPECT_TRUE(doc.get_heads().empty());
    ASSERT_TRUE(doc.put(ROOT, "a", true));
    auto after_put = doc.get_heads();
    EXPECT_EQ(after_put.size(), 1u); // one actor: one head

    // Writes that change nothing make no change.
    ASSERT_TRUE(doc.delete_key(ROOT, "never-set"));
    ObjId text = doc.put_object(ROOT, "t", ObjType::Text).value();
    auto after_object = doc.get_heads();
    EXPECT_NE(after_object, after_put);
    // Deleting nothing and inserting nothing succeeds, yet must leave the heads where they were.
    ASSERT_TRUE(doc.splice_text(text, 0, 0, ""));
    EXPECT_EQ(doc.get_heads(), after_object);

    // A caller that must not move the heads for an equal value compares first;
    // a put itself always writes.
    ASSERT_TRUE(doc.put(ROOT, "a", true));
    EXPECT_NE(doc.get_heads(), after_object);
}

TEST(DocumentMaps, ActorIds)
{
    Document one;
    Document two;
    // A document made without an actor gets a 16-byte id of its own, while with_actor also takes
    // shorter ones, such as the two bytes below. Only the empty id is refused here.
    EXPECT_EQ(one.actor_id().bytes().size(), 16u);
    EXPECT_NE(one.actor_id(), two.actor_id());

    auto given = Document::with_actor(ActorId({0xab, 0xcd}));
    ASSERT_TRUE(given);
    EXPECT_EQ(given->actor_id().to_hex(), "abcd");

    auto empty = Document::with_actor(ActorId());
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().code, ErrorCode::InvalidActorId);
}

// Gives each test a document with a text and a scalar, plus an object id from a second document
// that the first has never seen.
class DocumentErrors : public ::testing::Test {
protected:
    void SetUp() override
    {
        text = doc.put_object(ROOT, "t", ObjType::Text).value();
        ASSERT_TRUE(doc.put(ROOT, "kept", std::int64_t{1}));
        // Both text and foreign are the first operation of their document, so their ids differ
        // only in the actor. A lookup that ignored the actor would take one for the other.
        foreign = other.put_object(ROOT, "x", ObjType::Map).value();
        // The snapshots must come after all setup writes to doc, or the tests would compare
        // against an older state.
        before = dump(doc);
        heads = doc.get_heads();
    }

    Document doc;
    Document other;
    ObjId text;
    ObjId foreign;
    std::string before;
    std::vector<ChangeHash> heads;
};

TEST_F(DocumentErrors, RefusedWritesChangeNothing)
{
    // 0xC3 opens a two-byte sequence, and the string ends before the second byte.
    const std::string bad_utf8 = "caf\xC3";
    struct Case {
        const char* what;
        std::function<Status()> call;
        ErrorCode code;
    };
    // The lambdas run later, in the loop, and work on the fixture's members. The string case
    // targets "kept", which already holds 1, so a write that slipped through would change the
    // dump.
    const Case cases[] = {
        {"put into an unknown object", [&] { return doc.put(foreign, "k", true); }, ErrorCode::InvalidObjectId},
        {"put into a text", [&] { return doc.put(text, "k", true); }, ErrorCode::NotAMap},
        {"object in a text",
            [&]() -> Status {
                // put_object returns an id on success, so its result is turned into a Status here.
                // Success becomes an empty Status, which the loop reports as a failure.
                auto made = doc.put_object(text, "k", ObjType::Map);
                if (!made)
                    return std::unexpected(made.error());
                return {};
            },
            ErrorCode::NotAMap},
        {"delete in a text", [&] { return doc.delete_key(text, "k"); }, ErrorCode::NotAMap},
        {"key not UTF-8", [&] { return doc.put(ROOT, bad_utf8, true); }, ErrorCode::InvalidUtf8},
        {"string not UTF-8", [&] { return doc.put(ROOT, "kept", bad_utf8); }, ErrorCode::InvalidUtf8},
        {"splice into a map", [&] { return doc.splice_text(ROOT, 0, 0, "x"); }, ErrorCode::NotAText},
        {"splice into an unknown object", [&] { return doc.splice_text(foreign, 0, 0, "x"); }, ErrorCode::InvalidObjectId},
    };
    // All cases share one document. Checking dump and heads after each call ties a stray change to
    // the case that made it.
    for (const Case& c : cases) {
        Status status = c.call();
        // This has to stop the test, because reading error() from a successful result is
        // undefined.
        ASSERT_FALSE(status) << c.what;
        EXPECT_EQ(status.error().code, c.code) << c.what;
        EXPECT_FALSE(status.error().text.empty()) << c.what;
        EXPECT_EQ(dump(doc), before) << c.what;
        EXPECT_EQ(doc.get_heads(), heads) << c.what;
    }
}

TEST_F(DocumentErrors, ReadsOfTheWrongKindAreErrors)
{
    // A known object of the wrong kind and an unknown object give different codes, for reads just
    // as for writes.
    EXPECT_EQ(doc.get(text, "k").error().code, ErrorCode::NotAMap);
    EXPECT_EQ(doc.keys(foreign).error().code, ErrorCode::InvalidObjectId);
    EXPECT_EQ(doc.text(ROOT).error().code, ErrorCode::NotAText);
    EXPECT_EQ(doc.length(foreign).error().code, ErrorCode::InvalidObjectId);
}

TEST(DocumentErrorCodes, FitBelowTheActionLibraryCodesAndConvert)
{
    // The codes are listed by hand, so a new one is covered only once it is added here.
    for (ErrorCode code : {ErrorCode::Other, ErrorCode::InvalidObjectId, ErrorCode::NotAMap, ErrorCode::NotAText,
             ErrorCode::IndexOutOfBounds, ErrorCode::InvalidUtf8, ErrorCode::MissingDependency,
             ErrorCode::InvalidActorId, ErrorCode::InvalidChange}) {
        Error error{code, "why"};
        EXPECT_LE(error.numeric_code(), largest_error_code);
        EXPECT_LT(error.numeric_code(), 39);
        EXPECT_NE(code_name(code), "");
        EXPECT_EQ(error.to_vesk_error().text, "why");
    }
    EXPECT_EQ(code_name(ErrorCode::NotAText), "NotAText");
}

} // namespace
