/*
 * Holds the out-of-line definitions of DeviceLocalCommand's value members.
 */
#include "actions/device_local_command.hpp"

namespace settings {

VESK_DEFINE_OUT_OF_LINE_VALUE(DeviceLocalCommand);

} // namespace settings
