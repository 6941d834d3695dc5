// What a new reading of settings.json does to the page on screen: a page
// that takes readings itself stays, any other is built again when the
// reading differs in what it shows, and the reading of the window's own
// write never builds the page again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "catalogue/preference_action.hpp"
#include "page_reading.hpp"
#include "panes/shared/preference_changes.hpp"

namespace settings {
namespace {

using actions::SettingsAction;
using Step = PageReading::Step;

// Gives each test its own temporary folder with a settings.json that already stores Dark, so a
// later switch to Light or Nord really changes the file. The tests then alternate three steps:
// store a change, let the cache read it, and ask the page what to do.
class PageReadingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the unique name over the six X characters, so it needs a writable string,
        // and the pattern names the real folder only after the call.
        std::string pattern = (std::filesystem::path(::testing::TempDir()) / "page-reading-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        stores_.settings_file = folder_ / "settings.json";
        // Must come after settings_file is set, because the store call writes through stores_.
        set_theme("Dark");
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    void set_theme(std::string_view theme)
    {
        auto stored = preference_changes::store(SettingsAction::set_text("appearance.theme", std::string(theme)), stores_);
        ASSERT_TRUE(stored) << stored.error().text;
    }
    void set_high_contrast(bool on)
    {
        auto stored = preference_changes::store(SettingsAction::set_bool("a11y.high_contrast", on), stores_);
        ASSERT_TRUE(stored) << stored.error().text;
    }

    std::filesystem::path folder_;
    preference_changes::Stores stores_;
};

TEST_F(PageReadingTest, ANewReadingBuildsAgainOnlyAPageThatShowsItAndDoesNotTakeItItself)
{
    static constexpr std::string_view appearance[] = {"appearance"};
    static constexpr std::string_view updates[] = {"updates"};
    struct Case {
        std::string_view what;
        std::span<const std::string_view> shown;
        PageFollows follows;
        Step step;
    };
    // The same switch from Dark to Light meets each page. Only a page that both shows appearance
    // and follows by rebuild gets Rebuild; changing either one gives Keep.
    const Case cases[] = {
        {"a page that shows the change", appearance, PageFollows::ByRebuild, Step::Rebuild},
        {"a page that takes readings itself", appearance, PageFollows::Itself, Step::Keep},
        {"a page that shows another section", updates, PageFollows::ByRebuild, Step::Keep},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before left Light in the file. Without going back to Dark, the switch to Light
        // below would change nothing and there would be no new reading to follow.
        set_theme("Dark");
        prefs::CachedPrefs cache(*stores_.settings_file);
        (void)cache.get();
        PageReading page;
        // Ties the page to the reading just taken, so the first follow() after the switch has a
        // difference to find.
        page.built(&cache, std::nullopt);
        set_theme("Light");
        (void)cache.get();
        EXPECT_EQ(page.follow(cache, c.shown, std::nullopt, c.follows, OwnChange::None), c.step);
        // Each reading is followed once.
        EXPECT_EQ(page.follow(cache, c.shown, std::nullopt, c.follows, OwnChange::None), Step::Keep);
    }
}

TEST_F(PageReadingTest, TheReadingOfTheWindowsOwnWriteKeepsThePageButAnotherProgramsLaterOneDoesNot)
{
    static constexpr std::string_view shown[] = {"appearance"};
    prefs::CachedPrefs cache(*stores_.settings_file);
    (void)cache.get();
    PageReading page;
    page.built(&cache, std::nullopt);
    // The page's own change is on its way, then stored.
    EXPECT_EQ(page.follow(cache, shown, std::nullopt, PageFollows::ByRebuild, OwnChange::OnItsWay), Step::Keep);
    set_theme("Light");
    (void)cache.get();
    // The change is no longer on its way, yet Light keeps the page, because the call before it
    // announced an own write and this is the first reading since.
    EXPECT_EQ(page.follow(cache, shown, std::nullopt, PageFollows::ByRebuild, OwnChange::None), Step::Keep);
    // Another program's change after it is shown.
    set_theme("Nord");
    (void)cache.get();
    // An announced write covers one reading only. Light used it up, so Nord counts as a change
    // from outside and rebuilds the page.
    EXPECT_EQ(page.follow(cache, shown, std::nullopt, PageFollows::ByRebuild, OwnChange::None), Step::Rebuild);
}

TEST_F(PageReadingTest, AnOwnChangeThatWroteNothingLeavesTheNextReadingToBeShown)
{
    static constexpr std::string_view shown[] = {"appearance"};
    prefs::CachedPrefs cache(*stores_.settings_file);
    (void)cache.get();
    PageReading page;
    page.built(&cache, std::nullopt);
    // "Already Dark": nothing was written, and the file was looked at since.
    EXPECT_EQ(page.follow(cache, shown, std::nullopt, PageFollows::ByRebuild, OwnChange::OnItsWay), Step::Keep);
    // No new reading has come in, so this call ends the wait for an own write. If the wait lasted,
    // Light below would pass for the window's own change and the page would go on showing Dark.
    EXPECT_EQ(page.follow(cache, shown, std::nullopt, PageFollows::ByRebuild, OwnChange::None), Step::Keep);
    set_theme("Light");
    (void)cache.get();
    EXPECT_EQ(page.follow(cache, shown, std::nullopt, PageFollows::ByRebuild, OwnChange::None), Step::Rebuild);
}

TEST_F(PageReadingTest, ASectionThatStopsReadingBuildsAgainAlsoAPageThatTakesReadingsItself)
{
    static constexpr std::string_view shown[] = {"appearance"};
    prefs::CachedPrefs cache(*stores_.settings_file);
    (void)cache.get();
    PageReading page;
    page.built(&cache, std::nullopt);
    set_high_contrast(true);
    (void)cache.get();
    // The page was built with nullopt here and now gets an error text. That outweighs
    // PageFollows::Itself, which kept the page in the first test when only the theme had changed.
    EXPECT_EQ(page.follow(cache, shown, std::string("not JSON"), PageFollows::Itself, OwnChange::None), Step::Rebuild);
}

} // namespace
} // namespace settings
