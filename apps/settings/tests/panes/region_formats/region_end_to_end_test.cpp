// The Region & Formats pane inside the real application: its dropdowns, the
// preference changes that reach its form document through the action host
// while it is open, the preview, what is saved in "settings.json", and the
// committed texts that name no value.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "actions/operation_encoding.hpp"
#include "base/read_file.hpp"
#include "panes/shared/form_fields.hpp"
#include "areas/region_formats/region_options.hpp"
#include "panes/region_formats/region_pane.hpp"
#include "prefs/prefs.hpp"
#include "test_support.hpp"
#include "vesk_ui/testing/harness.hpp"
#include "vesk_ui/widgets/dropdown.hpp"
#include "vesk_ui/widgets/text.hpp"

namespace settings {
namespace {

using panes::RegionPane;

class RegionApp : public ::testing::Test {
protected:
    explicit RegionApp(std::string_view stored = {})
    {
        if (!stored.empty()) {
            std::filesystem::create_directories(settings_file().parent_path());
            std::ofstream(settings_file()) << stored;
        }
        app.harness.run_until_settled(20);
        EXPECT_TRUE(app.harness.start_action("settings.section:region_formats", "open").has_value());
        app.harness.run_until_settled(20);
    }

    std::filesystem::path settings_file() const { return app.home.path() / "config" / "vesk" / "settings.json"; }
    prefs::Locale stored() const { return prefs::load_locale_at(settings_file()); }
    RegionPane& pane()
    {
        auto found = app.harness.find_by_type("RegionPane");
        EXPECT_EQ(found.size(), 1u);
        return *dynamic_cast<RegionPane*>(found.front());
    }
    std::optional<std::string> form_text(std::string_view key) { return panes::fields::read_text(pane().form(), key); }
    bool shows(std::string_view text)
    {
        for (auto* widget : app.harness.find_by_type("Text"))
            if (dynamic_cast<vesk_ui::Text*>(widget)->text == text)
                return true;
        return false;
    }
    vesk_ui::Dropdown& dropdown(std::string_view id)
    {
        return *dynamic_cast<vesk_ui::Dropdown*>(app.harness.find_by_id(id));
    }
    // A preference change straight through the host, as another component
    // sends it, polled to its end: "completed: …" or "failed: …".
    std::string set(std::string_view key, std::string_view text)
    {
        std::string payload = R"({"SetSetting":{"key":")" + std::string(key) + R"(","value":{"Text":")" +
                              std::string(text) + R"("}}})";
        return testing::ended_in_words(app.harness, app.harness.start_operation(0, actions::settings_action_id, payload));
    }
    // Frames until every change on its way to its store has its answer.
    void settle() { ASSERT_TRUE(testing::settle_executor(app.harness, *app.app)); }

    testing::AppHarness app;
};

TEST_F(RegionApp, AnnouncesItsValuesWithoutSaving)
{
    EXPECT_EQ(form_text("region.currency"), "USD");
    EXPECT_EQ(form_text("region.date_format"), "ISO (2023-03-15)");
    EXPECT_EQ(form_text("region.first_day"), "Monday");
    EXPECT_EQ(pane().saves(), 0u);
    EXPECT_FALSE(std::filesystem::exists(settings_file()));
    EXPECT_TRUE(shows("$1,234,567.89"));
    EXPECT_TRUE(shows("2023-03-15"));
    EXPECT_TRUE(shows("21 \u00b0C"));
}

TEST_F(RegionApp, ADropdownChoiceIsAdoptedSavedAndPreviewed)
{
    auto& currency = dropdown("region.currency");
    ASSERT_TRUE(currency.select(1));  // EUR
    settle();
    auto& number = dropdown("region.number_style");
    ASSERT_TRUE(number.select(1));  // 1.234.567,89
    settle();

    EXPECT_EQ(stored().currency, prefs::Currency::Eur);
    EXPECT_EQ(stored().number_style, prefs::NumberStyle::DecimalComma);
    EXPECT_EQ(form_text("region.currency"), "EUR");
    EXPECT_TRUE(shows("\u20ac1.234.567,89"));
    const auto saves = pane().saves();
    app.harness.run_until_settled(20);
    EXPECT_EQ(pane().saves(), saves);  // nothing more to save
}

TEST_F(RegionApp, ChangesFromTheActionHostWhileOpen)
{
    auto started = app.harness.start_action("settings.section:region_formats", "date",
                                            vesk_actions::ActionArgs().with("choice", std::string("US (03/15/2023)")));
    ASSERT_TRUE(started.has_value());
    EXPECT_EQ(testing::ended_in_words(app.harness, *started), "completed: Date format set to US (03/15/2023).");
    EXPECT_EQ(stored().date_format, prefs::DateFormat::Us);
    EXPECT_EQ(form_text("region.date_format.edit"), "US (03/15/2023)");
    EXPECT_TRUE(shows("03/15/2023"));

    // A currency code in other letters is adopted; the committed text is
    // written back as the code, so it is saved once and not again.
    EXPECT_EQ(set("region.currency", "chf"), "completed: Currency set to CHF.");
    EXPECT_EQ(stored().currency, prefs::Currency::Chf);
    EXPECT_EQ(form_text("region.currency"), "CHF");
    EXPECT_TRUE(shows("CHF1,234,567.89"));
    const auto saves = pane().saves();
    app.harness.run_until_settled(20);
    EXPECT_EQ(pane().saves(), saves);
}

TEST_F(RegionApp, RefusesBadInputAndChangesNothing)
{
    // Outside the setting key space, or no text at all.
    for (auto [key, text] : {std::pair<std::string_view, std::string_view>{"region.colour", "Blue"},
                             {"region.currency", ""}}) {
        EXPECT_TRUE(set(key, text).starts_with("failed: ")) << key;
    }
    // A choice the catalogue does not offer.
    EXPECT_FALSE(app.harness.start_action("settings.section:region_formats", "currency",
                                          vesk_actions::ActionArgs().with("choice", std::string("XYZ"))));
    // A label that is no option is refused, never adopted.
    EXPECT_TRUE(set("region.date_format", "US").starts_with("failed: "));
    EXPECT_EQ(pane().locale(), prefs::Locale{});
    EXPECT_EQ(form_text("region.date_format"), "ISO (2023-03-15)");
    EXPECT_EQ(pane().saves(), 0u);
    EXPECT_FALSE(std::filesystem::exists(settings_file()));
}

class StoredRegion : public RegionApp {
protected:
    StoredRegion() : RegionApp(R"({"version":1,"locale":{"date_format":"US","time_format":"H12"}})") {}
};

TEST_F(StoredRegion, ARequestWithoutAChoiceLeavesTheStoredValue)
{
    EXPECT_EQ(form_text("region.date_format"), "US (03/15/2023)");
    EXPECT_TRUE(shows("2:05 PM"));
    // Shown as chosen, not as a hint for a drop-down without a choice.
    auto* date = dynamic_cast<vesk_ui::Dropdown*>(app.harness.find_by_id("region.date"));
    ASSERT_NE(date, nullptr);
    ASSERT_LT(date->selected(), date->options().size());
    EXPECT_EQ(date->options()[date->selected()], "US (03/15/2023)");
    const std::string before = vesk::read_file(settings_file()).value_or("");

    // A request without a choice asks for the value in force: it changes
    // nothing and says so.
    auto started = app.harness.start_action("settings.section:region_formats", "date");
    ASSERT_TRUE(started.has_value()) << started.error().text;
    EXPECT_EQ(testing::ended_in_words(app.harness, *started), "completed: Date format is already US (03/15/2023).");
    EXPECT_EQ(pane().locale().date_format, prefs::DateFormat::Us);
    EXPECT_EQ(form_text("region.date_format"), "US (03/15/2023)");
    EXPECT_EQ(vesk::read_file(settings_file()).value_or(""), before);
    EXPECT_EQ(pane().saves(), 0u);
}

TEST_F(RegionApp, EveryDropdownHasANameAndTheChangeContextNamesThePane)
{
    auto json = app.harness.accessibility_json();
    for (std::string_view label :
         {"Currency", "Date format", "Time format", "Measurement", "Number format", "First day of week"})
        EXPECT_NE(json.find(std::string("\"") + std::string(label) + "\""), std::string::npos) << label;
    ASSERT_TRUE(app.harness.click_id("region.measurement"));
    auto context = pane().take_change_context();
    ASSERT_TRUE(context);
    EXPECT_EQ(context->resource->id, "settings.preference:region");
    EXPECT_FALSE(pane().take_change_context());
}

TEST(RegionOptions, LabelsCodesAndPreviews)
{
    using namespace areas::region_formats;
    EXPECT_EQ(parse_currency("eur"), prefs::Currency::Eur);
    EXPECT_EQ(parse_currency("Eur"), prefs::Currency::Eur);
    EXPECT_FALSE(parse_currency("euro"));
    EXPECT_EQ(amount_preview(prefs::NumberStyle::DecimalComma, prefs::Currency::Eur), "\u20ac1.234.567,89");
    EXPECT_EQ(amount_preview(prefs::NumberStyle::DecimalPoint, prefs::Currency::Chf), "CHF1,234,567.89");
    EXPECT_EQ(date_format_label(prefs::DateFormat::Long), "Long (15 Mar 2023)");
    prefs::Locale locale;
    EXPECT_FALSE(adopt_label(locale, Field::DateFormat, "ISO"));
    EXPECT_FALSE(adopt_label(locale, Field::DateFormat, "us (03/15/2023)"));
    EXPECT_TRUE(adopt_label(locale, Field::TimeFormat, "12-hour (2:05 PM)"));
    EXPECT_EQ(locale.time_format, prefs::HourCycle::H12);
    EXPECT_EQ(label_of(locale, Field::TimeFormat), "12-hour (2:05 PM)");
}

} // namespace
} // namespace settings
