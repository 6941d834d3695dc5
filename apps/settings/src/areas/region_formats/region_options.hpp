#pragma once

// The Region & Formats choices as the pane shows them: the option labels of
// each setting (also the choice texts of the section's catalogue actions and
// what a request without a choice finds in force), the form keys they live
// under, and the preview samples.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "prefs/sections.hpp"

namespace settings::areas::region_formats {

// The three-letter code of a currency ("EUR").
std::string_view currency_code(prefs::Currency currency);
// The currency whose code equals the text in upper case ("eur" -> EUR).
std::optional<prefs::Currency> parse_currency(std::string_view text);
std::string_view date_format_label(prefs::DateFormat format);
// The currency's symbol followed directly by 1,234,567.89 or 1.234.567,89.
std::string amount_preview(prefs::NumberStyle style, prefs::Currency currency);

// One setting of the record: its keys, its dropdown and its labels in value
// order.
struct RegionSetting {
    std::string_view label;         // "Date format"
    std::string_view named;         // "date format", as a sentence names it
    std::string_view committed_key; // "region.date_format"
    std::string_view edit_key;      // "region.date_format.edit"
    std::string_view dropdown_id;   // "region.date"
    std::vector<std::string> options;
};

enum class Field : std::uint8_t { Currency, DateFormat, TimeFormat, Measurement, NumberStyle, FirstDay };
inline constexpr std::array<Field, 6> fields = {Field::Currency,    Field::DateFormat,  Field::TimeFormat,
                                                Field::Measurement, Field::NumberStyle, Field::FirstDay};

const RegionSetting& setting(Field field);
// The label of the record's value for the field.
std::string label_of(const prefs::Locale& locale, Field field);
// Sets the field to the value whose label is exactly `label` (for the
// currency: whose code matches in any letter case); false, and nothing
// changed, when no value has it.
bool adopt_label(prefs::Locale& locale, Field field, std::string_view label);

// Preview samples.
std::string_view date_sample(prefs::DateFormat format);
std::string_view time_sample(prefs::HourCycle cycle);
std::string_view temperature_sample(prefs::Measurement measurement);
std::string_view day_name(prefs::FirstDayOfWeek day);

} // namespace settings::areas::region_formats
