#include "executor/operation_executor.hpp"

#include <utility>

#include "actions/operation_encoding.hpp"
#include "actions/operation_kind.hpp"
#include "base/log.hpp"
#include "os_actions/services.hpp"
#include "prefs/prefs.hpp"

namespace settings::executor {

using vesk_ui::OperationHandle;
using vesk_ui::PollOutcome;
using vesk_ui::StartOutcome;

namespace {

constexpr std::string_view pane_closed = "the Settings pane was closed before the operation finished";
constexpr std::string_view operation_cancelled = "Settings operation cancelled";

StartOutcome refused(const vesk::Error& error)
{
    return StartOutcome::failed(error.text);
}

} // namespace

ExecutorServices default_executor_services(LiveSources sources)
{
    ExecutorServices services;
    services.immediate.settings_file = prefs::settings_path();
    if (sources.services)
        services.immediate.time = sources.services->time;
    services.live = std::make_shared<ServicesLiveState>(std::move(sources));
    services.account_probe = std::make_shared<UnavailableProbe>();
    return services;
}

OperationExecutor::OperationExecutor(ExecutorHost& host, ExecutorCells cells, ExecutorServices services)
    : host_(host), cells_(std::move(cells)), services_(std::move(services))
{
    if (!services_.live)
        services_.live = std::make_shared<ServicesLiveState>(LiveSources{});
    if (!services_.account_probe)
        services_.account_probe = std::make_shared<UnavailableProbe>();
}

// Dropping the receiving end makes a running check's send fail, which the
// check thread ignores.
OperationExecutor::~OperationExecutor() = default;

StartOutcome OperationExecutor::start(std::uint8_t kind, std::string_view action_id, std::string_view payload,
                                      OperationHandle handle)
{
    if (kind == actions::operation_kind::effect && is_device_local_operation(action_id)) {
        auto outcome = run_device_local_operation(kind, action_id, payload);
        if (std::holds_alternative<StartOutcome::Started>(outcome.value)) {
            operation_running_ = true;
            operation_handle_ = handle;
            pane_lost_ = false;
        }
        return outcome;
    }
    if (action_id == actions::account_operation_id)
        return start_account_operation(kind, payload, handle);
    return StartOutcome::not_handled();
}

StartOutcome OperationExecutor::accept_device_local_operation(std::string_view action_id, std::string_view payload,
                                                              const AppliedResult& result)
{
    auto key = actions::device_local_operation_key(action_id, payload);
    if (!key)
        return refused(key.error());
    if (!cells_.status.publish(OperationStatus::pending(*key)).published)
        return StartOutcome::failed(std::string(not_handed_over));
    auto outcome = result ? OperationStatus::succeeded(*key, *result) : OperationStatus::failed(*key, result.error());
    if (!cells_.status.publish(std::move(outcome)).published) {
        // Nobody would ever publish this outcome: do not leave it pending.
        (void)cells_.status.publish(OperationStatus::idle());
        return StartOutcome::failed(std::string(not_handed_over));
    }
    pending_operation_key_ = std::move(*key);
    host_.mark_structure_dirty();
    host_.rebuild();
    return StartOutcome::started();
}

PollOutcome OperationExecutor::poll(OperationHandle handle, bool cancel)
{
    if (operation_running_ && operation_handle_ == handle)
        return poll_device_local(handle, cancel);
    if (account_check_ && account_check_->handle == handle)
        return poll_account_check(cancel);
    return PollOutcome::none();
}

PollOutcome OperationExecutor::poll_device_local(OperationHandle handle, bool cancel)
{
    const auto status = cells_.status.get();
    const auto& key = pending_operation_key_;
    if (const auto* done = std::get_if<OperationStatus::Succeeded>(&status.value); done && key && done->key == *key) {
        finish_device_local();
        return PollOutcome::completed(handle, done->message);
    }
    if (const auto* failed = std::get_if<OperationStatus::Failed>(&status.value); failed && key && failed->key == *key) {
        finish_device_local();
        return PollOutcome::failed(handle, std::string(device_local_failure_code), failed->message);
    }
    if (pane_lost_) {
        finish_device_local();
        return PollOutcome::failed(handle, std::string(device_local_failure_code), std::string(pane_closed));
    }
    if (cancel) {
        // The host gave up on it: withdraw the command a pane may not have
        // taken yet, and free the way for the next operation.
        clear_commands();
        finish_device_local();
        return PollOutcome::cancelled(handle, std::string(operation_cancelled));
    }
    return PollOutcome::none();
}

void OperationExecutor::finish_device_local()
{
    operation_running_ = false;
    operation_handle_.reset();
    pending_operation_key_.reset();
    pane_lost_ = false;
    if (!cells_.status.publish(OperationStatus::idle()).published)
        vesk::log::warn({.message = "operation status was not returned to idle", .op = "settings.poll"});
}

void OperationExecutor::clear_commands()
{
    if (cells_.device_local_command.get().tag() != DeviceLocalCommand::Tag::None)
        (void)cells_.device_local_command.publish(DeviceLocalCommand::none());
    if (cells_.device_mesh_command.get().has_value())
        (void)cells_.device_mesh_command.publish(std::nullopt);
}

void OperationExecutor::pane_dropped()
{
    if (!operation_running_ || !pending_operation_key_ || pane_lost_)
        return;
    if (!cells_.status.get().is_pending_with(*pending_operation_key_))
        return;
    // The dropped pane took its workers with it: no outcome will come, and
    // the next pane must not run the command again.
    clear_commands();
    if (!cells_.status.publish(OperationStatus::failed(*pending_operation_key_, std::string(pane_closed))).published)
        pane_lost_ = true;
}

PollOutcome OperationExecutor::poll_account_check(bool cancel)
{
    const OperationHandle handle = account_check_->handle;
    if (cancel) {
        account_check_.reset();
        return PollOutcome::cancelled(handle, "connection check cancelled");
    }
    // Bit 0: the outcome of a check the user may repeat.
    constexpr std::uint8_t repeatable = 1;
    auto received = account_check_->receiver.try_receive();
    if (std::holds_alternative<CheckReceiver::Empty>(received))
        return PollOutcome::none();
    account_check_.reset();
    if (std::holds_alternative<CheckReceiver::Closed>(received))
        return PollOutcome::failed(handle, std::string(account_failure_code),
                                   "the connection check ended without a result", repeatable);
    auto& result = std::get<vesk::Result<std::string>>(received);
    if (result)
        return PollOutcome::completed(handle, std::move(*result), repeatable);
    return PollOutcome::failed(handle, std::string(account_failure_code), std::move(result.error().text), repeatable);
}

} // namespace settings::executor
