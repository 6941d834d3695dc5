#include "vesk_test_source_dir.hpp"
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "areas/mouse_keyboard/keyboard_layouts.hpp"
#include "sim/testing.hpp"

namespace {

namespace fs = std::filesystem;
using settings::areas::mouse_keyboard::arrange_layouts;
using settings::areas::mouse_keyboard::built_in_layouts;
using settings::areas::mouse_keyboard::installed_keyboard_layouts;
using settings::areas::mouse_keyboard::LayoutEntry;
using settings::areas::mouse_keyboard::read_rules_file;

fs::path fixture(std::string_view name)
{
    return fs::path(vesk_test_source_dir()) / "../../tests/panes/mouse_keyboard/fixtures" / name;
}

const std::string dash = " \u2014 ";

// A system root holding the given files as the two rules files.
struct RulesRoot {
    sim::testing::TempDir dir;

    void put(std::string_view rules_name, const fs::path& source)
    {
        const fs::path target = dir.path() / "usr/share/X11/xkb/rules" / rules_name;
        fs::create_directories(target.parent_path());
        fs::copy_file(source, target, fs::copy_options::overwrite_existing);
    }
    vesk::SystemPaths paths() const { return vesk::SystemPaths(dir.path()); }
};

TEST(KeyboardLayoutRules, ReadsLayoutsAndVariantsWithTheirParent)
{
    auto entries = read_rules_file(fixture("small_rules.xml"));
    ASSERT_TRUE(entries.has_value());
    const std::vector<LayoutEntry> expected = {
        {"us", "English (US)"},
        {"us:dvorak", "English (US)" + dash + "Dvorak"},
        // A variant without a description is named after its name.
        {"us:plain", "English (US)" + dash + "plain"},
        {"cz", "Czech"},
        // References in a label are decoded; a variant described whole
        // does not say its language twice.
        {"cz:bksl", "Czech (with <\\|> key)"},
        {"be", "Belgian"},
        {"bepo", "bépo"},
        // The second listing of "us" is read; arranging drops it.
        {"us", "English again"},
    };
    EXPECT_EQ(*entries, expected);
}

TEST(KeyboardLayoutRules, UnusableFilesGiveNothing)
{
    for (std::string_view name : {"truncated_rules.xml", "no_layouts.xml", "missing.xml"})
        EXPECT_FALSE(read_rules_file(fixture(name)).has_value()) << name;
}

TEST(KeyboardLayoutRules, ArrangingDropsRepeatsSortsAndDisambiguates)
{
    auto arranged = arrange_layouts({
        {"us", "English"},
        {"bepo", "bépo"},
        {"gb", "English"},
        {"be", "Belgian"},
        {"us", "English (again)"},
        {"bg", "bulgarian"},
    });
    const std::vector<LayoutEntry> expected = {
        {"be", "Belgian"},
        // An accented letter sorts after every ASCII letter at its place.
        {"bg", "bulgarian"},
        {"bepo", "bépo"},
        {"us", "English \u00B7 us"},
        {"gb", "English \u00B7 gb"},
    };
    EXPECT_EQ(arranged, expected);
}

TEST(KeyboardLayoutCatalogue, FirstUsableRulesFileWinsElseTheBuiltInList)
{
    {
        RulesRoot root; // neither file
        EXPECT_EQ(installed_keyboard_layouts(root.paths()), built_in_layouts());
        ASSERT_EQ(built_in_layouts().size(), 16u);
        EXPECT_EQ(built_in_layouts()[2], (LayoutEntry{"us:colemak", "English (US)" + dash + "Colemak"}));
    }
    {
        RulesRoot root; // a truncated evdev.xml and no base.xml
        root.put("evdev.xml", fixture("truncated_rules.xml"));
        EXPECT_EQ(installed_keyboard_layouts(root.paths()), built_in_layouts());
    }
    {
        RulesRoot root; // evdev.xml without layouts: base.xml is read
        root.put("evdev.xml", fixture("no_layouts.xml"));
        root.put("base.xml", fixture("same_labels.xml"));
        const std::vector<LayoutEntry> expected = {
            {"us", "English \u00B7 us"}, {"gb", "English \u00B7 gb"}, {"de", "German"}};
        EXPECT_EQ(installed_keyboard_layouts(root.paths()), expected);
    }
}

// The rules the xkb-data package installs on this machine.
TEST(KeyboardLayoutCatalogue, ReadsTheInstalledRules)
{
    if (!fs::exists(settings::areas::mouse_keyboard::evdev_rules))
        GTEST_SKIP() << "xkb-data is not installed";
    auto layouts = installed_keyboard_layouts(vesk::SystemPaths("/"));
    ASSERT_GT(layouts.size(), 100u);
    auto find = [&](std::string_view id) {
        return std::find_if(layouts.begin(), layouts.end(), [&](const LayoutEntry& e) { return e.id == id; });
    };
    ASSERT_NE(find("us"), layouts.end());
    EXPECT_EQ(find("us")->label, "English (US)");
    ASSERT_NE(find("us:dvorak"), layouts.end());
    // The rules describe the variant whole: its language is said once.
    EXPECT_EQ(find("us:dvorak")->label, "English (Dvorak)");
    for (const auto& entry : layouts) {
        const auto joined = entry.label.find(dash);
        if (joined == std::string::npos)
            continue;
        const std::string language = entry.label.substr(0, entry.label.find_first_of(" (", 0));
        EXPECT_NE(entry.label.substr(joined + dash.size()).rfind(language, 0), 0u) << entry.label;
    }
    ASSERT_NE(find("de"), layouts.end());
    EXPECT_EQ(find("de")->label, "German");
    for (const auto& entry : layouts) {
        EXPECT_EQ(entry.label.find("&lt;"), std::string::npos) << entry.id;
        EXPECT_EQ(entry.label.find("&amp;"), std::string::npos) << entry.id;
    }
    // Ids are unique.
    std::set<std::string> ids;
    for (const auto& entry : layouts)
        EXPECT_TRUE(ids.insert(entry.id).second) << entry.id;
}

} // namespace
