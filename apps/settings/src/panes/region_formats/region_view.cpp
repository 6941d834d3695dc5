/*
 * Builds the widget tree of the region page from a locale, a form document and the dropdown
 * bindings. The dropdowns take their keys from the settings table and are tied to the form through
 * the bindings, while the preview reads the locale alone. A new choice therefore reaches the
 * preview only after RegionPane has adopted it into its locale and the tree is built again.
 */
#include "panes/region_formats/region_view.hpp"

#include <utility>
#include <vector>

#include "areas/region_formats/region_options.hpp"
#include "panes/shared/setting_rows.hpp"
#include "widgets/builders.hpp"

namespace settings::panes::region {

namespace {

namespace formats = areas::region_formats;

vesk_ui::WidgetBox formats_card(const prefs::Locale& locale, const collab_doc::Document& form, choices::ChoiceControls& choices)
{
    std::vector<vesk_ui::WidgetBox> rows;
    for (formats::Field field : formats::fields) {
        const formats::RegionSetting& s = formats::setting(field);
        // The same key that RegionPane::sync_choice reads as the pending edit; under another key a
        // choice made here would never be adopted.
        const std::string edit_key(s.edit_key);
        // No catalogue binding: the dropdown acts only through its edit key.
        rows.push_back(dropdown_row(
            {.key = edit_key, .label = std::string(s.label), .id = std::string(s.dropdown_id), .look = RowLook::Line},
            s.options, choices, form, formats::label_of(locale, field)));
    }
    return widgets::card("Formats", widgets::section(std::move(rows)));
}

vesk_ui::WidgetBox preview_card(const prefs::Locale& locale)
{
    std::vector<vesk_ui::WidgetBox> rows;
    // The amount depends on two settings, number style and currency, so the six settings fill five
    // preview rows.
    rows.push_back(widgets::value_row("Amount", formats::amount_preview(locale.number_style, locale.currency)));
    rows.push_back(widgets::value_row("Date", formats::date_sample(locale.date_format)));
    rows.push_back(widgets::value_row("Time", formats::time_sample(locale.time_format)));
    rows.push_back(widgets::value_row("Temperature", formats::temperature_sample(locale.measurement)));
    rows.push_back(widgets::value_row("Calendar week starts", formats::day_name(locale.first_day_of_week)));
    return widgets::card("Preview", widgets::section(std::move(rows)));
}

vesk_ui::WidgetBox shared_card()
{
    return widgets::card("Shared with your apps",
                         widgets::caption("Sheets uses these formats for cells; Weather uses the measurement setting "
                                          "for its units. Changes here apply everywhere those apps read the shared "
                                          "locale."));
}

} // namespace

vesk_ui::WidgetBox build_region_view(const prefs::Locale& locale, const collab_doc::Document& form,
                                     choices::ChoiceControls& choices, vesk_ui::WidgetBox status)
{
    std::vector<vesk_ui::WidgetBox> page;
    // The status goes first so that a refusal stands above the cards.
    page.push_back(std::move(status));
    page.push_back(formats_card(locale, form, choices));
    page.push_back(preview_card(locale));
    page.push_back(shared_card());
    return widgets::page_section(std::move(page));
}

} // namespace settings::panes::region
