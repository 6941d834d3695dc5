#pragma once

// The validated device-local command that waits in a shared cell for the
// pane that performs it.

#include <chrono>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "actions/agent_operations.hpp"
#include "actions/audio_operation.hpp"
#include "actions/connectivity_operations.hpp"
#include "actions/display_operation.hpp"
#include "actions/out_of_line_value.hpp"
#include "actions/system_operations.hpp"

namespace settings {

// A validated device-local operation and the pane that performs it. The tag
// of each pane is fixed; 255 means no command.
struct DeviceLocalCommand {
    enum class Tag : std::uint8_t {
        Updates = 0,
        Power = 1,
        Network = 2,
        Bluetooth = 3,
        Sound = 4,
        Displays = 5,
        Storage = 6,
        Printers = 7,
        Users = 8,
        AgentModels = 9,
        None = 255,
    };

    // Alternatives in tag order; monostate is "no command".
    using Command =
        std::variant<std::monostate, actions::UpdateOperation, actions::PowerOperation, actions::NetworkOperation,
                     actions::BluetoothOperation, actions::AudioOperation, actions::DisplayOperation,
                     actions::StorageOperation, actions::PrinterOperation, actions::UserOperation,
                     actions::AgentModelOperation>;
    Command command;
    // When its caller asked for it: the checks run before the pane takes it
    // count against the operation's one deadline.
    std::optional<std::chrono::steady_clock::time_point> asked;

    static DeviceLocalCommand none() { return {}; }

    Tag tag() const
    {
        if (command.index() == 0)
            return Tag::None;
        return static_cast<Tag>(command.index() - 1);
    }

    // The operation, when the command belongs to the pane of type Op.
    template <typename Op>
    const Op* get_if() const
    {
        return std::get_if<Op>(&command);
    }

    VESK_OUT_OF_LINE_VALUE(DeviceLocalCommand);
    template <typename Op>
        requires(!std::is_same_v<std::remove_cvref_t<Op>, DeviceLocalCommand> &&
                 std::is_constructible_v<Command, Op &&>)
    DeviceLocalCommand(Op&& operation) : command(std::forward<Op>(operation))
    {
    }
};

} // namespace settings
