#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "collab_doc/ids.hpp"

namespace collab_doc {

namespace detail {
struct ChangeData;
struct ChangeAccess;
} // namespace detail

// One write of one actor, as another replica receives it: the actor, its
// sequence number (1, 2, ... per actor), the Lamport counter of its first
// operation, the heads it was made on (its dependencies) and its operations.
// A change is immutable and only documents make one, so copies are cheap and
// share the content.
class Change {
public:
    const ActorId& actor() const;
    std::uint64_t seq() const;
    std::uint64_t start_op() const;
    const std::vector<ChangeHash>& deps() const;
    const ChangeHash& hash() const;

private:
    friend struct detail::ChangeAccess;
    explicit Change(std::shared_ptr<const detail::ChangeData> data) : data_(std::move(data)) {}

    std::shared_ptr<const detail::ChangeData> data_;
};

} // namespace collab_doc
