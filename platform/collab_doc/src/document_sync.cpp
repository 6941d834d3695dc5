#include <set>

#include <fmt/format.h>

#include "collab_doc/document.hpp"
#include "state.hpp"

// The exchange half of Document: heads, change lists and applying changes
// of other replicas.
namespace collab_doc {

using detail::State;

// Const accessors seal through the state pointer: sealing yields exactly the
// hashes and heads that hashing at each write would have.
std::vector<ChangeHash> Document::get_heads() const
{
    state_->seal();
    state_->tail_seen = true;
    return {state_->heads.begin(), state_->heads.end()};
}

Result<std::vector<Change>> Document::get_changes(std::span<const ChangeHash> since_heads) const
{
    state_->seal();
    const State& s = *state_;
    s.tail_seen = true;
    std::unordered_set<ChangeHash> known;
    std::vector<ChangeHash> todo;
    for (const ChangeHash& head : since_heads) {
        if (!s.by_hash.contains(head))
            return fail(ErrorCode::MissingDependency, fmt::format("no change {} in the document", head.to_hex()));
        todo.push_back(head);
    }
    while (!todo.empty()) {
        ChangeHash hash = todo.back();
        todo.pop_back();
        if (!known.insert(hash).second)
            continue;
        for (const ChangeHash& dep : s.history[s.by_hash.at(hash)].deps())
            todo.push_back(dep);
    }
    std::vector<Change> changes;
    for (const Change& change : s.history)
        if (!known.contains(change.hash()))
            changes.push_back(change);
    return changes;
}

std::vector<Change> Document::get_changes_added(const Document& other) const
{
    state_->seal();
    other.state_->seal(); // its by_hash is read too
    state_->tail_seen = true;
    std::vector<Change> changes;
    for (const Change& change : state_->history)
        if (!other.state_->by_hash.contains(change.hash()))
            changes.push_back(change);
    return changes;
}

Status Document::apply_changes(std::span<const Change> changes)
{
    State& s = *state_;
    s.seal();
    // Changes usually come in causal order and apply at once; only the others
    // wait, and every applied change may release some of them.
    for (const Change& change : changes) {
        if (s.by_hash.contains(change.hash()) || s.waiting_hashes.contains(change.hash()))
            continue;
        if (!s.ready(change)) {
            s.waiting.push_back(change);
            s.waiting_hashes.insert(change.hash());
            continue;
        }
        VESK_TRY_VOID(s.integrate(change));
        VESK_TRY_VOID(s.drain_waiting());
    }
    return {};
}

std::vector<ChangeHash> Document::get_missing_deps() const
{
    state_->seal(); // a waiting change may depend on an unsealed one
    const State& s = *state_;
    std::set<ChangeHash> missing;
    for (const Change& change : s.waiting)
        for (const ChangeHash& dep : change.deps())
            if (!s.by_hash.contains(dep) && !s.waiting_hashes.contains(dep))
                missing.insert(dep);
    return {missing.begin(), missing.end()};
}

} // namespace collab_doc
