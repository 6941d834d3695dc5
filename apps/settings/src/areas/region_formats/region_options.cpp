/*
 * Holds the label, symbol and sample tables of the region settings and converts between them and
 * the Locale enums. Each table is indexed by the numeric value of its enum, so the order of
 * entries is what ties a text to a value. Going out, label_of and the sample functions index a
 * table by value; coming in, adopt_label searches the same table and turns the position found back
 * into the value. The tables never change after they are built.
 */
#include "areas/region_formats/region_options.hpp"

#include <iterator>
#include <vector>

namespace settings::areas::region_formats {

namespace {

using prefs::Currency;

using prefs::currency_codes;
// Runs parallel to currency_codes, entry for entry. Symbols repeat ("$" three times), so a symbol
// cannot be turned back into a currency; only the code can.
constexpr std::array<std::string_view, 9> currency_symbols = {"$", "\u20ac", "\u00a3", "\u00a5", "CHF",
                                                              "$", "$",      "\u00a5", "\u20b9"};
// The ISO entry must stay first: region_change takes the front option of the date setting when the
// text is just "ISO".
constexpr std::array<std::string_view, 4> date_labels = {"ISO (2023-03-15)", "US (03/15/2023)",
                                                         "European (15/03/2023)", "Long (15 Mar 2023)"};
// The same dates as in date_labels and in the same order, without the format's name; both are
// indexed by DateFormat, so reorder them together.
constexpr std::array<std::string_view, 4> date_samples = {"2023-03-15", "03/15/2023", "15/03/2023", "15 Mar 2023"};
constexpr std::array<std::string_view, 2> time_labels = {"24-hour (14:05)", "12-hour (2:05 PM)"};
constexpr std::array<std::string_view, 2> time_samples = {"14:05", "2:05 PM"};
constexpr std::array<std::string_view, 2> measurement_labels = {"Metric (\u00b0C, km, kg)",
                                                                "Imperial (\u00b0F, mi, lb)"};
constexpr std::array<std::string_view, 2> temperature_samples = {"21 \u00b0C", "70 \u00b0F"};
constexpr std::array<std::string_view, 2> number_labels = {"1,234,567.89", "1.234.567,89"};
constexpr std::array<std::string_view, 3> day_names = {"Monday", "Sunday", "Saturday"};

template <typename Texts>
std::vector<std::string> strings(const Texts& texts)
{
    return {std::begin(texts), std::end(texts)};
}

// Table position of an enum value. Nothing checks the range, so a new enumerator needs its entry
// in each table indexed by that enum.
template <typename E>
std::size_t index(E value)
{
    return static_cast<std::size_t>(value);
}

// The first value whose label is exactly `label`.
template <typename E, std::size_t N>
bool adopt(E& field, const std::array<std::string_view, N>& labels, std::string_view label)
{
    // The position found becomes the enum value: "12-hour (2:05 PM)" is entry 1 of time_labels, so
    // the field gets the value 1. The match is exact, including case and the sample in brackets.
    for (std::size_t i = 0; i < N; ++i)
        if (labels[i] == label) {
            field = static_cast<E>(i);
            return true;
        }
    return false;
}

// Rows stand in the order of Field, since setting() indexes them by it. The table is built on the
// first call, and the language makes that initialization safe when several threads arrive at once.
const std::array<RegionSetting, 6>& settings_table()
{
    static const std::array<RegionSetting, 6> table = {{
        {"Currency", "currency", "region.currency", "region.currency.edit", "region.currency", strings(currency_codes)},
        {"Date format", "date format", "region.date_format", "region.date_format.edit", "region.date",
         strings(date_labels)},
        {"Time format", "time format", "region.time_format", "region.time_format.edit", "region.time",
         strings(time_labels)},
        {"Measurement", "measurement system", "region.measurement", "region.measurement.edit", "region.measurement",
         strings(measurement_labels)},
        {"Number format", "number format", "region.number_style", "region.number_style.edit", "region.number_style",
         strings(number_labels)},
        {"First day of week", "first day of the week", "region.first_day", "region.first_day.edit",
         "region.first_day", strings(day_names)},
    }};
    return table;
}

} // namespace

std::string_view currency_code(Currency currency) { return currency_codes[index(currency)]; }

// Only ASCII a to z are folded, independent of the process locale. Spaces are not trimmed, so "
// eur" finds nothing, and neither does an empty text unless a code is empty.
std::optional<Currency> parse_currency(std::string_view text)
{
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    for (std::size_t i = 0; i < std::size(currency_codes); ++i)
        if (currency_codes[i] == upper)
            return static_cast<Currency>(i);
    return std::nullopt;
}

std::string_view date_format_label(prefs::DateFormat format) { return date_labels[index(format)]; }

// The number labels double as the sample amount, so symbol entry 1 with number entry 1 gives
// "€1.234.567,89". No space is put between them, also after "CHF".
std::string amount_preview(prefs::NumberStyle style, Currency currency)
{
    return std::string(currency_symbols[index(currency)]) + std::string(number_labels[index(style)]);
}

// The reference points into the static table, so callers may keep it, and the options inside it,
// while the program runs normally.
const RegionSetting& setting(Field field) { return settings_table()[index(field)]; }

std::string label_of(const prefs::Locale& locale, Field field)
{
    switch (field) {
    case Field::Currency: return std::string(currency_code(locale.currency));
    case Field::DateFormat: return std::string(date_format_label(locale.date_format));
    case Field::TimeFormat: return std::string(time_labels[index(locale.time_format)]);
    case Field::Measurement: return std::string(measurement_labels[index(locale.measurement)]);
    case Field::NumberStyle: return std::string(number_labels[index(locale.number_style)]);
    case Field::FirstDay: return std::string(day_names[index(locale.first_day_of_week)]);
    }
    // Reached only by a Field value outside the enumerators; the switch has no default, so
    // compilers can warn when a new field lacks a case.
    return {};
}

// Writes at most one member of the record, and only after a match, so a refused label leaves the
// record untouched.
bool adopt_label(prefs::Locale& locale, Field field, std::string_view label)
{
    switch (field) {
    case Field::Currency:
        // Currency goes through parse_currency instead of adopt because its codes match in any
        // letter case; the other fields need the exact label.
        if (auto currency = parse_currency(label)) {
            locale.currency = *currency;
            return true;
        }
        return false;
    case Field::DateFormat: return adopt(locale.date_format, date_labels, label);
    case Field::TimeFormat: return adopt(locale.time_format, time_labels, label);
    case Field::Measurement: return adopt(locale.measurement, measurement_labels, label);
    case Field::NumberStyle: return adopt(locale.number_style, number_labels, label);
    case Field::FirstDay: return adopt(locale.first_day_of_week, day_names, label);
    }
    return false;
}

std::string_view date_sample(prefs::DateFormat format) { return date_samples[index(format)]; }
std::string_view time_sample(prefs::HourCycle cycle) { return time_samples[index(cycle)]; }
std::string_view temperature_sample(prefs::Measurement measurement)
{
    return temperature_samples[index(measurement)];
}
std::string_view day_name(prefs::FirstDayOfWeek day) { return day_names[index(day)]; }

} // namespace settings::areas::region_formats
