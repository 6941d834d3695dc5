#pragma once

// The kind byte the action host hands with every operation: a change of
// configuration, an effect on the device, or a request to the interface.

#include <cstdint>

#include "vesk_actions/resource.hpp"

namespace settings::executor::operation_kind {

inline constexpr std::uint8_t configuration = static_cast<std::uint8_t>(vesk_actions::OperationKind::Configuration);
inline constexpr std::uint8_t effect = static_cast<std::uint8_t>(vesk_actions::OperationKind::Effect);
inline constexpr std::uint8_t interface = static_cast<std::uint8_t>(vesk_actions::OperationKind::Interface);

} // namespace settings::executor::operation_kind
