// The printers section as every part of the application reads it (see
// section_row.hpp).

#include "section_row.hpp"

#include "actions/operation_encoding.hpp"
#include "vesk_ui/widgets/icon.hpp"

namespace settings::registry {

namespace printers_words {
using namespace std::string_view_literals;
constexpr std::array keywords{
    "cups"sv, "print"sv, "queue"sv, "job"sv, "paper"sv, "scanner"sv};
// The labels of the pane's controls and rows, as the pane shows them.
constexpr std::array labels{
    "current activity"sv, "nearby"sv, "printers"sv, "scanners"sv};
} // namespace printers_words

constexpr SectionRow printers_row{
    .slug = "printers",
    .title = "Printers",
    .subtitle = "Printers, queues, and recent jobs",
    .icon = vesk_ui::icon::Printer,
    .group = SectionGroup::devices,
    .keywords = printers_words::keywords,
    .labels = printers_words::labels,
    .operations = {actions::printer_operation_id},
    .item_prefixes = {"settings.printer:", "settings.print-job:"},
};

} // namespace settings::registry
