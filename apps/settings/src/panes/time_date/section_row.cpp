// The time_date section as every part of the application reads it (see
// section_row.hpp).

#include "section_row.hpp"

#include "actions/operation_encoding.hpp"
#include "vesk_ui/widgets/icon.hpp"

namespace settings::registry {

namespace time_date_words {
using namespace std::string_view_literals;
constexpr std::array keywords{
    "clock"sv, "timezone"sv, "time zone"sv, "ntp"sv, "24-hour"sv, "automatic time"sv, "calendar"sv,
    "set time automatically"sv, "24-hour clock"sv, "clock format"sv, "current date"sv, "current time"sv,
    "synchronization"sv, "time-zone map"sv};
// The labels of the pane's controls and rows, as the pane shows them.
constexpr std::array labels{
    "automatic time source"sv, "display"sv, "source"sv};
} // namespace time_date_words

constexpr SectionRow time_date_row{
    .slug = "time_date",
    .title = "Time & Date",
    .subtitle = "Clock, time zone, and how dates display",
    .icon = vesk_ui::icon::Clock,
    .group = SectionGroup::system,
    .keywords = time_date_words::keywords,
    .labels = time_date_words::labels,
    .operations = {actions::time_date_operation_id},
    .stored_sections = {"locale"},
    .stored_words = "clock",
    .waiting_changes = "the clock format",
    .kept_by_device = "The time zone and automatic time",
};

} // namespace settings::registry
