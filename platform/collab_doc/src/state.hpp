#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "change_data.hpp"
#include "collab_doc/error.hpp"
#include "op_id.hpp"
#include "text_sequence.hpp"

namespace collab_doc::detail {

// What a key holds: the value of the winning write, none after a winning
// delete. The winner's id stays so that a later-arriving older write loses.
struct Slot {
    OpId winner;
    std::optional<Value> value;
};

struct MapObject {
    std::map<std::string, Slot, std::less<>> entries;
};

struct TextObject {
    TextSequence sequence;
};

using Object = std::variant<MapObject, TextObject>;

// The whole document behind `Document`. Objects replaced at their key stay
// here, so that concurrent changes addressed to them still apply everywhere.
struct State {
    explicit State(ActorId self);

    // Actor table: index 0 is this document's own actor.
    std::vector<ActorId> actors;
    std::unordered_map<ActorId, std::uint32_t> actor_index;
    std::vector<std::uint64_t> last_seq; // per actor index

    std::unordered_map<ObjId, Object> objects;
    std::uint64_t max_op = 0; // Lamport clock

    std::vector<Change> history; // in the order applied, so causal
    // history[0, sealed) have their hashes; the rest are this document's own
    // changes, made since anyone last needed a hash and not hashed yet (see
    // `seal`). by_hash and heads cover the sealed changes only.
    std::size_t sealed = 0;
    std::unordered_map<ChangeHash, std::size_t> by_hash;
    std::set<ChangeHash> heads;
    std::vector<Change> waiting; // dependencies not yet here
    std::unordered_set<ChangeHash> waiting_hashes;
    // Whether any caller may know the hash of the last change: set whenever
    // heads or changes are handed out, cleared by each local change.
    mutable bool tail_seen = true;

    std::uint32_t intern(const ActorId& actor);
    // The local id of an exchanged one; none when the actor is unknown here.
    std::optional<OpId> find(const OpRef& ref) const;
    OpRef to_ref(OpId id) const { return OpRef{id.counter, actors[id.actor]}; }
    ObjId to_obj(OpId id) const { return ObjId(id.counter, actors[id.actor]); }
    OpOrder order() const { return OpOrder(actors); }

    Result<const MapObject*> map_at(const ObjId& obj) const;
    Result<const TextObject*> text_at(const ObjId& obj) const;

    // Makes a change of this document's actor from the operations and applies
    // it, unsealed. An operation's id is known in advance: the next counters.
    Status commit_local(std::vector<Op> ops);
    // Hashes the unsealed changes in order and moves the heads, exactly as if
    // each had been hashed when made: the first depends on the heads it was
    // made on, each later one on the one before. Whatever reads hashes, heads
    // or by_hash calls this first. Seeding a form is a few hundred writes
    // that nobody asks the hashes of.
    void seal();
    bool has_unsealed() const { return sealed < history.size(); }
    std::uint64_t next_counter() const { return max_op + 1; }

    // Makes a checked text splice part of the last change instead of a change
    // of its own, when that change is this document's, the only head, unseen
    // (see `tail_seen`), a single operation on the same text, and the splice
    // continues it: characters typed right after the ones it inserts, the
    // deletion of its own last characters (which then leave no trace), or
    // more deletions after its deletions. Answers false, touching nothing,
    // for any other splice. Typing thus costs a character, not a change, per
    // keystroke.
    bool extend_tail(const ObjId& text_obj, std::size_t pos, std::size_t delete_count, const std::u32string& chars);

    // Applies a change whose dependencies are all present.
    Status integrate(const Change& change);
    bool ready(const Change& change) const;
    // Applies waiting changes whose dependencies have arrived, until none is
    // left that can be.
    Status drain_waiting();

private:
    ChangeData* open_tail();
    void rehash_tail(ChangeData& tail);
    void drop_tail(const ChangeData& tail);

    // Checks the change against the actor's sequence, its dependencies' counters
    // and the state, then applies its operations; touches nothing unless all
    // checks pass. Leaves history, by_hash and heads to the caller.
    Status apply(const ChangeData& data);
    Status check_op(const Op& op) const;
    void apply_op(const Op& op, OpId id);
    void assign(const ObjId& obj, const std::string& key, OpId id, std::optional<Value> value);
};

} // namespace collab_doc::detail
