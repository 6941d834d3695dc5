/*
 * Turns a description of a C++ type, built from constexpr factory functions, into code that writes
 * the type to a JSON Value and reads it back. The factories return small objects that keep names
 * beside member pointers, and the `write` and `read` of those objects walk the tuples with fold
 * expressions, so member types are settled at compile time. Each member goes through `Codec<M>`
 * for its own type, which is how descriptions nest. Records and struct variants share the same
 * field reader, so both follow the same rules for absent, repeated and unknown names. Alternatives
 * and enumerators are matched by position, so the order in a description must be the order of the
 * C++ type. Names are held as string_view, so their text must outlive the description.
 */
#pragma once

// The building blocks of type descriptions for the typed JSON layer; see
// codec.hpp for how to describe a type and for the entry points. Include
// codec.hpp rather than this header.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/json/value.hpp"
#include "base/result.hpp"

namespace vesk::json {

// An empty value that carries T only in its type. Because T is a template argument,
// argument-dependent lookup also searches the namespace of T for `describe_json`, and no T has to
// be constructed for the call.
template <typename T>
struct Tag {};

// Reading and writing of one C++ type (declared in codec_fwd.hpp).
template <typename T>
struct Codec;

// Only asks whether the call compiles. The `describe_json` overload must be declared before the
// first check for T, since the answer must not change later in the program.
template <typename T>
concept Described = requires { describe_json(Tag<T>{}); };

// For a type of a namespace that is not yours: specialise `Description<T>`
// with `static auto get()` returning the description, instead of
// `describe_json`.
template <typename T>
struct Description;

// The `!Described<T>` part makes the two concepts exclude each other: a type with both kinds of
// description uses `describe_json`, and code that branches on the concepts stays unambiguous.
template <typename T>
concept DescribedElsewhere = !Described<T> && requires { Description<T>::get(); };

namespace detail {

// "integer `1`", "string \"x\"", "map": what a refusal says was found.
std::string describe_unexpected(const Value& v);
// The message with " at line L column C" appended when the position is known.
std::unexpected<Error> error_at(Position p, std::string_view message);
// For a value of the wrong kind; `expected` names the shape that was wanted.
std::unexpected<Error> invalid_type(const Value& v, std::string_view expected);
// For a value of the right kind with unusable content, such as an object with two members where
// one is required.
std::unexpected<Error> invalid_value(const Value& v, std::string_view expected);
// "`A`", "`A` or `B`", "one of `A`, `B`, `C`".
std::string one_of(std::span<const std::string_view> names);
// `p` is the end of the offending name: the member's name_end when the name is an object key, the
// value's end when it is a string.
std::unexpected<Error> unknown_variant(Position p, std::string_view name, std::span<const std::string_view> names);
// `found` is the number of items in the array and `wanted` the number of described fields.
std::unexpected<Error> invalid_length(Position p, std::size_t found, std::string_view expecting, std::size_t wanted);

// Gives `Field::may_be_absent` its default: true for std::optional members, false for the rest.
template <typename T>
inline constexpr bool is_optional = false;
template <typename T>
inline constexpr bool is_optional<std::optional<T>> = true;

} // namespace detail

// Applies to names in objects only. Under Skip an unknown member is passed over even when it is
// repeated; a repeated known field is refused under both settings.
enum class UnknownMembers { Skip, Refuse };

// One described member. M is the declared type of the member, so it also selects the codec.
template <typename Owner, typename M>
struct Field {
    std::string_view name;
    M Owner::*member;
    // Consulted only when reading an object. The array form needs every item whatever this says.
    bool may_be_absent = detail::is_optional<M>;

    // Returns a changed copy so that it can be chained inside a constexpr description. Use it for
    // a member that is not optional but has a sensible default initialiser.
    constexpr Field or_default() const
    {
        Field f = *this;
        f.may_be_absent = true;
        return f;
    }
};

// Both template arguments are deduced from the member pointer, so a description only gives the
// name and the address of the member.
template <typename Owner, typename M>
constexpr Field<Owner, M> field(std::string_view name, M Owner::*member)
{
    return Field<Owner, M>{name, member};
}

namespace detail {

// Builds an object with one member per field. Nothing is left out, not even a field that may be
// absent: its codec decides what stands for an empty value.
template <typename Owner, typename... Fs>
Value write_fields(const Owner& owner, const std::tuple<Fs...>& fields)
{
    Object members;
    members.reserve(sizeof...(Fs));
    // A fold over the comma operator runs from left to right, so members come out in description
    // order.
    std::apply(
        [&](const auto&... f) {
            (members.push_back(Member{std::string(f.name),
                                      Codec<std::remove_cvref_t<decltype(owner.*f.member)>>::write(owner.*f.member),
                                      {}}),
             ...);
        },
        fields);
    return Value(std::move(members));
}

// Writes the values without names, so position is the only link to the field. Reordering, adding
// or removing fields in the description changes the format that the array branch of `read_fields`
// accepts.
template <typename Owner, typename... Fs>
Value write_field_array(const Owner& owner, const std::tuple<Fs...>& fields)
{
    Array items;
    items.reserve(sizeof...(Fs));
    std::apply(
        [&](const auto&... f) {
            (items.push_back(Codec<std::remove_cvref_t<decltype(owner.*f.member)>>::write(owner.*f.member)), ...);
        },
        fields);
    return Value(std::move(items));
}

// `owner.*f.member` is an lvalue expression, so its decltype is a reference; removing it gives the
// plain type for which Codec is specialised.
template <typename Owner, typename F>
Status read_one_field(const Value& v, Owner& owner, const F& f)
{
    using M = std::remove_cvref_t<decltype(owner.*f.member)>;
    return Codec<M>::read(v, owner.*f.member);
}

template <typename Owner, typename... Fs, std::size_t... I>
Status read_field_at(std::size_t index, const Value& v, Owner& owner, const std::tuple<Fs...>& fields,
                     std::index_sequence<I...>)
{
    Status status;
    ((I == index ? (status = read_one_field(v, owner, std::get<I>(fields)), 0) : 0), ...);
    return status;
}

// Needed because `owner` may come from the caller with values already in it. Owner must be default
// constructible, and a fresh one is made for each field reset.
template <typename Owner, typename... Fs, std::size_t... I>
void reset_field_at(std::size_t index, Owner& owner, const std::tuple<Fs...>& fields, std::index_sequence<I...>)
{
    // An absent member takes the value a default-constructed record holds, so
    // a default member initialiser (not a zero) is what a reader sees.
    ((I == index ? (owner.*std::get<I>(fields).member = std::move(Owner{}.*std::get<I>(fields).member), 0) : 0), ...);
}

// Reads the fields of `owner` from an object (any order, `skip_name` and,
// unless refused, unknown names passed over) or from an array of the values in
// field order. `expecting` names the shape for the messages ("struct X",
// "struct variant X::Y").
template <typename Owner, typename... Fs>
Status read_fields(const Value& v, Owner& owner, const std::tuple<Fs...>& fields, std::string_view expecting,
                   UnknownMembers unknown, std::string_view skip_name = {})
{
    // Also serves below as the index that means no field has this name.
    constexpr std::size_t n = sizeof...(Fs);
    using Indices = std::index_sequence_for<Fs...>;
    // Names, absence flags, `seen` and the tuple all use the same index, the position of the field
    // in the description.
    const std::array<std::string_view, n> names =
        std::apply([](const auto&... f) { return std::array<std::string_view, n>{f.name...}; }, fields);
    const std::array<bool, n> may_be_absent =
        std::apply([](const auto&... f) { return std::array<bool, n>{f.may_be_absent...}; }, fields);

    if (const Object* members = v.if_object()) {
        std::array<bool, n> seen{};
        for (const Member& m : *members) {
            std::size_t index = n;
            for (std::size_t i = 0; i < n; ++i)
                if (names[i] == m.name)
                    index = i;
            if (index == n) {
                // The data() test tells a skip name that was given from the default, which has a
                // null pointer. Without it, a member whose name is the empty string would equal
                // the default and escape refusal.
                if (unknown == UnknownMembers::Refuse && !(skip_name.data() && m.name == skip_name)) {
                    std::string message = "unknown field `" + m.name + "`, ";
                    message += n == 0 ? std::string("there are no fields") : "expected " + one_of(names);
                    return error_at(m.name_end, message);
                }
                continue;
            }
            // The parsed object keeps repeated names, so this is where a repeat is caught; without
            // it the last value would silently win.
            if (seen[index])
                return error_at(m.name_end, "duplicate field `" + m.name + "`");
            seen[index] = true;
            // Reads straight into `owner`, so after a failure the fields read earlier keep their
            // new values. Callers that need all or nothing read into a temporary.
            VESK_TRY_VOID(read_field_at(index, m.value, owner, fields, Indices{}));
        }
        // Runs after all members are seen, because they may come in any order. With several
        // missing, the first in description order is reported, at the end of the object.
        for (std::size_t i = 0; i < n; ++i) {
            if (seen[i])
                continue;
            if (!may_be_absent[i])
                return error_at(v.end(), "missing field `" + std::string(names[i]) + "`");
            reset_field_at(i, owner, fields, Indices{});
        }
        return {};
    }
    // Items that have a field are read before the length is checked, so a bad item is reported
    // ahead of a wrong count. With 3 fields and 2 items, both are read and then the length error
    // gives 2 found, 3 wanted; with 5 items, only the first 3 are read.
    if (const Array* items = v.if_array()) {
        for (std::size_t i = 0; i < n && i < items->size(); ++i)
            VESK_TRY_VOID(read_field_at(i, (*items)[i], owner, fields, Indices{}));
        if (items->size() != n)
            return invalid_length(v.end(), items->size(), expecting, n);
        return {};
    }
    return invalid_type(v, expecting);
}

} // namespace detail

// Description of a struct. `name` appears only in messages, never in the JSON.
template <typename T, typename... Fs>
struct Record {
    std::string_view name;
    std::tuple<Fs...> fields;
    UnknownMembers unknown = UnknownMembers::Skip;
    // Affects writing only: `read` accepts the object and the array form in either case.
    bool as_array = false;

    // Works on a copy, like the other modifiers, so the result must be used; the original
    // description is unchanged.
    constexpr Record refusing_unknown() const
    {
        Record r = *this;
        r.unknown = UnknownMembers::Refuse;
        return r;
    }
    constexpr Record written_as_array() const
    {
        Record r = *this;
        r.as_array = true;
        return r;
    }

    Value write(const T& value) const
    {
        return as_array ? detail::write_field_array(value, fields) : detail::write_fields(value, fields);
    }
    // The joined string is a temporary that lives until the call returns, long enough for the
    // string_view parameter.
    Status read(const Value& v, T& out) const
    {
        return detail::read_fields(v, out, fields, "struct " + std::string(name), unknown);
    }
};

// T must be written out, as in `record<T>("X", ...)`, because no parameter mentions it; the field
// types are deduced.
template <typename T, typename... Fs>
constexpr Record<T, Fs...> record(std::string_view name, Fs... fields)
{
    return Record<T, Fs...>{name, std::tuple<Fs...>{fields...}};
}

// Alternatives of an enum.
template <typename A>
struct UnitAlt {
    using Type = A;
    std::string_view name;
};
// An alternative whose fields are listed here, inside the description of the enum, so A needs no
// codec of its own.
template <typename A, typename... Fs>
struct StructAlt {
    using Type = A;
    std::string_view name;
    std::tuple<Fs...> fields;
};
// An alternative whose payload is read and written by `Codec<A>`, so A must have a codec.
template <typename A>
struct NewtypeAlt {
    using Type = A;
    std::string_view name;
};

// In this and the next two factories A is given explicitly and must be the type at the same
// position in the std::variant.
template <typename A>
constexpr UnitAlt<A> unit_variant(std::string_view name)
{
    return {name};
}
template <typename A, typename... Fs>
constexpr StructAlt<A, Fs...> struct_variant(std::string_view name, Fs... fields)
{
    return {name, std::tuple<Fs...>{fields...}};
}
template <typename A>
constexpr NewtypeAlt<A> newtype_variant(std::string_view name)
{
    return {name};
}

namespace detail {

// Lets the enum descriptions choose a branch with `if constexpr`, so that `alt.fields` is compiled
// only for alternatives that have it.
template <typename Alt>
inline constexpr int alt_kind = 0; // 0 unit, 1 struct, 2 newtype
template <typename A, typename... Fs>
inline constexpr int alt_kind<StructAlt<A, Fs...>> = 1;
template <typename A>
inline constexpr int alt_kind<NewtypeAlt<A>> = 2;

// Checks count, types and order. The enum descriptions use the variant's index directly as the
// index into the alternatives, so a swapped pair would otherwise be written under each other's
// names.
template <typename V, typename... Alts, std::size_t... I>
constexpr bool alternatives_match(std::index_sequence<I...>)
{
    return sizeof...(Alts) == std::variant_size_v<V> &&
           (std::is_same_v<typename Alts::Type, std::variant_alternative_t<I, V>> && ...);
}

template <typename... Alts>
std::array<std::string_view, sizeof...(Alts)> alt_names(const std::tuple<Alts...>& alts)
{
    return std::apply([](const auto&... a) { return std::array<std::string_view, sizeof...(Alts)>{a.name...}; },
                      alts);
}

// Returns the number of alternatives when no name matches; callers must test for that before using
// the index.
template <typename... Alts>
std::size_t find_alt(const std::tuple<Alts...>& alts, std::string_view name)
{
    const auto names = alt_names(alts);
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return i;
    return names.size();
}

// Calls f(std::integral_constant<std::size_t, I>) for the runtime index.
template <std::size_t N, typename F>
decltype(auto) with_index(std::size_t index, F&& f)
{
    // N must be at least 1, because the result type is taken from calling f with index 0. That
    // type must be default constructible, and f should return it for every index, which is why the
    // callers' lambdas spell out their return type.
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        using R = decltype(f(std::integral_constant<std::size_t, 0>{}));
        if constexpr (std::is_void_v<R>) {
            ((I == index ? (f(std::integral_constant<std::size_t, I>{}), 0) : 0), ...);
        } else {
            R result{};
            ((I == index ? (result = f(std::integral_constant<std::size_t, I>{}), 0) : 0), ...);
            return result;
        }
    }(std::make_index_sequence<N>{});
}

} // namespace detail

// Description of a T holding a std::variant, where the variant name wraps the payload. A unit
// alternative A is written as `"A"`, any other as `{"A": payload}`.
template <typename T, typename V, typename... Alts>
struct ExternalEnum {
    std::string_view name;
    V T::*member;
    std::tuple<Alts...> alts;
    UnknownMembers unknown = UnknownMembers::Skip;

    // Reaches only the fields of struct variants. The wrapper object must have exactly one member
    // under either setting.
    constexpr ExternalEnum refusing_unknown() const
    {
        ExternalEnum e = *this;
        e.unknown = UnknownMembers::Refuse;
        return e;
    }

    Value write(const T& value) const
    {
        const V& v = value.*member;
        // The variant's index selects both the alternative's description and the held value,
        // relying on the order checked in `external_enum`.
        return detail::with_index<sizeof...(Alts)>(v.index(), [&](auto I) -> Value {
            const auto& alt = std::get<decltype(I)::value>(alts);
            const auto& a = std::get<decltype(I)::value>(v);
            using Alt = std::remove_cvref_t<decltype(alt)>;
            if constexpr (detail::alt_kind<Alt> == 0) {
                (void)a;
                return Value(alt.name);
            } else {
                Object wrapper;
                if constexpr (detail::alt_kind<Alt> == 1)
                    wrapper.push_back(Member{std::string(alt.name), detail::write_fields(a, alt.fields), {}});
                else
                    wrapper.push_back(Member{std::string(alt.name), Codec<typename Alt::Type>::write(a), {}});
                return Value(std::move(wrapper));
            }
        });
    }

    Status read(const Value& v, T& out) const
    {
        const auto names = detail::alt_names(alts);
        if (const std::string* s = v.if_string()) {
            const std::size_t index = detail::find_alt(alts, *s);
            if (index == names.size())
                return detail::unknown_variant(v.end(), *s, names);
            // A bare string can only select a unit alternative. The other kinds are refused even
            // if all their fields could be absent, since there is no payload to read.
            return detail::with_index<sizeof...(Alts)>(index, [&](auto I) -> Status {
                using Alt = std::remove_cvref_t<decltype(std::get<decltype(I)::value>(alts))>;
                if constexpr (detail::alt_kind<Alt> == 0) {
                    (out.*member).template emplace<decltype(I)::value>();
                    return {};
                } else if constexpr (detail::alt_kind<Alt> == 1) {
                    return detail::error_at(v.end(), "invalid type: unit variant, expected struct variant");
                } else {
                    return detail::error_at(v.end(), "invalid type: unit variant, expected newtype variant");
                }
            });
        }
        if (const Object* members = v.if_object()) {
            // The single key is the variant name, so both `{}` and an object with two members are
            // refused.
            if (members->size() != 1)
                return detail::invalid_value(v, "map with a single key");
            const Member& m = members->front();
            const std::size_t index = detail::find_alt(alts, m.name);
            if (index == names.size())
                return detail::unknown_variant(m.name_end, m.name, names);
            return detail::with_index<sizeof...(Alts)>(index, [&](auto I) -> Status {
                const auto& alt = std::get<decltype(I)::value>(alts);
                using Alt = std::remove_cvref_t<decltype(alt)>;
                if constexpr (detail::alt_kind<Alt> == 0) {
                    // A unit alternative is also accepted in wrapped form, as `{"A": null}`; any
                    // other payload is refused.
                    if (!m.value.is_null())
                        return detail::invalid_type(m.value, "unit");
                    (out.*member).template emplace<decltype(I)::value>();
                    return {};
                } else if constexpr (detail::alt_kind<Alt> == 1) {
                    // The payload is read into a local and moved into the variant only on success,
                    // so a failed read leaves `out` as it was. The alternative's type must
                    // therefore be default constructible.
                    typename Alt::Type a{};
                    const std::string expecting =
                        "struct variant " + std::string(name) + "::" + std::string(alt.name);
                    VESK_TRY_VOID(detail::read_fields(m.value, a, alt.fields, expecting, unknown));
                    (out.*member).template emplace<decltype(I)::value>(std::move(a));
                    return {};
                } else {
                    typename Alt::Type a{};
                    VESK_TRY_VOID(Codec<typename Alt::Type>::read(m.value, a));
                    (out.*member).template emplace<decltype(I)::value>(std::move(a));
                    return {};
                }
            });
        }
        return detail::invalid_type(v, "enum " + std::string(name));
    }
};

// T and V are deduced from the member pointer, and the order of the alternatives is checked when
// the description is compiled.
template <typename T, typename V, typename... Alts>
constexpr ExternalEnum<T, V, Alts...> external_enum(std::string_view name, V T::*member, Alts... alts)
{
    static_assert(detail::alternatives_match<V, Alts...>(std::index_sequence_for<Alts...>{}),
                  "list the alternatives in the order of the std::variant");
    return {name, member, std::tuple<Alts...>{alts...}};
}

// Description of a T holding a std::variant, where the variant name sits in a member beside the
// fields: with tag "kind", alternative A with field x becomes `{"kind": "A", "x": ...}`.
template <typename T, typename V, typename... Alts>
struct InternalEnum {
    std::string_view name;
    // No field of an alternative may use this name: the written object would hold it twice, and
    // `read` refuses a repeated tag.
    std::string_view tag;
    V T::*member;
    std::tuple<Alts...> alts;
    UnknownMembers unknown = UnknownMembers::Skip;

    constexpr InternalEnum refusing_unknown() const
    {
        InternalEnum e = *this;
        e.unknown = UnknownMembers::Refuse;
        return e;
    }

    Value write(const T& value) const
    {
        const V& v = value.*member;
        return detail::with_index<sizeof...(Alts)>(v.index(), [&](auto I) -> Value {
            const auto& alt = std::get<decltype(I)::value>(alts);
            using Alt = std::remove_cvref_t<decltype(alt)>;
            Object members;
            // The tag is written first, but `read` finds it at any position.
            members.push_back(Member{std::string(tag), Value(alt.name), {}});
            if constexpr (detail::alt_kind<Alt> == 1) {
                // Reuses the record writer and moves its members in after the tag, which keeps the
                // fields flat instead of nested.
                Value fields = detail::write_fields(std::get<decltype(I)::value>(v), alt.fields);
                for (auto& f : *fields.if_object())
                    members.push_back(std::move(f));
            }
            return Value(std::move(members));
        });
    }

    Status read(const Value& v, T& out) const
    {
        const Object* members = v.if_object();
        if (members == nullptr)
            return detail::invalid_type(v, "internally tagged enum " + std::string(name));
        const Member* tag_member = nullptr;
        // The tag has to be known before any field can be read, and it may come last, so the whole
        // object is scanned first. The scan does not stop at the first match because `read_fields`
        // treats the tag as a name to skip and would not notice a repeat.
        for (const Member& m : *members) {
            if (m.name != tag)
                continue;
            if (tag_member != nullptr)
                return detail::error_at(m.name_end, "duplicate field `" + m.name + "`");
            tag_member = &m;
        }
        if (tag_member == nullptr)
            return detail::error_at(v.end(), "missing field `" + std::string(tag) + "`");
        const std::string* variant_name = tag_member->value.if_string();
        if (variant_name == nullptr)
            return detail::invalid_type(tag_member->value, "variant identifier");
        const auto names = detail::alt_names(alts);
        const std::size_t index = detail::find_alt(alts, *variant_name);
        if (index == names.size())
            return detail::unknown_variant(tag_member->value.end(), *variant_name, names);
        return detail::with_index<sizeof...(Alts)>(index, [&](auto I) -> Status {
            const auto& alt = std::get<decltype(I)::value>(alts);
            using Alt = std::remove_cvref_t<decltype(alt)>;
            static_assert(detail::alt_kind<Alt> != 2, "internally tagged enums hold unit and struct variants");
            if constexpr (detail::alt_kind<Alt> == 0) {
                // The tag is present exactly once by now, so a size above 1 means there is some
                // other member. The loop finds the first one to give its name and position.
                if (unknown == UnknownMembers::Refuse && members->size() > 1) {
                    for (const Member& m : *members)
                        if (m.name != tag)
                            return detail::error_at(m.name_end, "unknown field `" + m.name + "`, there are no fields");
                }
                (out.*member).template emplace<decltype(I)::value>();
                return {};
            } else {
                typename Alt::Type a{};
                const std::string expecting = "struct variant " + std::string(name) + "::" + std::string(alt.name);
                // Passes the whole object, tag included. Naming the tag as the skip name keeps it
                // from being refused when unknown members are.
                VESK_TRY_VOID(detail::read_fields(v, a, alt.fields, expecting, unknown, tag));
                (out.*member).template emplace<decltype(I)::value>(std::move(a));
                return {};
            }
        });
    }
};

template <typename T, typename V, typename... Alts>
constexpr InternalEnum<T, V, Alts...> internal_enum(std::string_view name, std::string_view tag, V T::*member,
                                                    Alts... alts)
{
    static_assert(detail::alternatives_match<V, Alts...>(std::index_sequence_for<Alts...>{}),
                  "list the alternatives in the order of the std::variant");
    return {name, tag, member, std::tuple<Alts...>{alts...}};
}

// Description of a plain enum written as a string. Enumerators are converted to and from positions
// in `names`, so they must run from 0 to N - 1 in the listed order; nothing checks this at compile
// time.
template <typename E, std::size_t N>
struct UnitEnum {
    std::string_view name;
    std::array<std::string_view, N> names;

    Value write(const E& value) const
    {
        // With N = 3, value 1 gives names[1], while 3 and above give null. A negative enumerator
        // becomes a very large unsigned number here, so the same test covers it.
        const auto index = static_cast<std::size_t>(value);
        if (index >= N)
            return Value(); // an enumerator outside the description cannot be named
        return Value(names[index]);
    }

    // Accepts the string and the wrapped form `{"A": null}`, as external enums do for unit
    // alternatives. Names must match exactly, and `out` is assigned only after a match.
    Status read(const Value& v, E& out) const
    {
        if (const Object* members = v.if_object()) {
            if (members->size() != 1)
                return detail::invalid_value(v, "map with a single key");
            const Member& m = members->front();
            for (std::size_t i = 0; i < N; ++i) {
                if (names[i] == m.name) {
                    if (!m.value.is_null())
                        return detail::invalid_type(m.value, "unit");
                    out = static_cast<E>(i);
                    return {};
                }
            }
            return detail::unknown_variant(m.name_end, m.name, names);
        }
        const std::string* s = v.if_string();
        if (s == nullptr)
            return detail::invalid_type(v, "enum " + std::string(name));
        for (std::size_t i = 0; i < N; ++i) {
            if (names[i] == *s) {
                out = static_cast<E>(i);
                return {};
            }
        }
        return detail::unknown_variant(v.end(), *s, names);
    }
};

// Taking the array by reference lets N be deduced from the list, so three names give N = 3; only E
// has to be written out. The views are copied but not their text, which string literals keep
// alive.
template <typename E, std::size_t N>
constexpr UnitEnum<E, N> unit_enum(std::string_view name, const std::string_view (&names)[N])
{
    UnitEnum<E, N> e{name, {}};
    for (std::size_t i = 0; i < N; ++i)
        e.names[i] = names[i];
    return e;
}

} // namespace vesk::json
