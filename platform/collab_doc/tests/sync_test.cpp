/*
 * Checks that document replicas which edit apart and then swap changes end up equal. Each test
 * makes edits on replicas with fixed actor ids, moves changes across with get_changes_added or
 * get_changes and apply_changes, and then compares the dumped contents and the heads. Expected
 * results follow from operation counters: the higher counter wins, and the actor id decides
 * between equal ones, so the number of edits made before an exchange matters as much as the edits.
 * The last test drops fixed scenarios for seeded random edits and partial deliveries among three
 * replicas.
 */
#include "collab_doc/document.hpp"

#include <gtest/gtest.h>
#include <random>

#include "doc_dump.hpp"

using namespace collab_doc;

namespace {

// The one-byte actor id is fixed so that tie-breaks come out the same on every run. Two calls with
// the same number give two documents with one identity, which only suits tests that want that.
Document replica(std::uint8_t actor) { return Document::with_actor(ActorId({actor})).value(); }

// Both directions, in the order given.
void exchange(Document& first, Document& second)
{
    // After this step first holds both sides' changes, so the next line works out what second
    // lacks against an already merged document. A failed ASSERT here leaves only this helper, and
    // the calling test runs on.
    ASSERT_TRUE(first.apply_changes(second.get_changes_added(first)));
    ASSERT_TRUE(second.apply_changes(first.get_changes_added(second)));
}

void expect_converged(const Document& a, const Document& b)
{
    // Contents and heads are compared separately, because equal contents could also come from
    // different sets of changes.
    EXPECT_EQ(dump(a), dump(b));
    EXPECT_EQ(a.get_heads(), b.get_heads());
}

// Replica a has actor 0x01, b has 0x02: on equal counters b's write wins.
class TwoReplicas : public ::testing::Test {
protected:
    Document a = replica(0x01);
    Document b = replica(0x02);
};

TEST_F(TwoReplicas, ConcurrentPutsGoToTheHigherActorOnEqualCounters)
{
    // Each order needs replicas that have not merged yet, so fresh ones shadow the fixture's. Each
    // put is its document's first operation, which makes the counters equal and leaves the choice
    // to the actor id.
    for (bool a_first : {true, false}) {
        Document a = replica(0x01);
        Document b = replica(0x02);
        ASSERT_TRUE(a.put(ROOT, "appearance.theme", std::string("Nord")));
        ASSERT_TRUE(b.put(ROOT, "appearance.theme", std::string("Light")));
        a_first ? exchange(a, b) : exchange(b, a);
        EXPECT_EQ(dump(a), R"({appearance.theme="Light"})") << a_first;
        expect_converged(a, b);
        // Neither change depends on the other and merging adds no change of its own, so both
        // remain heads.
        EXPECT_EQ(a.get_heads().size(), 2u);
    }
}

TEST_F(TwoReplicas, ConcurrentPutsGoToTheLaterLamportClock)
{
    // a has seen more operations, so its write is "later" though its actor
    // id is lower.
    ASSERT_TRUE(a.put(ROOT, "other", true));
    // This is a's second operation, so it carries counter 2 against counter 1 for b's write below.
    ASSERT_TRUE(a.put(ROOT, "k", std::int64_t{1}));
    ASSERT_TRUE(b.put(ROOT, "k", std::int64_t{2}));
    exchange(b, a);
    EXPECT_EQ(a.get(ROOT, "k").value(), Value(std::int64_t{1}));
    expect_converged(a, b);

    // A write made after seeing the other's wins whoever wrote it.
    ASSERT_TRUE(b.put(ROOT, "k", std::int64_t{3}));
    // b had seen counter 2 before its last write, so that write got 3 and wins. It also builds on
    // both earlier branches, which is why a single head is left.
    exchange(a, b);
    EXPECT_EQ(a.get(ROOT, "k").value(), Value(std::int64_t{3}));
    EXPECT_EQ(a.get_heads().size(), 1u);
    expect_converged(a, b);
}

TEST_F(TwoReplicas, ConcurrentDeleteAndPutFollowTheSameRule)
{
    ASSERT_TRUE(a.put(ROOT, "k", true));
    exchange(a, b);
    ASSERT_TRUE(a.delete_key(ROOT, "k"));
    ASSERT_TRUE(b.put(ROOT, "k", false)); // same counter, higher actor
    exchange(a, b);
    EXPECT_EQ(a.get(ROOT, "k").value(), Value(false));
    expect_converged(a, b);

    // Now the roles are swapped: the put comes from the lower actor and the delete from the higher
    // one. Both follow the same exchanged write, so their counters are equal again and the delete
    // wins.
    ASSERT_TRUE(a.put(ROOT, "j", true));
    exchange(a, b);
    ASSERT_TRUE(a.put(ROOT, "j", false));
    ASSERT_TRUE(b.delete_key(ROOT, "j"));
    exchange(b, a);
    // A deleted key reads as an empty optional inside a successful result, not as an error.
    EXPECT_EQ(a.get(ROOT, "j").value(), std::nullopt);
    expect_converged(a, b);
}

TEST_F(TwoReplicas, ConcurrentInsertsAtOnePositionAreBothKept)
{
    ObjId text = a.put_object(ROOT, "t", ObjType::Text).value();
    ASSERT_TRUE(a.splice_text(text, 0, 0, "ac"));
    exchange(a, b);
    for (bool a_first : {true, false}) {
        Document a2 = replica(0x01);
        Document b2 = replica(0x02);
        // Both copies start from a's whole history, so the object id in text is valid in them too.
        // The object and "ac" used counters 1 to 3, so X and the first Y both get 4.
        ASSERT_TRUE(a2.apply_changes(a.get_changes({}).value()));
        ASSERT_TRUE(b2.apply_changes(a.get_changes({}).value()));
        ASSERT_TRUE(a2.splice_text(text, 1, 0, "X"));
        ASSERT_TRUE(b2.splice_text(text, 1, 0, "YY"));
        a_first ? exchange(a2, b2) : exchange(b2, a2);
        // Equal counters: the higher actor's run comes first, and each run
        // stays in one piece.
        EXPECT_EQ(a2.text(text).value(), "aYYXc") << a_first;
        expect_converged(a2, b2);
    }
}

TEST_F(TwoReplicas, InsertsAtTheStartAndAfterOneAnotherInterleaveNowhere)
{
    ObjId text = a.put_object(ROOT, "t", ObjType::Text).value();
    exchange(a, b);
    // Each side types a word character by character at the start.
    for (char c : std::string("hello"))
        ASSERT_TRUE(a.splice_text(text, a.length(text).value(), 0, std::string(1, c)));
    // Every character goes to the end of the local text, so each one follows the character typed
    // before it. That chain is what must keep the two words whole after the merge.
    for (char c : std::string("world"))
        ASSERT_TRUE(b.splice_text(text, b.length(text).value(), 0, std::string(1, c)));
    exchange(a, b);
    std::string merged = a.text(text).value();
    EXPECT_TRUE(merged == "helloworld" || merged == "worldhello") << merged;
    expect_converged(a, b);
}

TEST_F(TwoReplicas, ConcurrentDeleteAndInsertInsideTheDeletedRange)
{
    ObjId text = a.put_object(ROOT, "t", ObjType::Text).value();
    ASSERT_TRUE(a.splice_text(text, 0, 0, "abcdef"));
    exchange(a, b);
    ASSERT_TRUE(a.splice_text(text, 2, 2, ""));   // removes "cd"
    // On b the text is still "abcdef". Z is placed after c, and it must keep that place although a
    // has deleted c, so the merged text is b, Z, e, f.
    ASSERT_TRUE(b.splice_text(text, 3, 0, "Z"));  // between c and d
    ASSERT_TRUE(b.splice_text(text, 0, 1, ""));   // and removes "a"
    exchange(b, a);
    EXPECT_EQ(a.text(text).value(), "bZef");
    EXPECT_EQ(a.length(text).value(), 4u);
    expect_converged(a, b);
}

TEST_F(TwoReplicas, ConcurrentObjectsAtOneKeyResolveToOneAndBothStayEditable)
{
    // Both objects are created with counter 1 under the same key, so b's wins there. They remain
    // two objects with their own ids, and text calls address them by id, not by key.
    ObjId from_a = a.put_object(ROOT, "field", ObjType::Text).value();
    ObjId from_b = b.put_object(ROOT, "field", ObjType::Text).value();
    ASSERT_TRUE(a.splice_text(from_a, 0, 0, "mine"));
    ASSERT_TRUE(b.splice_text(from_b, 0, 0, "yours"));
    exchange(a, b);
    EXPECT_EQ(dump(a), R"({field=text("yours")})");
    // The losing object is no longer at the key, yet late edits to it still
    // apply everywhere instead of being refused.
    ASSERT_TRUE(a.splice_text(from_a, 4, 0, "!"));
    exchange(a, b);
    EXPECT_EQ(b.text(from_a).value(), "mine!");
    expect_converged(a, b);
}

// Runs of typing that grew while unseen merge like any other insertions.
TEST_F(TwoReplicas, TypingOnBothSidesOfAnExchangeConverges)
{
    ObjId text = a.put_object(ROOT, "t", ObjType::Text).value();
    ASSERT_TRUE(a.splice_text(text, 0, 0, "ab"));
    exchange(a, b);
    for (char c : std::string("cde"))
        ASSERT_TRUE(a.splice_text(text, a.length(text).value(), 0, std::string(1, c)));
    for (char c : std::string("xyz"))
        ASSERT_TRUE(b.splice_text(text, b.length(text).value(), 0, std::string(1, c)));
    // Position 4 of "abxyz" is the z, which leaves "abxy" on this side. Both runs began at counter
    // 4 after the shared b, so the higher actor's "xy" lands before "cde".
    ASSERT_TRUE(b.splice_text(text, 4, 1, ""));
    exchange(a, b);
    EXPECT_EQ(b.text(text).value(), "abxycde");
    expect_converged(a, b);
    ASSERT_TRUE(a.splice_text(text, 7, 0, "!"));
    ASSERT_TRUE(a.splice_text(text, 8, 0, "!"));
    exchange(a, b);
    EXPECT_EQ(b.text(text).value(), "abxycde!!");
    expect_converged(a, b);
}

TEST_F(TwoReplicas, ChangesWaitForTheirDependencies)
{
    ObjId text = a.put_object(ROOT, "t", ObjType::Text).value();
    ASSERT_TRUE(a.splice_text(text, 0, 0, "ab"));
    ASSERT_TRUE(a.put(ROOT, "n", std::int64_t{5}));
    auto changes = a.get_changes({}).value();
    ASSERT_EQ(changes.size(), 3u);

    // The changes arrive last first. Applying one whose dependencies are absent still succeeds,
    // but it stays out of the contents and the heads until they come.
    ASSERT_TRUE(b.apply_changes(std::span(&changes[2], 1)));
    ASSERT_TRUE(b.apply_changes(std::span(&changes[1], 1)));
    EXPECT_EQ(dump(b), "{}");
    EXPECT_TRUE(b.get_heads().empty());
    // Only the first change is reported: the second, which the third needs, has already been
    // received and is merely waiting.
    EXPECT_EQ(b.get_missing_deps(), std::vector<ChangeHash>{changes[0].hash()});

    ASSERT_TRUE(b.apply_changes(std::span(&changes[0], 1)));
    EXPECT_TRUE(b.get_missing_deps().empty());
    expect_converged(a, b);

    // Applying known changes again is harmless.
    ASSERT_TRUE(b.apply_changes(changes));
    expect_converged(a, b);
}

TEST_F(TwoReplicas, ChangesSinceHeadsHoldOnlyWhatIsNew)
{
    ASSERT_TRUE(a.put(ROOT, "x", true));
    exchange(a, b);
    auto seen = b.get_heads();
    ASSERT_TRUE(a.put(ROOT, "y", true));
    ASSERT_TRUE(a.put(ROOT, "z", true));

    // Putting x was a's first change, so the two that b has not seen carry sequence numbers 2 and
    // 3, the later one depending on the earlier.
    auto since = a.get_changes(seen).value();
    ASSERT_EQ(since.size(), 2u);
    EXPECT_EQ(since[0].actor(), a.actor_id());
    EXPECT_EQ(since[0].seq(), 2u);
    EXPECT_EQ(since[1].deps(), std::vector<ChangeHash>{since[0].hash()});
    ASSERT_TRUE(b.apply_changes(since));
    expect_converged(a, b);
    EXPECT_TRUE(a.get_changes(a.get_heads()).value().empty());

    // A hash the document does not know must give an error, since no difference can be worked out
    // from it.
    ChangeHash unknown;
    unknown.bytes.fill(0x5a);
    auto refused = a.get_changes(std::span(&unknown, 1));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, ErrorCode::MissingDependency);
}

TEST_F(TwoReplicas, AnActorIdUsedByTwoDocumentsIsRefused)
{
    Document twin = replica(0x01);
    ASSERT_TRUE(a.put(ROOT, "k", true));
    // Both documents now have a first change by actor 0x01, with different contents. Accepting the
    // second would let one actor and sequence number stand for two changes, so it is refused and a
    // must stay exactly as it was.
    ASSERT_TRUE(twin.put(ROOT, "k", false));
    auto before = dump(a);
    auto heads = a.get_heads();
    Status status = a.apply_changes(twin.get_changes({}).value());
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().code, ErrorCode::InvalidChange);
    EXPECT_EQ(dump(a), before);
    EXPECT_EQ(a.get_heads(), heads);
}

// Three replicas make random edits and exchange changes at random moments,
// in random directions; once everything is exchanged they must be equal.
TEST(RandomReplicas, ConvergeAfterAnyExchangeOrder)
{
    // A fixed seed makes each run repeatable, and the failure messages name the seed to replay.
    for (unsigned seed = 1; seed <= 12; ++seed) {
        std::mt19937 rng(seed);
        std::vector<Document> docs;
        for (std::uint8_t actor = 1; actor <= 3; ++actor)
            docs.push_back(replica(actor));
        const std::vector<std::string> keys{"a", "b", "c"};
        const std::vector<std::string> pieces{"x", "yz", "\u00e9", "\U0001F600", "long run"};

        // One text every replica has from the start, so that concurrent
        // edits meet in it; other texts come and go at the keys.
        ObjId shared = docs[0].put_object(ROOT, "shared", ObjType::Text).value();
        ASSERT_TRUE(docs[0].splice_text(shared, 0, 0, "base"));
        for (std::size_t i = 1; i < docs.size(); ++i)
            ASSERT_TRUE(docs[i].apply_changes(docs[0].get_changes({}).value()));

        auto random_splice = [&](Document& doc, const ObjId& text) {
            std::size_t len = doc.length(text).value();
            // The extra one lets an insertion land at the very end and avoids a modulo by zero on
            // empty text. The deletion is cut to what follows pos: with length 4 and pos 3, at
            // most one character goes.
            std::size_t pos = rng() % (len + 1);
            std::size_t del = rng() % 3 == 0 ? std::min<std::size_t>(len - pos, rng() % 3) : 0;
            return doc.splice_text(text, pos, del, pieces[rng() % pieces.size()]);
        };

        for (int step = 0; step < 300; ++step) {
            Document& doc = docs[rng() % docs.size()];
            const std::string& key = keys[rng() % keys.size()];
            unsigned roll = rng() % 10;
            auto current = doc.get(ROOT, key).value();
            const auto* object = current ? std::get_if<ObjectRef>(&*current) : nullptr;
            // Rolls 0 to 3 edit the shared text. A roll of 4 edits the text at the key, or falls
            // through to creating one when the key holds something else. Rolls 8 and 9 deliver
            // changes.
            if (roll < 4) {
                ASSERT_TRUE(random_splice(doc, shared));
            } else if (roll < 5 && object && object->type == ObjType::Text) {
                ASSERT_TRUE(random_splice(doc, object->id));
            } else if (roll < 6) {
                ASSERT_TRUE(doc.put_object(ROOT, key, ObjType::Text));
            } else if (roll < 7) {
                ASSERT_TRUE(doc.put(ROOT, key, std::int64_t(rng() % 100)));
            } else if (roll < 8) {
                ASSERT_TRUE(doc.delete_key(ROOT, key));
            } else {
                Document& from = docs[rng() % docs.size()];
                // Sometimes only part of the news, in reverse order, to
                // exercise waiting for dependencies.
                auto news = from.get_changes_added(doc);
                std::reverse(news.begin(), news.end());
                // After the reversal the newest changes stand first, so keeping half drops the
                // oldest, which the kept ones may depend on. Of five changes the newest two are
                // delivered; of a single one, none.
                std::size_t keep = rng() % 2 ? news.size() : news.size() / 2;
                news.erase(news.begin() + static_cast<std::ptrdiff_t>(keep), news.end());
                ASSERT_TRUE(doc.apply_changes(news));
            }
        }
        // One pass is enough: after the first outer turn docs[0] has gathered from all three, and
        // the others then get from it whatever they lack.
        for (Document& into : docs)
            for (Document& from : docs)
                ASSERT_TRUE(into.apply_changes(from.get_changes_added(into)));
        for (std::size_t i = 1; i < docs.size(); ++i) {
            EXPECT_EQ(dump(docs[i]), dump(docs[0])) << "seed " << seed;
            EXPECT_EQ(docs[i].get_heads(), docs[0].get_heads()) << "seed " << seed;
            EXPECT_TRUE(docs[i].get_missing_deps().empty());
        }
    }
}

} // namespace
