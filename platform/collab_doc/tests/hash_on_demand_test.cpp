#include "collab_doc/document.hpp"

#include <gtest/gtest.h>
#include <random>
#include <unordered_map>

#include "doc_dump.hpp"

using namespace collab_doc;

// Local writes are hashed only when someone needs a hash. Whatever the moment
// that happens, heads, hashes, dependencies and change order must be those
// that hashing at each write gives. The reference for that is a document with
// the same actor and the same calls, made to hash after every step through
// `get_missing_deps`, which hands out nothing and so leaves the typing
// extension of the last change alone.
namespace hash_on_demand_test {

Document replica(std::uint8_t actor) { return Document::with_actor(ActorId({actor})).value(); }

// Everything another replica sees of a change.
std::string describe(const Change& change)
{
    std::string out = change.actor().to_hex() + " seq " + std::to_string(change.seq()) + " op "
        + std::to_string(change.start_op()) + " deps [";
    for (const ChangeHash& dep : change.deps())
        out += dep.to_hex().substr(0, 12) + " ";
    return out + "] " + change.hash().to_hex();
}

std::vector<std::string> describe(const std::vector<Change>& changes)
{
    std::vector<std::string> out;
    for (const Change& change : changes)
        out.push_back(describe(change));
    return out;
}

std::vector<std::string> history(const Document& doc) { return describe(doc.get_changes({}).value()); }

void hash_now(const Document& doc) { (void)doc.get_missing_deps(); }

TEST(HashOnDemand, ChangesSinceHeadsTakenBeforeUnhashedWrites)
{
    Document lazy = replica(0x01);
    Document eager = replica(0x01);
    for (Document* doc : {&lazy, &eager})
        ASSERT_TRUE(doc->put(ROOT, "before", true));
    const auto heads = lazy.get_heads();
    ASSERT_EQ(eager.get_heads(), heads);

    ObjId text;
    for (Document* doc : {&lazy, &eager}) {
        ASSERT_TRUE(doc->put(ROOT, "a", std::int64_t{1}));
        hash_now(eager);
        text = doc->put_object(ROOT, "t", ObjType::Text).value();
        hash_now(eager);
        ASSERT_TRUE(doc->splice_text(text, 0, 0, "ab"));
        hash_now(eager);
        ASSERT_TRUE(doc->splice_text(text, 2, 0, "c")); // grows the change before
        hash_now(eager);
    }
    const auto since = lazy.get_changes(heads).value();
    ASSERT_EQ(since.size(), 3u);
    EXPECT_EQ(since[0].deps(), heads);
    EXPECT_EQ(since[1].deps(), std::vector<ChangeHash>{since[0].hash()});
    EXPECT_EQ(since[2].deps(), std::vector<ChangeHash>{since[1].hash()});
    EXPECT_EQ(describe(since), describe(eager.get_changes(heads).value()));
    EXPECT_EQ(lazy.get_heads(), std::vector<ChangeHash>{since[2].hash()});
    EXPECT_EQ(lazy.get_heads(), eager.get_heads());
}

// Writes refused before they become changes leave nothing behind, wherever
// they fall among unhashed writes: the history is that of a document that
// never tried them.
TEST(HashOnDemand, RefusedWritesLeaveNothingToHash)
{
    Document tried = replica(0x01);
    Document clean = replica(0x01);
    ObjId text = tried.put_object(ROOT, "t", ObjType::Text).value();
    ASSERT_EQ(clean.put_object(ROOT, "t", ObjType::Text).value(), text);
    Document stranger = replica(0x07);
    const ObjId missing = stranger.put_object(ROOT, "m", ObjType::Map).value();
    for (Document* doc : {&tried, &clean}) {
        ASSERT_TRUE(doc->put(ROOT, "a", true));
        ASSERT_TRUE(doc->splice_text(text, 0, 0, "xy"));
    }
    EXPECT_FALSE(tried.put(text, "k", true));                          // a text is no map
    EXPECT_FALSE(tried.put(ROOT, "k", std::string("\xC3")));            // not UTF-8
    EXPECT_FALSE(tried.put_object(missing, "k", ObjType::Map));         // no such object
    EXPECT_FALSE(tried.delete_key(text, "k"));
    EXPECT_FALSE(tried.splice_text(text, 3, 0, "z"));                   // beyond the end
    EXPECT_FALSE(tried.splice_text(ROOT, 0, 0, "z"));                   // a map is no text
    // Typing on still grows the last change in both.
    for (Document* doc : {&tried, &clean})
        ASSERT_TRUE(doc->splice_text(text, 2, 0, "z"));
    EXPECT_EQ(history(tried), history(clean));
    EXPECT_EQ(tried.get_heads(), clean.get_heads());
    EXPECT_EQ(history(tried).size(), 3u);
}

// Erasing all of a run typed since the last hashing takes the change back as
// if it had never been made: when the writes before it are unhashed, when
// something hashed them without handing them out, and when that happened to
// the run itself.
TEST(HashOnDemand, ATailErasedUnseenLeavesNoTrace)
{
    enum class Hashed { Never, BeforeTheRun, DuringTheRun };
    for (Hashed hashed : {Hashed::Never, Hashed::BeforeTheRun, Hashed::DuringTheRun}) {
        const int label = static_cast<int>(hashed);
        Document erased = replica(0x01);
        Document never = replica(0x01);
        Document peer = replica(0x02);
        ObjId text;
        for (Document* doc : {&erased, &never}) {
            text = doc->put_object(ROOT, "t", ObjType::Text).value();
            ASSERT_TRUE(doc->put(ROOT, "a", true));
        }
        // Asking what erased lacks of peer's reads erased's hashes, and hands
        // erased's changes to no one.
        auto hash_quietly = [&] { EXPECT_TRUE(peer.get_changes_added(erased).empty()); };
        if (hashed == Hashed::BeforeTheRun)
            hash_quietly();
        ASSERT_TRUE(erased.splice_text(text, 0, 0, "ab"));
        if (hashed == Hashed::DuringTheRun)
            hash_quietly();
        ASSERT_TRUE(erased.splice_text(text, 2, 0, "c"));
        ASSERT_TRUE(erased.splice_text(text, 1, 2, ""));
        ASSERT_TRUE(erased.splice_text(text, 0, 1, ""));
        EXPECT_EQ(history(erased), history(never)) << label;
        EXPECT_EQ(erased.get_heads(), never.get_heads()) << label;
        // The counters and sequence numbers went back too.
        for (Document* doc : {&erased, &never})
            ASSERT_TRUE(doc->put(ROOT, "b", true));
        EXPECT_EQ(history(erased), history(never)) << label;
    }
}

// Random writes, reads of heads and changes, and exchanges with a third
// replica, made alike on a document hashed on demand and on the reference.
TEST(HashOnDemand, RandomSequencesMatchHashingAtEachWrite)
{
    const std::vector<std::string> keys{"a", "b", "c", "d"};
    const std::vector<std::string> pieces{"x", "yz", "\u00e9", "\U0001F600"};
    for (unsigned seed = 1; seed <= 16; ++seed) {
        std::mt19937 rng(seed);
        Document lazy = replica(0x01);
        Document eager = replica(0x01);
        Document peer = replica(0x02);
        std::vector<ObjId> maps{ROOT};
        std::vector<ObjId> texts;
        std::unordered_map<ObjId, std::size_t> cursor; // where typing goes on
        std::vector<std::vector<ChangeHash>> seen_heads{{}};

        auto both = [&](const auto& write) {
            const Status first = write(lazy);
            const Status second = write(eager);
            EXPECT_EQ(bool(first), bool(second));
            hash_now(eager);
        };

        for (int step = 0; step < 400; ++step) {
            const std::string& key = keys[rng() % keys.size()];
            const unsigned roll = rng() % 16;
            if (roll < 3) {
                const ObjId map = maps[rng() % maps.size()];
                const std::int64_t value = rng() % 50;
                both([&](Document& doc) { return doc.put(map, key, value); });
            } else if (roll < 4) {
                const ObjType type = rng() % 2 ? ObjType::Text : ObjType::Map;
                ObjId made[2];
                int i = 0;
                both([&](Document& doc) {
                    auto created = doc.put_object(ROOT, key, type);
                    made[i++] = created.value();
                    return Status{};
                });
                ASSERT_EQ(made[0], made[1]);
                (type == ObjType::Text ? texts : maps).push_back(made[0]);
            } else if (roll < 5) {
                const ObjId map = maps[rng() % maps.size()];
                both([&](Document& doc) { return doc.delete_key(map, key); });
            } else if (roll < 10 && !texts.empty()) {
                const ObjId text = texts[rng() % texts.size()];
                const std::size_t len = lazy.length(text).value();
                std::size_t pos = std::min(cursor[text], len);
                std::size_t del = 0;
                std::string insert = pieces[rng() % pieces.size()];
                const unsigned how = rng() % 6;
                if (how == 0 && pos > 0) { // backspace
                    del = 1;
                    insert.clear();
                    --pos;
                } else if (how == 1) { // anywhere
                    pos = rng() % (len + 1);
                    del = std::min<std::size_t>(len - pos, rng() % 3);
                    if (rng() % 2)
                        insert.clear();
                }
                both([&](Document& doc) { return doc.splice_text(text, pos, del, insert); });
                cursor[text] = pos + lazy.length(text).value() + del - len;
            } else if (roll < 11) {
                const auto heads = lazy.get_heads();
                ASSERT_EQ(heads, eager.get_heads()) << "seed " << seed << " step " << step;
                seen_heads.push_back(heads);
            } else if (roll < 12) {
                const auto& since = seen_heads[rng() % seen_heads.size()];
                ASSERT_EQ(describe(lazy.get_changes(since).value()), describe(eager.get_changes(since).value()))
                    << "seed " << seed << " step " << step;
            } else if (roll < 13) {
                // The peer writes and its news reach both: either what the
                // document lacks, which reads the document's hashes without
                // showing it anything, or all the peer has, which reads
                // nothing of the document's before it applies them.
                const ObjId text = texts.empty() ? ROOT : texts[rng() % texts.size()];
                if (rng() % 2 && peer.length(text))
                    ASSERT_TRUE(peer.splice_text(text, 0, 0, "p"));
                else
                    ASSERT_TRUE(peer.put(ROOT, key, std::string("peer")));
                std::vector<Change> news = peer.get_changes({}).value();
                if (rng() % 2) {
                    news = peer.get_changes_added(lazy);
                    ASSERT_EQ(describe(news), describe(peer.get_changes_added(eager)));
                }
                both([&](Document& doc) { return doc.apply_changes(news); });
            } else if (roll < 14) {
                const auto news = lazy.get_changes_added(peer);
                ASSERT_EQ(describe(news), describe(eager.get_changes_added(peer)));
                ASSERT_TRUE(peer.apply_changes(news));
            } else if (roll < 15) {
                const ObjId target = texts.empty() ? ROOT : texts.back();
                both([&](Document& doc) { return doc.put(target, key, std::string("\xC3")); });
            } else {
                both([&](Document& doc) { return doc.apply_changes({}); });
            }
            ASSERT_EQ(dump(lazy), dump(eager)) << "seed " << seed << " step " << step;
        }
        EXPECT_EQ(history(lazy), history(eager)) << "seed " << seed;
        EXPECT_EQ(lazy.get_heads(), eager.get_heads()) << "seed " << seed;

        // What was hashed late merges like anything else.
        ASSERT_TRUE(peer.apply_changes(lazy.get_changes_added(peer)));
        ASSERT_TRUE(lazy.apply_changes(peer.get_changes_added(lazy)));
        EXPECT_EQ(dump(peer), dump(lazy)) << "seed " << seed;
        EXPECT_EQ(peer.get_heads(), lazy.get_heads()) << "seed " << seed;
        EXPECT_TRUE(peer.get_missing_deps().empty());
    }
}

} // namespace hash_on_demand_test
