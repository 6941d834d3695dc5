#include <algorithm>
#include <set>
#include <unordered_set>

#include <fmt/format.h>

#include "collab_doc/document.hpp"
#include "state.hpp"

// The exchange half of Document: heads, change lists and applying changes
// of other replicas.
namespace collab_doc {

using detail::State;

std::vector<ChangeHash> Document::get_heads() const
{
    return {state_->heads.begin(), state_->heads.end()};
}

Result<std::vector<Change>> Document::get_changes(std::span<const ChangeHash> since_heads) const
{
    const State& s = *state_;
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
    std::vector<Change> changes;
    for (const Change& change : state_->history)
        if (!other.state_->by_hash.contains(change.hash()))
            changes.push_back(change);
    return changes;
}

Status Document::apply_changes(std::span<const Change> changes)
{
    State& s = *state_;
    auto is_waiting = [&](const ChangeHash& hash) {
        return std::any_of(s.waiting.begin(), s.waiting.end(), [&](const Change& c) { return c.hash() == hash; });
    };
    for (const Change& change : changes)
        if (!s.by_hash.contains(change.hash()) && !is_waiting(change.hash()))
            s.waiting.push_back(change);

    // Apply whatever has become ready until a pass makes no progress.
    bool progress = true;
    while (progress) {
        progress = false;
        for (std::size_t i = 0; i < s.waiting.size();) {
            const auto& deps = s.waiting[i].deps();
            bool ready = std::all_of(deps.begin(), deps.end(), [&](const ChangeHash& d) { return s.by_hash.contains(d); });
            if (!ready) {
                ++i;
                continue;
            }
            Change change = s.waiting[i];
            s.waiting.erase(s.waiting.begin() + static_cast<std::ptrdiff_t>(i));
            VESK_TRY_VOID(s.integrate(change));
            progress = true;
        }
    }
    return {};
}

std::vector<ChangeHash> Document::get_missing_deps() const
{
    const State& s = *state_;
    std::set<ChangeHash> waiting_hashes;
    for (const Change& change : s.waiting)
        waiting_hashes.insert(change.hash());
    std::set<ChangeHash> missing;
    for (const Change& change : s.waiting)
        for (const ChangeHash& dep : change.deps())
            if (!s.by_hash.contains(dep) && !waiting_hashes.contains(dep))
                missing.insert(dep);
    return {missing.begin(), missing.end()};
}

} // namespace collab_doc
