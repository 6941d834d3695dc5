#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <cstdlib>

#include "catalogue/preference_action.hpp"
#include "catalogue/preference_keys.hpp"
#include "pane_id.hpp"
#include "panes/shared/preference_changes.hpp"

namespace settings {
namespace {

using actions::PreferenceStore;
using actions::PreferenceType;
using actions::SettingsAction;
using actions::SettingValue;

// A key of each declaration, with a family's item filled in.
std::string sample_key(const actions::PreferenceKey& declaration)
{
    if (declaration.match == actions::KeyMatch::Exact)
        return std::string(declaration.key);
    switch (declaration.store) {
    case PreferenceStore::Shortcut: return std::string(actions::shortcut_setting_keys.front());
    case PreferenceStore::DefaultApp: return "default_apps.scheme.mailto";
    default: return std::string(declaration.key) + "org.example.Mail" + std::string(declaration.suffix);
    }
}

class PreferenceKeys : public ::testing::Test {
protected:
    std::filesystem::path folder;
    preference_changes::Stores stores;

    void SetUp() override
    {
        // A folder of this test's own: CTest runs each case in a process of
        // its own, side by side.
        std::string pattern = (std::filesystem::path(::testing::TempDir()) / "preference-keys-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        stores.settings_file = folder / "settings.json";
        stores.default_apps_file = folder / "default-apps.json";
        stores.shortcuts_file = folder / "shortcuts.json";
        stores.desktop_controls_file = folder / "desktop-controls.json";
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
};

// Every declared key reaches a store: it may refuse the value in its own
// words, but never as an unknown key, and nothing escapes as an exception.
TEST_F(PreferenceKeys, EveryDeclaredKeyReachesItsStore)
{
    for (const auto& declaration : actions::preference_keys()) {
        const std::string key = sample_key(declaration);
        SCOPED_TRACE(key);
        ASSERT_EQ(actions::preference_key(key), &declaration);
        EXPECT_EQ(actions::section_of_key(key), declaration.section);
        const SettingValue value = declaration.type == PreferenceType::Bool ? SettingValue(true)
                                                                            : SettingValue(std::string("Nonsense"));
        auto stored = preference_changes::store(SettingsAction::SetSetting{key, value}, stores);
        if (!stored) {
            EXPECT_FALSE(stored.error().text.starts_with(actions::invalid_target_prefix)) << stored.error().text;
        }
    }
}

TEST_F(PreferenceKeys, AKeyWithoutADeclarationIsRefusedWithASentence)
{
    const std::string undeclared[] = {"notifications.snooze", "appearance.wallpaper", "region.calendar",
                                      "shortcuts.unknown", "text.autocomplete", "a11y.text_size.edit"};
    for (const auto& key : undeclared) {
        SCOPED_TRACE(key);
        EXPECT_EQ(actions::preference_key(key), nullptr);
        EXPECT_EQ(actions::section_of_key(key), std::nullopt);
        auto stored = preference_changes::store(SettingsAction::SetSetting{key, SettingValue(true)}, stores);
        ASSERT_FALSE(stored);
        EXPECT_EQ(stored.error().text, std::string(actions::invalid_target_prefix) + key);
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "settings.json"));
}

// The declarations are spread over the sections' rows: no two of them
// claim the same key, so no key reaches a store its section did not choose.
TEST_F(PreferenceKeys, NoTwoSectionsDeclareTheSameKey)
{
    const auto all = actions::preference_keys();
    for (std::size_t i = 0; i < all.size(); ++i)
        for (std::size_t j = i + 1; j < all.size(); ++j)
            EXPECT_FALSE(all[i].match == all[j].match && all[i].key == all[j].key && all[i].suffix == all[j].suffix)
                << all[i].key << all[i].suffix;
}

TEST_F(PreferenceKeys, DeclaredKeysNameTheSectionThatShowsThem)
{
    struct Case {
        std::string_view key;
        PaneId section;
    };
    const Case cases[] = {
        {"appearance.theme", sections::appearance},
        {"a11y.high_contrast", sections::accessibility},
        {"notifications.app.org.example.Mail.mute", sections::notifications},
        {"region.first_day", sections::region_formats},
        {"default_apps.mime.text.html", sections::default_apps},
        {"shortcuts.vim_mode", sections::keyboard_shortcuts},
        {"shortcuts.lock", sections::keyboard_shortcuts},
        {"text.check_spelling", sections::mouse_keyboard},
    };
    for (const auto& c : cases)
        EXPECT_EQ(actions::section_of_key(c.key), c.section) << c.key;
}

} // namespace
} // namespace settings
