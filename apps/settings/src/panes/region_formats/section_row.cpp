// The region_formats section as every part of the application reads it (see
// section_row.hpp).

#include "section_row.hpp"

#include "vesk_ui/widgets/icon.hpp"

namespace settings::registry {

namespace region_formats_words {
using namespace std::string_view_literals;
// Each literal needs its sv suffix: the array's element type is deduced from the elements, and
// mixing in a plain literal would not compile.
constexpr std::array keywords{
    "locale"sv, "language"sv, "currency"sv, "date format"sv, "time format"sv, "units"sv, "measurement"sv, "metric"sv,
    "imperial"sv, "first day of week"sv, "calendar week starts"sv, "temperature"sv, "number format"sv};
// The labels of the pane's controls and rows, as the pane shows them.
constexpr std::array labels{
    "amount"sv, "date"sv, "formats"sv, "preview"sv, "shared with your apps"sv, "time"sv};

using enum actions::PreferenceType;
using S = actions::PreferenceStore;
using actions::exact_key;
// Every key begins with "region.", the prefix RegionPane::preference_form tests; for a key without
// it that pane answers null instead of its form.
constexpr auto keys = std::to_array<actions::PreferenceKey>({
    exact_key("region.currency", Text, S::Region, "Currency"),
    exact_key("region.date_format", Text, S::Region, "Date format"),
    exact_key("region.time_format", Text, S::Region, "Time format"),
    exact_key("region.measurement", Text, S::Region, "Measurement"),
    exact_key("region.number_style", Text, S::Region, "Number format"),
    exact_key("region.first_day", Text, S::Region, "First day of week"),
});
} // namespace region_formats_words

// The stored section is named "locale" although the preference keys begin with "region.", so
// neither name can stand in for the other. The word lists and keys are arrays at namespace scope
// and last as long as the program, so the row can refer to them at any time.
constexpr SectionRow region_formats_row{
    .slug = "region_formats",
    .title = "Region & Formats",
    .subtitle = "Currency, date, time, and measurement units",
    .icon = vesk_ui::icon::Globe,
    .group = SectionGroup::system,
    .keywords = region_formats_words::keywords,
    .labels = region_formats_words::labels,
    .preference_keys = region_formats_words::keys,
    .stored_sections = {"locale"},
    .stored_words = "region",
};

} // namespace settings::registry
