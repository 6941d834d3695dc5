#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace collab_doc {

namespace detail {
struct State;
} // namespace detail

// The identity of one editing party. Changes made through a document carry
// its actor id; two live documents must never share one.
class ActorId {
public:
    ActorId() = default;
    explicit ActorId(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

    // 16 random bytes from the system's cryptographic generator.
    static ActorId random();

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    bool empty() const { return bytes_.empty(); }
    std::string to_hex() const;

    friend auto operator<=>(const ActorId&, const ActorId&) = default;
    friend bool operator==(const ActorId&, const ActorId&) = default;

private:
    std::vector<std::uint8_t> bytes_;
};

// Names a map or text object. An object's id is the id of the operation that
// created it, so it means the same object in every replica that has that
// operation. `ROOT` is the document's root map.
class ObjId {
public:
    ObjId() = default; // the root map

    bool is_root() const { return counter_ == 0; }
    std::uint64_t counter() const { return counter_; }
    const ActorId& actor() const { return actor_; }
    std::string to_string() const; // "root" or "<counter>@<actor hex>"

    friend auto operator<=>(const ObjId&, const ObjId&) = default;
    friend bool operator==(const ObjId&, const ObjId&) = default;

private:
    friend struct detail::State;
    ObjId(std::uint64_t counter, ActorId actor) : counter_(counter), actor_(std::move(actor)) {}

    std::uint64_t counter_ = 0;
    ActorId actor_;
};

inline const ObjId ROOT{};

// SHA-256 of a change's content, its dependencies included, so equal heads
// mean equal histories.
struct ChangeHash {
    std::array<std::uint8_t, 32> bytes{};

    std::string to_hex() const;

    friend auto operator<=>(const ChangeHash&, const ChangeHash&) = default;
    friend bool operator==(const ChangeHash&, const ChangeHash&) = default;
};

} // namespace collab_doc

template <>
struct std::hash<collab_doc::ActorId> {
    std::size_t operator()(const collab_doc::ActorId& actor) const noexcept;
};

template <>
struct std::hash<collab_doc::ObjId> {
    std::size_t operator()(const collab_doc::ObjId& id) const noexcept;
};

template <>
struct std::hash<collab_doc::ChangeHash> {
    std::size_t operator()(const collab_doc::ChangeHash& hash) const noexcept;
};
