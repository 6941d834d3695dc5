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
} // namespace power_words

constexpr SectionRow power_row{
    .slug = "power",
    .title = "Power",
    .subtitle = "Battery, power profile, and automatic suspend",
    .icon = vesk_ui::icon::Battery,
    .group = SectionGroup::system,
    .keywords = power_words::keywords,
    .operations = {actions::power_operation_id},
};

} // namespace settings::registry
