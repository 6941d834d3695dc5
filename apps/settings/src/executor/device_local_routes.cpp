// The routes of the device-local operations: for each operation action, how
// its payload is decoded, checked against the live device and delivered. The
// section that carries an operation out is the one the section table names
// for it (`section_performing`). What can be refused without the device (a
// payload that does not read, a label not offered) is refused by the start
// itself; what reads or changes the device runs on the executor's worker.

#include <algorithm>
#include <array>

#include "actions/operation_encoding.hpp"
#include "actions/operation_kind.hpp"
#include "base/asked_at.hpp"
#include "base/error_kind.hpp"
#include "executor/operation_executor.hpp"
#include "executor/validation.hpp"

namespace settings::executor {

using vesk_ui::StartOutcome;

struct DeviceLocalRoutes {
    using Start = StartOutcome (*)(OperationExecutor&, std::string_view action_id, std::string_view payload,
                                   PaneId section);
    struct Route {
        std::string_view action_id;
        Start start;
        OperationLength length;
    };

    static StartOutcome refused(const vesk::Error& error) { return StartOutcome::failed(error.text); }
    using Settle = OperationExecutor::Settle;

    // Decodes, selects the owning section, checks against the live device
    // and hands the command to the pane.
    template <typename Op, vesk::Status (*Check)(const Op&, LiveState&)>
    static StartOutcome to_pane(OperationExecutor& executor, std::string_view action_id, std::string_view payload,
                                PaneId section)
    {
        auto operation = vesk::json::decode<Op>(payload);
        if (!operation)
            return refused(operation.error());
        // The operation's one deadline counts from here, the checks included.
        const auto asked = vesk::AskedClock::now();
        executor.host_.select_pane(section);
        if (!executor.host_.pane_performs_commands(section))
            return not_performed(section);
        // The check runs first against no state at all: one that never asks
        // for the device answers here and now.
        UnreadState unread;
        auto checked = Check(*operation, unread);
        if (!unread.asked()) {
            if (!checked)
                return refused(checked.error());
            return executor.publish_command(action_id, *operation, section, asked);
        }
        // One that reads the device runs on the worker; the command goes to
        // the pane only once it has passed. Its reads count against the
        // operation's one deadline.
        std::string key = actions::operation_key(action_id, *operation);
        return executor.await_on_worker(
            false,
            [live = executor.services_.live, operation = std::move(*operation), action = std::string(action_id), section,
             asked, key]() -> Settle {
                vesk::AskedAt marked(asked);
                auto checked = Check(operation, *live);
                return [checked = std::move(checked), operation, action, section, asked,
                        key](OperationExecutor& executor) {
                    // A device that did not answer the check in time ran
                    // the operation past its deadline: the page says so,
                    // as when the check is overdue. Any other refusal ends
                    // the operation here.
                    if (!checked && checked.error().kind == vesk::ErrorKind::TimedOut)
                        return executor.leave_failure_for_pane(key, checked.error().text);
                    if (!checked)
                        return refused(checked.error());
                    return executor.publish_command(action, operation, section, asked);
                };
            },
            key);
    }

    // Applies and records the result as the outcome, on the worker: a
    // device service may be slow, and settings.json's lock may be held by
    // another program, so neither ever holds the window or another caller.
    template <typename Op, AppliedResult (*Apply)(const Op&, const ImmediateEnvironment&)>
    static StartOutcome at_once(OperationExecutor& executor, std::string_view action_id, std::string_view payload,
                                PaneId section)
    {
        auto operation = vesk::json::decode<Op>(payload);
        if (!operation)
            return refused(operation.error());
        executor.host_.select_pane(section);
        // The key from the operation as decoded: the payload is read once.
        std::string key = actions::operation_key(action_id, *operation);
        return executor.await_on_worker(
            true, [env = executor.services_.immediate, operation = std::move(*operation), key = std::move(key)]() -> Settle {
                auto result = Apply(operation, env);
                return [key, result = std::move(result)](OperationExecutor& executor) {
                    return executor.accept_device_local_operation(key, result);
                };
            });
    }

    // A section still shown by its placeholder never reads a command, so
    // the operation would wait for ever.
    static StartOutcome not_performed(PaneId section)
    {
        return StartOutcome::failed("Settings cannot carry out this operation yet: the " +
                                    std::string(section.title()) + " pane does not perform it");
    }

    // The checks in the shape the routes call them.
    template <typename Op>
    static vesk::Status no_check(const Op&, LiveState&)
    {
        return {};
    }
    static vesk::Status check_update(const actions::UpdateOperation& op, LiveState&)
    {
        return validate_update_operation(op);
    }
    static vesk::Status check_agent_model(const actions::AgentModelOperation& op, LiveState&)
    {
        return validate_agent_model_operation(op);
    }
    static vesk::Status check_display(const actions::DisplayOperation& op, LiveState& live)
    {
        return validate_display_operation(op, live);
    }
    static vesk::Status check_audio(const actions::AudioOperation& op, LiveState& live)
    {
        return validate_audio_operation(op, live);
    }

    // An update run, a roll-back, a pairing that waits for a person, a
    // clean-up that grows with the disk and a model set-up that downloads
    // declare themselves long; every other operation ends within the
    // executor's one deadline.
    static constexpr std::array<Route, 14> routes{{
        {actions::update_operation_id, to_pane<actions::UpdateOperation, check_update>, OperationLength::Long},
        {actions::power_operation_id, to_pane<actions::PowerOperation, validate_power_operation>, OperationLength::Bounded},
        {actions::network_operation_id, to_pane<actions::NetworkOperation, validate_network_operation>, OperationLength::Bounded},
        {actions::bluetooth_operation_id, to_pane<actions::BluetoothOperation, validate_bluetooth_operation>, OperationLength::Bounded},
        {actions::storage_operation_id, to_pane<actions::StorageOperation, no_check>, OperationLength::Long},
        {actions::printer_operation_id, to_pane<actions::PrinterOperation, validate_printer_operation>, OperationLength::Bounded},
        {actions::user_operation_id, to_pane<actions::UserOperation, validate_user_operation>, OperationLength::Bounded},
        {actions::agent_model_operation_id, to_pane<actions::AgentModelOperation, check_agent_model>, OperationLength::Long},
        {actions::device_mesh_operation_id, to_pane<actions::DeviceMeshOperation, no_check>, OperationLength::Long},
        {actions::audio_operation_id, to_pane<actions::AudioOperation, check_audio>, OperationLength::Bounded},
        {actions::display_operation_id, to_pane<actions::DisplayOperation, check_display>, OperationLength::Bounded},
        {actions::input_operation_id, at_once<actions::InputOperation, apply_input_operation>, OperationLength::Bounded},
        {actions::keyboard_source_operation_id,
         at_once<actions::KeyboardSourceOperation, apply_keyboard_source_operation>, OperationLength::Bounded},
        {actions::time_date_operation_id, at_once<actions::TimeDateOperation, apply_time_date_operation>, OperationLength::Bounded},
    }};

    static const Route* find(std::string_view action_id)
    {
        auto found = std::ranges::find(routes, action_id, &Route::action_id);
        return found == routes.end() ? nullptr : &*found;
    }
};

namespace {

// Every device-local operation has exactly one route.
static_assert([] {
    const auto& ids = actions::device_local_operation_ids;
    if (ids.size() != DeviceLocalRoutes::routes.size())
        return false;
    return std::ranges::all_of(ids, [](std::string_view id) {
        return std::ranges::count(DeviceLocalRoutes::routes, id, &DeviceLocalRoutes::Route::action_id) == 1;
    });
}());

} // namespace

template <typename Op>
StartOutcome OperationExecutor::publish_command(std::string_view action_id, const Op& operation, PaneId section,
                                               vesk::AskedClock::time_point asked)
{
    if (!host_.pane_performs_commands(section))
        return DeviceLocalRoutes::not_performed(section);
    // The key first: once a command is out, nothing may fail any more.
    std::string key = actions::operation_key(action_id, operation);

    bool published = false;
    if constexpr (std::is_same_v<Op, actions::DeviceMeshOperation>) {
        published = cells_.device_mesh_command.publish(operation).published;
    } else {
        DeviceLocalCommand command{operation};
        command.asked = asked;
        published = cells_.device_local_command.publish(std::move(command)).published;
    }
    if (!published)
        return StartOutcome::failed(std::string(not_handed_over));
    if (!cells_.status.publish(OperationStatus::pending(key)).published) {
        clear_commands();
        return StartOutcome::failed(std::string(not_handed_over));
    }
    pending_operation_key_ = std::move(key);
    return StartOutcome::started();
}

bool is_device_local_operation(std::string_view action_id) { return DeviceLocalRoutes::find(action_id) != nullptr; }

OperationLength operation_length(std::string_view action_id)
{
    const auto* route = DeviceLocalRoutes::find(action_id);
    return route == nullptr ? OperationLength::Bounded : route->length;
}

StartOutcome OperationExecutor::run_device_local_operation(std::uint8_t kind, std::string_view action_id,
                                                           std::string_view payload)
{
    if (kind != actions::operation_kind::effect)
        return StartOutcome::failed("device-local settings commands must be effect operations");
    if (operation_running_) {
        // The pages of the changes applied here show what is stored: built
        // again, a control pressed meanwhile shows the value in force.
        if (action_id == actions::input_operation_id || action_id == actions::keyboard_source_operation_id ||
            action_id == actions::time_date_operation_id) {
            host_.mark_structure_dirty();
            host_.rebuild();
        }
        return StartOutcome::failed("another device-local Settings operation is still running");
    }
    const auto* route = DeviceLocalRoutes::find(action_id);
    const auto section = section_performing(action_id);
    if (route == nullptr || !section)
        return StartOutcome::not_handled();
    return route->start(*this, action_id, payload, *section);
}

} // namespace settings::executor
