#pragma once

// Requests about online accounts ("settings.account-operation"). They take
// the application object's own route rather than the device-local one.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/json/codec_fwd.hpp"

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

    AccountOperation();
    template <typename V>
        requires std::is_constructible_v<Variant, V&&>
    AccountOperation(V&& v) : value(std::forward<V>(v))
    {
    }
    // Out of line: copying or comparing the variant instantiates it whole,
    // which is costly to compile in every file that passes an operation on.
    AccountOperation(const AccountOperation&);
    AccountOperation(AccountOperation&&) noexcept;
    AccountOperation& operator=(const AccountOperation&);
    AccountOperation& operator=(AccountOperation&&) noexcept;
    ~AccountOperation();
    bool operator==(const AccountOperation&) const;
};

} // namespace settings::actions

VESK_JSON_DECLARE_CODEC(settings::actions::AccountOperation);
