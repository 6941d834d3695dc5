#pragma once

// The records that travel through the application's shared cells: where an
// operation stands, the validated device-local command waiting for its pane,
// and the External Accounts pane's form request.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "accounts/account_kind.hpp"
#include "actions/agent_operations.hpp"
#include "actions/audio_operation.hpp"
#include "actions/connectivity_operations.hpp"
#include "actions/device_local_command.hpp"
#include "actions/device_mesh_operation.hpp"
#include "actions/display_operation.hpp"
#include "actions/system_operations.hpp"
#include "vesk_ui/local_state.hpp"

namespace settings {

// Where the one awaited operation stands. The key is the operation key (the
// action identifier, a colon and the operation as compact JSON).
struct OperationStatus {
    struct Idle {
        friend bool operator==(const Idle&, const Idle&) = default;
    };
    struct Pending {
        std::string key;
        // The caller gave up waiting: a pane whose work can still be stopped
        // before the change stops it and reports the operation cancelled;
        // work past that point ends as it ends and is reported so.
        bool stop_requested = false;
        friend bool operator==(const Pending&, const Pending&) = default;
    };
    struct Succeeded {
        std::string key;
        std::string message;
        friend bool operator==(const Succeeded&, const Succeeded&) = default;
    };
    struct Failed {
        std::string key;
        std::string message;
        // The operation ended before its pane received it (its check against
        // the device failed or did not answer): only the pane can say so on
        // the page, as it never saw the command.
        bool before_pane = false;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    // Stopped on request before it changed anything.
    struct Cancelled {
        std::string key;
        std::string message;
        friend bool operator==(const Cancelled&, const Cancelled&) = default;
    };

    std::variant<Idle, Pending, Succeeded, Failed, Cancelled> value{Idle{}};

    static OperationStatus idle() { return {}; }
    static OperationStatus pending(std::string key) { return {Pending{std::move(key)}}; }
    static OperationStatus succeeded(std::string key, std::string message)
    {
        return {Succeeded{std::move(key), std::move(message)}};
    }
    static OperationStatus failed(std::string key, std::string message)
    {
        return {Failed{std::move(key), std::move(message)}};
    }
    static OperationStatus failed_before_pane(std::string key, std::string message)
    {
        return {Failed{std::move(key), std::move(message), true}};
    }
    static OperationStatus cancelled(std::string key, std::string message)
    {
        return {Cancelled{std::move(key), std::move(message)}};
    }

    bool is_pending_with(std::string_view key) const
    {
        const auto* pending = std::get_if<Pending>(&value);
        return pending != nullptr && pending->key == key;
    }

    // Pending with this key, and its caller asked for it to stop.
    bool is_stop_requested_for(std::string_view key) const
    {
        const auto* pending = std::get_if<Pending>(&value);
        return pending != nullptr && pending->key == key && pending->stop_requested;
    }

    friend bool operator==(const OperationStatus&, const OperationStatus&) = default;
};

using StatusCell = vesk_ui::LocalState<OperationStatus>;

// Publishes an outcome only while the cell still awaits this very operation:
// a different key or any other status means nobody waits for it any more.
// Answers whether the outcome was published.
inline bool publish_outcome(const StatusCell& cell, std::string_view key, bool succeeded, std::string message)
{
    if (!cell.get().is_pending_with(key))
        return false;
    std::string owned_key(key);
    auto outcome = succeeded ? OperationStatus::succeeded(std::move(owned_key), std::move(message))
                             : OperationStatus::failed(std::move(owned_key), std::move(message));
    return cell.publish(std::move(outcome)).published;
}

// Publishes that the operation was stopped before it changed anything, only
// while the cell still awaits it.
inline bool publish_cancelled(const StatusCell& cell, std::string_view key, std::string message)
{
    if (!cell.get().is_pending_with(key))
        return false;
    return cell.publish(OperationStatus::cancelled(std::string(key), std::move(message))).published;
}

using CommandCell = vesk_ui::LocalState<DeviceLocalCommand>;

// Kinds of account the External Accounts pane can add: the account
// library's own kinds.
using AccountKind = accounts::AccountKind;

// A form request for the External Accounts pane, in tag order; 255 is none.
// Testing and removing an account are not commands: the application object
// performs them itself.
struct AccountsPaneCommand {
    struct Add {
        AccountKind kind = AccountKind::Mail;
        friend bool operator==(const Add&, const Add&) = default;
    };
    struct Edit {
        std::string id;
        friend bool operator==(const Edit&, const Edit&) = default;
    };
    struct Reauthenticate {
        std::string id;
        friend bool operator==(const Reauthenticate&, const Reauthenticate&) = default;
    };
    struct SubmitForm {
        friend bool operator==(const SubmitForm&, const SubmitForm&) = default;
    };
    struct CancelForm {
        friend bool operator==(const CancelForm&, const CancelForm&) = default;
    };
    struct SubmitReauthentication {
        friend bool operator==(const SubmitReauthentication&, const SubmitReauthentication&) = default;
    };
    struct CancelReauthentication {
        friend bool operator==(const CancelReauthentication&, const CancelReauthentication&) = default;
    };

    std::variant<std::monostate, Add, Edit, Reauthenticate, SubmitForm, CancelForm, SubmitReauthentication,
                 CancelReauthentication>
        command;

    static AccountsPaneCommand none() { return {}; }

    // 0..6 in the order above; 255 for none.
    std::uint8_t tag() const
    {
        return command.index() == 0 ? std::uint8_t{255} : static_cast<std::uint8_t>(command.index() - 1);
    }

    friend bool operator==(const AccountsPaneCommand&, const AccountsPaneCommand&) = default;
};

using AccountsCommandCell = vesk_ui::LocalState<AccountsPaneCommand>;
using DeviceMeshCommandCell = vesk_ui::LocalState<std::optional<actions::DeviceMeshOperation>>;
using SelectionCell = vesk_ui::LocalState<std::uint8_t>;
using SearchCell = vesk_ui::LocalState<std::string>;

} // namespace settings
