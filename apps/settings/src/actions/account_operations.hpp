#pragma once

// Requests about online accounts ("settings.account-operation"). They take
// the application object's own route rather than the device-local one.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "actions/out_of_line_value.hpp"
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

    VESK_OUT_OF_LINE_VALUE(AccountOperation);
    template <typename V>
        requires std::is_constructible_v<Variant, V&&>
    AccountOperation(V&& v) : value(std::forward<V>(v))
    {
    }
};

} // namespace settings::actions

VESK_JSON_DECLARE_CODEC(settings::actions::AccountOperation);
