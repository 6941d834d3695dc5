#pragma once

// The kind byte an action carries and the action host hands with every
// operation: a change of configuration, an effect on the device, or a
// request to the interface. The one place the byte values are named.

#include <cstdint>

#include "vesk_actions/resource.hpp"

namespace settings::actions::operation_kind {

inline constexpr std::uint8_t configuration = static_cast<std::uint8_t>(vesk_actions::OperationKind::Configuration);
inline constexpr std::uint8_t effect = static_cast<std::uint8_t>(vesk_actions::OperationKind::Effect);
inline constexpr std::uint8_t interface = static_cast<std::uint8_t>(vesk_actions::OperationKind::Interface);

} // namespace settings::actions::operation_kind
