/*
 * Makes random actor ids, renders ids and hashes as text, and supplies the std::hash
 * specializations that let them key unordered containers. Hexadecimal text and byte hashing each
 * have one local helper, and an object id builds on its actor's results, adding the counter.
 */
#include "collab_doc/ids.hpp"

#include <cerrno>
#include <string_view>
#include <sys/random.h>

#include "base/panic.hpp"

namespace collab_doc {

namespace {

std::string hex(const std::uint8_t* data, std::size_t size)
{
    static constexpr std::string_view digits = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        // The high half goes first, so the byte 0x3A becomes "3a".
        out.push_back(digits[data[i] >> 4]);
        out.push_back(digits[data[i] & 0x0F]);
    }
    return out;
}

std::size_t hash_bytes(const std::uint8_t* data, std::size_t size)
{
    // FNV-1a: the bytes are random or already a digest.
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (std::size_t i = 0; i < size; ++i) {
        h ^= data[i];
        h *= 0x100000001b3ULL;
    }
    return static_cast<std::size_t>(h);
}

} // namespace

ActorId ActorId::random()
{
    // The kernel's generator: a document is made with every pane, and
    // starting OpenSSL's own for sixteen bytes would cost every start
    // megabytes of memory and milliseconds.
    std::vector<std::uint8_t> bytes(16);
    std::size_t filled = 0;
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop goes
    // on from the bytes already filled.
    while (filled < bytes.size()) {
        ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            vesk::panic("no random bytes for a document actor id");
        filled += static_cast<std::size_t>(got);
    }
    return ActorId(std::move(bytes));
}

std::string ActorId::to_hex() const { return hex(bytes_.data(), bytes_.size()); }

std::string ObjId::to_string() const
{
    if (is_root())
        return "root";
    return std::to_string(counter_) + "@" + actor_.to_hex();
}

std::string ChangeHash::to_hex() const { return hex(bytes.data(), bytes.size()); }

} // namespace collab_doc

std::size_t std::hash<collab_doc::ActorId>::operator()(const collab_doc::ActorId& actor) const noexcept
{
    return collab_doc::hash_bytes(actor.bytes().data(), actor.bytes().size());
}

std::size_t std::hash<collab_doc::ObjId>::operator()(const collab_doc::ObjId& id) const noexcept
{
    // The multiplication spreads small, consecutive counters over the whole word, so objects of
    // one actor do not differ in the lowest bits alone.
    return std::hash<collab_doc::ActorId>{}(id.actor()) ^ (id.counter() * 0x9E3779B97F4A7C15ULL);
}

std::size_t std::hash<collab_doc::ChangeHash>::operator()(const collab_doc::ChangeHash& hash) const noexcept
{
    // Eight bytes of a digest are already evenly spread, so the rest need not be read.
    return collab_doc::hash_bytes(hash.bytes.data(), 8);
}
