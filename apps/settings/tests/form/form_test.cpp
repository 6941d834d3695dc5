/*
 * Checks the form helpers against a real in-memory collab_doc document. Values are put at the root
 * by key, a helper reads, consumes, seeds or reconciles them, and the test then looks at both the
 * answer and what the document holds afterwards. Reconciling works on a pair of keys, the plain
 * one and its ".edit" twin, so those steps build on the state left by the ones before.
 */
#include <gtest/gtest.h>

#include "form/form.hpp"

using namespace settings::form;
using collab_doc::Document;
using collab_doc::ROOT;

namespace {

class FormDocument : public ::testing::Test {
protected:
    Document doc;

    // ASSERT_TRUE returns only from this helper, so a failed put is reported while the test body
    // carries on.
    void put(std::string_view key, collab_doc::ScalarValue v) { ASSERT_TRUE(doc.put(ROOT, key, std::move(v))); }
};

} // namespace

TEST_F(FormDocument, TypedReadsAnswerOnlyTheirOwnKind)
{
    put("b", true);
    put("s", std::string("true"));
    put("i", std::int64_t{1});
    auto text = doc.put_object(ROOT, "t", collab_doc::ObjType::Text);
    ASSERT_TRUE(text);
    ASSERT_TRUE(doc.splice_text(*text, 0, 0, "typed"));

    EXPECT_EQ(read_bool(doc, ROOT, "b"), true);
    EXPECT_EQ(read_bool(doc, ROOT, "s"), std::nullopt);
    EXPECT_FALSE(read_flag(doc, ROOT, "s"));
    EXPECT_FALSE(read_flag(doc, ROOT, "i"));
    EXPECT_FALSE(read_flag(doc, ROOT, "missing"));
    EXPECT_EQ(read_string(doc, ROOT, "s"), "true");
    // A Text object is not a string scalar: read_string refuses it, while read_text below takes
    // both forms and still answers nothing for a number.
    EXPECT_EQ(read_string(doc, ROOT, "t"), std::nullopt);
    EXPECT_EQ(read_text(doc, ROOT, "s"), "true");
    EXPECT_EQ(read_text(doc, ROOT, "t"), "typed");
    EXPECT_EQ(read_text(doc, ROOT, "i"), std::nullopt);
    // A read of an object that does not exist counts as absent.
    EXPECT_EQ(read_bool(doc, *text, "b"), std::nullopt);
    EXPECT_EQ(edit_key("region.currency"), "region.currency.edit");
}

TEST_F(FormDocument, TakeFlagFiresOncePerPress)
{
    put("network.scan", true);
    EXPECT_TRUE(take_flag(doc, ROOT, "network.scan"));
    EXPECT_FALSE(take_flag(doc, ROOT, "network.scan"));
    EXPECT_EQ(read_bool(doc, ROOT, "network.scan"), false);

    // Nothing is written for a key that holds no true.
    const auto heads = doc.get_heads();
    EXPECT_FALSE(take_flag(doc, ROOT, "network.scan"));
    EXPECT_FALSE(take_flag(doc, ROOT, "absent"));
    // Any write would move the heads, so equal heads show that neither call touched the document.
    EXPECT_EQ(doc.get_heads(), heads);
}

TEST_F(FormDocument, SeedingKeepsWhatWasTyped)
{
    put("bluetooth.alias", std::string("Desk"));
    const auto field = seed_text_field(doc, ROOT, "bluetooth.alias");
    EXPECT_EQ(read_text(doc, ROOT, "bluetooth.alias"), "Desk");
    // Offset 4 is the end of "Desk" and nothing is deleted, so this appends; seeding again must
    // return the same object or the addition would be lost.
    ASSERT_TRUE(doc.splice_text(field, 4, 0, " phone"));
    EXPECT_EQ(seed_text_field(doc, ROOT, "bluetooth.alias"), field);
    EXPECT_EQ(read_text(doc, ROOT, "bluetooth.alias"), "Desk phone");

    put("users.uid", std::int64_t{1000});
    // A number is not carried over as text: the field starts empty.
    const auto from_number = seed_text_field(doc, ROOT, "users.uid");
    EXPECT_EQ(read_text(doc, ROOT, "users.uid"), "");
    EXPECT_NE(from_number, field);

    seed_text_field(doc, ROOT, "fresh");
    EXPECT_EQ(read_text(doc, ROOT, "fresh"), "");
}

TEST_F(FormDocument, EditReconciliation)
{
    using K = Reconciled<bool>::Kind;
    // Fresh document: nothing stored, nothing changed.
    EXPECT_EQ(reconcile_bool(doc, "appearance.high_contrast", false).kind, K::Unchanged);

    // The user flips the control bound to the edit key: a change to request.
    put("appearance.high_contrast.edit", true);
    auto user = reconcile_bool(doc, "appearance.high_contrast", false);
    EXPECT_EQ(user.kind, K::Pending);
    EXPECT_TRUE(user.value);

    // An outside change and a user edit in the same pass: the outside change
    // wins and overwrites the pending input.
    put("appearance.high_contrast", false);
    put("appearance.high_contrast.edit", true);
    // The stored false differs from the true passed in, which decides the case before the edit
    // key's true is considered.
    auto outside = reconcile_bool(doc, "appearance.high_contrast", true);
    EXPECT_EQ(outside.kind, K::Committed);
    EXPECT_FALSE(outside.value);
    EXPECT_EQ(read_bool(doc, ROOT, "appearance.high_contrast.edit"), false);

    using T = Reconciled<std::string>::Kind;
    put("region.currency", std::string("EUR"));
    auto text = reconcile_text(doc, "region.currency", "USD");
    EXPECT_EQ(text.kind, T::Committed);
    EXPECT_EQ(text.value, "EUR");
    EXPECT_EQ(read_string(doc, ROOT, "region.currency.edit"), "EUR");
    put("region.currency.edit", std::string("GBP"));
    // Passing "EUR" now matches the stored value, so only the edit key's "GBP" differs and the
    // result turns Pending.
    auto pending = reconcile_text(doc, "region.currency", "EUR");
    EXPECT_EQ(pending.kind, T::Pending);
    EXPECT_EQ(pending.value, "GBP");
}

TEST(UnixNow, IsPastTheEpoch)
{
    EXPECT_GT(unix_now(), 1'600'000'000u);
}
