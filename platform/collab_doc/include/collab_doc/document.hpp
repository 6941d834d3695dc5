#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "collab_doc/change.hpp"
#include "collab_doc/error.hpp"
#include "collab_doc/ids.hpp"
#include "collab_doc/value.hpp"

// A small collaborative document: a root map, nested maps and text objects
// keyed by UTF-8 text, scalar values, and a history of changes that replicas
// exchange to converge.
//
// Convergence rules, the same on every replica whatever the order in which
// changes arrive:
// - A key holds the value of the write with the highest id, an id being the
//   write's Lamport counter and then its actor id (bytewise) on a tie. A
//   deletion is such a write too: of two concurrent writes to one key, a put
//   and a delete, the one with the higher id wins.
// - Every character of a text has an id. An insertion names the character it
//   follows; concurrent insertions after the same character are all kept,
//   the one with the higher id first. Deleted characters stay as invisible
//   markers, so a concurrent insertion next to them still finds its place.
//
// Text positions and lengths count Unicode scalar values (code points other
// than surrogates), not bytes and not UTF-16 units: "é" is one, "😀" is one.
//
// Every effective local write becomes one change at once and moves the heads.
// Until a caller has been handed heads or changes, a text splice that
// continues the last change (typing on after its characters, erasing them
// again) is made part of it instead: its hash changes, and characters erased
// that way leave no trace, so typing costs memory per character kept, not per
// keystroke.
// A write that changes nothing (an empty splice, deleting an absent key) makes
// no change. `put` always writes, even the value already held: a caller that
// must not create a change for an equal value compares first.
//
// An object stays addressable by its id after another write has replaced it
// at its key, so edits that replicas made to it concurrently still apply.
//
// Not for use from several threads at once. Nothing is saved or sent: the
// caller moves changes between documents. A moved-from document may only be
// assigned to or destroyed.
namespace collab_doc {

class Document {
public:
    // An empty document with a random actor id.
    Document();
    // An empty document with the given actor id; an empty id is refused.
    static Result<Document> with_actor(ActorId actor);

    Document(Document&&) noexcept;
    Document& operator=(Document&&) noexcept;
    Document(const Document&) = delete;            // a copy would share the actor id
    Document& operator=(const Document&) = delete;
    ~Document();

    const ActorId& actor_id() const;

    // Maps ---------------------------------------------------------------

    // The value at the key, or none when the key holds nothing.
    Result<std::optional<Value>> get(const ObjId& obj, std::string_view key) const;
    // The keys holding a value, in bytewise order.
    Result<std::vector<std::string>> keys(const ObjId& obj) const;
    // Stores a scalar at the key, replacing whatever it held (an object too).
    Status put(const ObjId& obj, std::string_view key, ScalarValue value);
    // Creates an empty object at the key, replacing whatever it held.
    Result<ObjId> put_object(const ObjId& obj, std::string_view key, ObjType type);
    Status delete_key(const ObjId& obj, std::string_view key);

    // Texts (positions in Unicode scalar values) --------------------------

    // Removes `delete_count` characters at `pos`, then inserts `insert` there.
    // A position or range beyond the end, or text that is not UTF-8, is an
    // error and leaves the document as it was.
    Status splice_text(const ObjId& text_obj, std::size_t pos, std::size_t delete_count, std::string_view insert);
    Result<std::string> text(const ObjId& text_obj) const;
    Result<std::size_t> length(const ObjId& text_obj) const;

    // History and exchange -----------------------------------------------

    // Hashes of the changes no other known change depends on, sorted.
    std::vector<ChangeHash> get_heads() const;
    // Every change not already contained in the history of `since_heads`, in
    // an order that `apply_changes` accepts. A head this document does not
    // know is a MissingDependency error.
    Result<std::vector<Change>> get_changes(std::span<const ChangeHash> since_heads) const;
    // Every change this document has that `other` has not applied.
    std::vector<Change> get_changes_added(const Document& other) const;
    // Applies changes of other replicas, in any order. Changes already known
    // are skipped. A change whose dependencies have not arrived yet is kept
    // back and applied as soon as they have (see `get_missing_deps`). A change
    // that contradicts the history (an actor's sequence number used twice, an
    // operation on an object that does not exist) is refused with an error;
    // changes applied before it stay applied.
    Status apply_changes(std::span<const Change> changes);
    // Dependencies that changes kept back are waiting for.
    std::vector<ChangeHash> get_missing_deps() const;

private:
    explicit Document(std::unique_ptr<detail::State> state);

    std::unique_ptr<detail::State> state_;
};

} // namespace collab_doc
