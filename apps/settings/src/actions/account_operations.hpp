#pragma once

// Requests about online accounts ("settings.account-operation"). They take
// the application object's own route rather than the device-local one.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/json/codec.hpp"

namespace settings::actions {

// Argument of "settings.account-operation". Variants in declaration order, which is also the order
// of their names in a refusal.
struct AccountOperation {
    // Starts adding an account of a kind ("mail", "caldav", "webdav", "nextcloud").
    struct Add {
        std::string kind;
        bool operator==(const Add&) const = default;
    };
    struct Open {
        std::string id;
        bool operator==(const Open&) const = default;
    };
    struct Edit {
        std::string id;
        bool operator==(const Edit&) const = default;
    };
    struct Reauthenticate {
        std::string id;
        bool operator==(const Reauthenticate&) const = default;
    };
    struct SubmitForm {
        bool operator==(const SubmitForm&) const = default;
    };
    struct CancelForm {
        bool operator==(const CancelForm&) const = default;
    };
    struct SubmitReauthentication {
        bool operator==(const SubmitReauthentication&) const = default;
    };
    struct CancelReauthentication {
        bool operator==(const CancelReauthentication&) const = default;
    };
    struct Test {
        std::string id;
        bool operator==(const Test&) const = default;
    };
    struct Remove {
        std::string id;
        bool operator==(const Remove&) const = default;
    };

    using Variant = std::variant<Add, Open, Edit, Reauthenticate, SubmitForm, CancelForm, SubmitReauthentication, CancelReauthentication, Test, Remove>;
    Variant value;

    AccountOperation() = default;
    template <typename V>
        requires std::is_constructible_v<Variant, V&&>
    AccountOperation(V&& v) : value(std::forward<V>(v))
    {
    }

    bool operator==(const AccountOperation&) const = default;
};

inline auto describe_json(vesk::json::Tag<AccountOperation>)
{
    using namespace vesk::json;
    using O = AccountOperation;
    return external_enum(
        "AccountOperation", &O::value,
        struct_variant<O::Add>("Add", field("kind", &O::Add::kind)),
        struct_variant<O::Open>("Open", field("id", &O::Open::id)),
        struct_variant<O::Edit>("Edit", field("id", &O::Edit::id)),
        struct_variant<O::Reauthenticate>("Reauthenticate", field("id", &O::Reauthenticate::id)),
        unit_variant<O::SubmitForm>("SubmitForm"),
        unit_variant<O::CancelForm>("CancelForm"),
        unit_variant<O::SubmitReauthentication>("SubmitReauthentication"),
        unit_variant<O::CancelReauthentication>("CancelReauthentication"),
        struct_variant<O::Test>("Test", field("id", &O::Test::id)),
        struct_variant<O::Remove>("Remove", field("id", &O::Remove::id)));
}

} // namespace settings::actions
