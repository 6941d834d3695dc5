// The bluetooth section as every part of the application reads it (see
// section_row.hpp).

#include "section_row.hpp"

#include "actions/operation_encoding.hpp"
#include "vesk_ui/widgets/icon.hpp"

namespace settings::registry {

namespace bluetooth_words {
using namespace std::string_view_literals;
constexpr std::array keywords{
    "pair"sv, "pairing"sv, "device"sv, "headphones"sv, "keyboard"sv, "mouse"sv, "wireless"sv, "trust this device"sv,
    "disconnect"sv, "discoverable"sv, "bluetooth"sv};
// The labels of the pane's controls and rows, as the pane shows them.
constexpr std::array labels{
    "devices"sv};
} // namespace bluetooth_words

constexpr SectionRow bluetooth_row{
    .slug = "bluetooth",
    .title = "Bluetooth",
    .subtitle = "Pair and manage Bluetooth devices",
    .icon = vesk_ui::icon::Bluetooth,
    .group = SectionGroup::connectivity,
    .keywords = bluetooth_words::keywords,
    .labels = bluetooth_words::labels,
    .operations = {actions::bluetooth_operation_id},
    .item_prefixes = {"settings.bluetooth-device:"},
};

} // namespace settings::registry
