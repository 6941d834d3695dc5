#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "collab_doc/ids.hpp"

namespace collab_doc::detail {

// An operation id inside one document: the Lamport counter and the index of
// the actor in that document's actor table. Counter 0 never names an
// operation; in a text it stands for the start of the text.
struct OpId {
    std::uint64_t counter = 0;
    std::uint32_t actor = 0;

    friend bool operator==(OpId, OpId) = default;
};

inline constexpr OpId text_start{};

struct OpIdHash {
    std::size_t operator()(OpId id) const noexcept
    {
        return std::hash<std::uint64_t>{}(id.counter * 0x9E3779B97F4A7C15ULL ^ id.actor);
    }
};

// Orders ids the same way in every replica: by counter, then by the actor's
// bytes (table indexes differ between replicas).
class OpOrder {
public:
    explicit OpOrder(const std::vector<ActorId>& actors) : actors_(&actors) {}

    bool newer(OpId a, OpId b) const
    {
        if (a.counter != b.counter)
            return a.counter > b.counter;
        return (*actors_)[a.actor] > (*actors_)[b.actor];
    }

private:
    const std::vector<ActorId>* actors_;
};

} // namespace collab_doc::detail
