/*
 * Serves a change's fields from its shared content and computes two values derived from that
 * content: its last operation counter and its SHA-256 hash. For the hash, an encoder turns the
 * actor, sequence number, start counter, dependencies and operations into one byte string, which
 * GLib then digests. Replicas agree on a hash only if they produce the same bytes, so field order,
 * tags and widths here are effectively a format.
 */
#include <bit>
#include <glib.h>

#include "base/panic.hpp"
#include "change_data.hpp"

namespace collab_doc {

const ActorId& Change::actor() const { return data_->actor; }
std::uint64_t Change::seq() const { return data_->seq; }
std::uint64_t Change::start_op() const { return data_->start_op; }
const std::vector<ChangeHash>& Change::deps() const { return data_->deps; }
const ChangeHash& Change::hash() const { return data_->hash; }

namespace detail {

namespace {

// Length-prefixed fields, so that no two different changes share an encoding.
class Encoder {
public:
    void u64(std::uint64_t value)
    {
        // Most significant byte first, whatever the host's byte order: 258 becomes six zero bytes,
        // then 1, 2.
        for (int shift = 56; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    }
    // Writes no length, so the caller must have written one or pass data of fixed size.
    void raw(const std::uint8_t* data, std::size_t size) { bytes.insert(bytes.end(), data, data + size); }
    void blob(const std::vector<std::uint8_t>& data)
    {
        u64(data.size());
        raw(data.data(), data.size());
    }
    void text(const std::string& value)
    {
        u64(value.size());
        raw(reinterpret_cast<const std::uint8_t*>(value.data()), value.size());
    }
    void obj(const ObjId& id)
    {
        u64(id.counter());
        blob(id.actor().bytes());
    }
    void ref(const OpRef& ref)
    {
        u64(ref.counter);
        blob(ref.actor.bytes());
    }
    void scalar(const ScalarValue& value)
    {
        // The alternative's index is the type tag: it keeps true apart from the integer 1, whose
        // payload is the same. Reordering ScalarValue would change hashes.
        u64(value.index());
        std::visit(
            [this](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, bool>)
                    u64(v ? 1 : 0);
                else if constexpr (std::is_same_v<T, std::int64_t>)
                    u64(static_cast<std::uint64_t>(v));
                else if constexpr (std::is_same_v<T, double>)
                    u64(std::bit_cast<std::uint64_t>(v));
                else
                    text(v);
            },
            value);
    }
    void op(const Op& op)
    {
        // Tags the kind of operation by its position in Op, so reordering those alternatives
        // changes hashes too.
        u64(op.index());
        std::visit(
            [this](const auto& o) {
                using T = std::decay_t<decltype(o)>;
                obj(o.obj);
                if constexpr (std::is_same_v<T, PutOp>) {
                    text(o.key);
                    scalar(o.value);
                } else if constexpr (std::is_same_v<T, MakeObjectOp>) {
                    text(o.key);
                    u64(static_cast<std::uint64_t>(o.type));
                } else if constexpr (std::is_same_v<T, DeleteKeyOp>) {
                    text(o.key);
                } else if constexpr (std::is_same_v<T, InsertOp>) {
                    ref(o.after);
                    u64(o.chars.size());
                    for (char32_t c : o.chars)
                        u64(c);
                } else {
                    u64(o.chars.size());
                    for (const OpRef& r : o.chars)
                        ref(r);
                }
            },
            op);
    }

    std::vector<std::uint8_t> bytes;
};

} // namespace

// An insertion takes one counter per character, so each gets its own id; any other operation takes
// one, however many characters it names.
std::uint64_t counters_used(const Op& op)
{
    if (const auto* insert = std::get_if<InsertOp>(&op))
        return insert->chars.size();
    return 1;
}

// With start_op 5, a put and a three-character insertion use 1 + 3 counters, giving 8. Without
// operations the result is start_op - 1.
std::uint64_t ChangeData::max_op() const
{
    std::uint64_t used = 0;
    for (const Op& op : ops)
        used += counters_used(op);
    return start_op + used - 1;
}

// Leaves out the hash field itself. Dependencies are encoded in the order held, so the same set in
// another order hashes differently.
ChangeHash hash_change(const ChangeData& change)
{
    Encoder encoder;
    encoder.blob(change.actor.bytes());
    encoder.u64(change.seq);
    encoder.u64(change.start_op);
    encoder.u64(change.deps.size());
    for (const ChangeHash& dep : change.deps)
        encoder.raw(dep.bytes.data(), dep.bytes.size());
    encoder.u64(change.ops.size());
    for (const Op& op : change.ops)
        encoder.op(op);

    // GLib's SHA-256, which the toolkit's libraries load anyway: every pane
    // fills a document as it is built, and OpenSSL's digest would start the
    // whole of OpenSSL (configuration, providers: megabytes and
    // milliseconds) on every start for it.
    ChangeHash hash;
    GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
    if (sum == nullptr)
        vesk::panic("SHA-256 of a document change failed");
    g_checksum_update(sum, encoder.bytes.data(), static_cast<gssize>(encoder.bytes.size()));
    // Passes the buffer's capacity in and receives the digest's length back, which the check below
    // compares.
    gsize size = hash.bytes.size();
    g_checksum_get_digest(sum, hash.bytes.data(), &size);
    g_checksum_free(sum);
    if (size != hash.bytes.size())
        vesk::panic("SHA-256 of a document change failed");
    return hash;
}

} // namespace detail
} // namespace collab_doc
