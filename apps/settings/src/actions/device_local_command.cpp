#include "actions/device_local_command.hpp"

namespace settings {

DeviceLocalCommand::DeviceLocalCommand() = default;
DeviceLocalCommand::DeviceLocalCommand(const DeviceLocalCommand&) = default;
DeviceLocalCommand::DeviceLocalCommand(DeviceLocalCommand&&) noexcept = default;
DeviceLocalCommand& DeviceLocalCommand::operator=(const DeviceLocalCommand&) = default;
DeviceLocalCommand& DeviceLocalCommand::operator=(DeviceLocalCommand&&) noexcept = default;
DeviceLocalCommand::~DeviceLocalCommand() = default;
bool operator==(const DeviceLocalCommand&, const DeviceLocalCommand&) = default;

} // namespace settings
