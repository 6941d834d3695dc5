#pragma once

// The application's account connection check (the "Test" account
// operation): the host's handle and the running check.

#include <optional>
#include <string>

#include "account_probe/check_thread.hpp"
#include "vesk_ui/resource_operation.hpp"

namespace settings::executor {

using account_probe::AccountProbe;
using account_probe::CheckReceiver;
using account_probe::CheckSender;
using account_probe::make_check_channel;

struct AccountCheck {
    vesk_ui::OperationHandle handle;
    // None while the account and its credential are read on the worker: the
    // one slot is taken from the start.
    std::optional<account_probe::PendingCheck> check;
    // Whose status the result is kept in.
    std::string account_id;
};

} // namespace settings::executor
