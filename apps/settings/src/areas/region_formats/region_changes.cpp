/*
 * Turns a setting's key and a choice text into a change of one Locale member. region_change finds
 * the field by its key, brings the text to the spelling of a label, and tries it on a scratch
 * Locale through adopt_label. Only the member that choice set is then copied into the returned
 * changes. A key or text that matches nothing comes back as an Error whose sentence can be shown.
 */
#include "areas/region_formats/region_changes.hpp"

#include <fmt/format.h>

namespace settings::areas::region_formats {

namespace {

using L = prefs::Locale;

// "24-hour (14:05) or 12-hour (2:05 PM)"
std::string offered(const std::vector<std::string>& options)
{
    std::string out;
    // The last option is joined with " or " and the ones between with commas, so three options
    // read "a, b or c". A single option stands alone, and an empty list gives an empty text.
    for (std::size_t i = 0; i < options.size(); ++i)
        out += (i == 0 ? "" : i + 1 == options.size() ? " or " : ", ") + options[i];
    return out;
}

// The label the text names, before it is looked up.
std::string label_named(Field field, std::string_view text)
{
    // adopt_label would take a lower-case code too; folding it here makes the returned label, and
    // the one quoted in a refusal, read "CHF" for "chf".
    std::string label(text);
    if (field == Field::Currency)
        for (char& c : label)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
    // The catalogue's own fallback names the ISO format by its short name.
    if (field == Field::DateFormat && text == "ISO")
        label = setting(field).options.front();
    return label;
}

prefs::MemberChanges<L> member_of(Field field, const L& chosen)
{
    prefs::MemberChanges<L> changes;
    switch (field) {
    case Field::Currency: return changes.set(&L::currency, chosen.currency);
    case Field::DateFormat: return changes.set(&L::date_format, chosen.date_format);
    case Field::TimeFormat: return changes.set(&L::time_format, chosen.time_format);
    case Field::Measurement: return changes.set(&L::measurement, chosen.measurement);
    case Field::NumberStyle: return changes.set(&L::number_style, chosen.number_style);
    case Field::FirstDay: return changes.set(&L::first_day_of_week, chosen.first_day_of_week);
    }
    return changes;
}

} // namespace

std::optional<Field> field_of_key(std::string_view key)
{
    for (Field field : fields)
        if (setting(field).committed_key == key)
            return field;
    return std::nullopt;
}

vesk::Result<RegionChoice> region_change(std::string_view key, std::string_view text)
{
    const auto field = field_of_key(key);
    if (!field)
        return std::unexpected(vesk::Error{fmt::format("{} is not a region setting", key)});
    std::string label = label_named(*field, text);
    // Scratch record: its other members keep their defaults, which never leave this function
    // because member_of reads only the chosen field.
    L chosen;
    if (!adopt_label(chosen, *field, label))
        return std::unexpected(vesk::Error{fmt::format("the {} “{}” is not offered; choose {}", setting(*field).named,
                                                       label, offered(setting(*field).options))});
    return RegionChoice{member_of(*field, chosen), std::move(label)};
}

} // namespace settings::areas::region_formats
