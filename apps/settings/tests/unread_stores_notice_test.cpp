// A page whose store does not read says so: every page that shows a
// preference kept in settings.json, with the document cut short, stands
// under the notice that its saved settings could not be read; with one
// section of the wrong kind, only the pages that show that section do. The
// notice is the frame's, so no page can leave it out. External Accounts says
// its store cannot be read rather than that there are no accounts.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "actions/operation_encoding.hpp"
#include "base/read_file.hpp"
#include "section_list.hpp"
#include "section_row.hpp"
#include "test_support.hpp"
#include "widgets/status_banner.hpp"

namespace settings {
namespace {

// Whether the section keeps a preference in settings.json by its
// declarations: its row must then name the stored sections its page shows.
bool declares_a_key_kept_in_settings_json(const registry::SectionRow& row)
{
    using S = actions::PreferenceStore;
    return std::ranges::any_of(row.preference_keys, [](const actions::PreferenceKey& key) {
        return key.store != S::DefaultApp && key.store != S::Shortcut && key.store != S::DesktopControls;
    });
}

class UnreadStores : public ::testing::Test {
protected:
    std::filesystem::path config() const { return app.home.path() / "config" / "vesk"; }

    void write(const std::filesystem::path& file, const std::string& text)
    {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::trunc) << text;
    }

    void open(std::string_view slug)
    {
        ASSERT_TRUE(app.harness.start_action("settings.section:" + std::string(slug), "open").has_value());
        ASSERT_TRUE(testing::settle_executor(app.harness, *app.app));
    }

    // The sentences the page shows in the error style.
    std::set<std::string> errors()
    {
        std::set<std::string> said;
        for (auto* widget : app.harness.find_by_type("StatusBanner"))
            if (auto* banner = dynamic_cast<widgets::StatusBanner*>(widget);
                banner->tone() == widgets::StatusTone::Error && !banner->blank())
                said.insert(banner->text());
        return said;
    }

    bool says(std::string_view start, std::string_view part)
    {
        for (const auto& sentence : errors())
            if (sentence.starts_with(start) && sentence.find(part) != std::string::npos)
                return true;
        return false;
    }

    testing::AppHarness app;
};

TEST_F(UnreadStores, EveryPreferencePageSaysItsSavedSettingsDoNotRead)
{
    // Every page that keeps preferences in settings.json says which, and
    // only those pages do. The pages are the rows that name what they keep
    // there, so a new section is covered as its row says.
    const std::string cut = R"({"version":1,"display":{"night_light":true},"power":{"lock_min)";
    write(config() / "settings.json", cut);
    std::size_t saying = 0;
    for (std::uint8_t id : sidebar_order) {
        const registry::SectionRow& row = registry::row_of(PaneId(id));
        SCOPED_TRACE(row.slug);
        if (declares_a_key_kept_in_settings_json(row)) {
            EXPECT_FALSE(row.stored_words.empty()) << "its row declares a key kept in settings.json";
        }
        open(row.slug);
        if (row.stored_words.empty()) {
            // No frame's notice (Devices & Sync says in its own words that
            // its choices there do not read).
            EXPECT_FALSE(says("Your saved ", "until settings.json reads again"));
            continue;
        }
        ++saying;
        EXPECT_TRUE(says("Your saved " + std::string(row.stored_words),
                         "could not be read (settings.json does not read as JSON"));
    }
    // The rows do name what their pages keep.
    EXPECT_GT(saying, 0u);
    EXPECT_EQ(vesk::read_file(config() / "settings.json").value_or(""), cut);
}

TEST_F(UnreadStores, OneSectionOfTheWrongKindIsSaidOnThePagesThatShowIt)
{
    write(config() / "settings.json", R"({"version":1,"power":{"blank_minutes":"ten"},"display":{"night_light":true}})");
    open("power");
    EXPECT_TRUE(says("Your saved power settings could not be read", "blank_minutes"));
    open("displays");
    EXPECT_FALSE(says("Your saved ", "could not be read"));
}

// Time & Date keeps the clock format in settings.json and the time zone
// and automatic time on the device: the notice says which change waits, and
// the zone is changed while the clock format is refused.
TEST_F(UnreadStores, TimeAndDateSaysWhichChangeWaitsForTheFile)
{
    const std::string text = R"({"version":1,"locale":{"time_format":"sometimes"}})";
    write(config() / "settings.json", text);
    open("time_date");
    EXPECT_TRUE(says("Your saved clock settings could not be read",
                     "the clock format cannot be changed until settings.json reads again. The time zone and "
                     "automatic time are kept by this device and can still be changed."));
    EXPECT_FALSE(says("Your saved clock settings", "changes here cannot be saved"));

    auto answer = [&](std::string_view payload) {
        auto started = app.harness.start_operation(1, actions::time_date_operation_id, payload);
        return testing::ended_in_words(app.harness, started);
    };
    EXPECT_EQ(answer(R"({"SetTimezone":{"timezone":"Europe/Berlin"}})"), "completed: Time zone updated.");
    EXPECT_TRUE(answer(R"({"SetHourCycle":{"h24":false}})").starts_with("failed: could not persist clock format"));
    EXPECT_EQ(vesk::read_file(config() / "settings.json").value_or(""), text);
}

TEST_F(UnreadStores, AnAccountStoreThatDoesNotReadIsNotTakenForNoAccounts)
{
    const auto store = config() / "accounts" / "accounts.json";
    const std::string text = R"({"accounts":[{"id":"a1","type_id":"mail","display_name":"Work")";
    write(store, text);
    open("external_accounts");
    // Said once the page's worker has read the store.
    EXPECT_TRUE(app.harness.run_until([&] { return says("Your accounts could not be read", "accounts.json is left as it is"); }));
    EXPECT_FALSE(testing::shows_text(app.harness, "You have no accounts yet. Use \u201cAdd\u201d to connect your "
                                                  "first account."));
    EXPECT_EQ(vesk::read_file(store).value_or(""), text);
}

} // namespace
} // namespace settings
