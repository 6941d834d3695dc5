#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "collab_doc/change.hpp"
#include "collab_doc/ids.hpp"
#include "collab_doc/value.hpp"

namespace collab_doc::detail {

// An operation id as replicas exchange it: counter and actor bytes. Counter 0
// stands for the start of a text.
struct OpRef {
    std::uint64_t counter = 0;
    ActorId actor;
};

struct PutOp {
    ObjId obj;
    std::string key;
    ScalarValue value;
};

// Creates an empty object, whose id is this operation's id, at the key.
struct MakeObjectOp {
    ObjId obj;
    std::string key;
    ObjType type;
};

struct DeleteKeyOp {
    ObjId obj;
    std::string key;
};

// Inserts characters after `after`; the i-th character takes the id
// (op counter + i, actor), so the operation uses chars.size() counters.
struct InsertOp {
    ObjId obj;
    OpRef after;
    std::u32string chars;
};

struct DeleteCharsOp {
    ObjId obj;
    std::vector<OpRef> chars;
};

using Op = std::variant<PutOp, MakeObjectOp, DeleteKeyOp, InsertOp, DeleteCharsOp>;

// How many Lamport counters the operation uses.
std::uint64_t counters_used(const Op& op);

struct ChangeData {
    ActorId actor;
    std::uint64_t seq = 0;
    std::uint64_t start_op = 0;
    std::vector<ChangeHash> deps; // sorted
    std::vector<Op> ops;
    ChangeHash hash;              // of everything above

    // The counter of the last operation.
    std::uint64_t max_op() const;
};

// SHA-256 over a fixed encoding of every field but the hash.
ChangeHash hash_change(const ChangeData& change);

struct ChangeAccess {
    // Made non-const, so that `open_data` may still change it in place.
    static Change make(ChangeData data) { return Change(std::make_shared<ChangeData>(std::move(data))); }
    static const ChangeData& data(const Change& change) { return *change.data_; }
    // The content of a change that no copy shares yet, for the document that
    // made it to extend or to hash; none once any copy of the change exists.
    static ChangeData* open_data(Change& change)
    {
        if (change.data_.use_count() != 1)
            return nullptr;
        return const_cast<ChangeData*>(change.data_.get());
    }
};

} // namespace collab_doc::detail
