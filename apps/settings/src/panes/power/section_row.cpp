// The power section as every part of the application reads it (see
// section_row.hpp).

#include "section_row.hpp"

#include "actions/operation_encoding.hpp"
#include "vesk_ui/widgets/icon.hpp"

namespace settings::registry {

namespace power_words {
using namespace std::string_view_literals;
constexpr std::array keywords{
    "battery"sv, "charge"sv, "energy"sv, "power profile"sv, "performance"sv, "power saver"sv, "suspend"sv, "sleep"sv,
    "screen blank"sv, "battery health"sv, "charge cycles"sv, "charge limit"sv, "charge cap"sv, "profile"sv,
    "suspend when idle"sv};
// The labels of the pane's controls and rows, as the pane shows them.
constexpr std::array labels{
    "automatic power saving"sv, "balanced suspend"sv, "blank screen when idle"sv, "lock after"sv,
    "performance suspend"sv, "power behaviour"sv, "power devices"sv, "power saver suspend"sv, "power source"sv,
    "source"sv, "status"sv, "suspend after"sv, "when the battery is critically low"sv, "when the lid is closed"sv,
    "when the power key is pressed"sv};
} // namespace power_words

constexpr SectionRow power_row{
    .slug = "power",
    .title = "Power",
    .subtitle = "Battery, power profile, and automatic suspend",
    .icon = vesk_ui::icon::Battery,
    .group = SectionGroup::system,
    .keywords = power_words::keywords,
    .labels = power_words::labels,
    .operations = {actions::power_operation_id},
    .stored_sections = {"power"},
    .stored_words = "power",
};

} // namespace settings::registry
