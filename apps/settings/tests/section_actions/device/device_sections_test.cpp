/*
 * Builds the whole action catalogue with the device section builder plugged in and checks which
 * sections gain actions beyond "open". The fixture points XDG_CONFIG_HOME at a temporary folder
 * before the catalogue is built and puts the old value back afterwards.
 */
#include "section_actions/device/device_sections.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "accounts/account_store.hpp"
#include "sim/testing.hpp"
#include "prefs/prefs.hpp"
#include "test_support.hpp"

namespace {

using namespace settings::section_actions::device;
using testing::ElementsAre;

// "settings.json" is read from a configuration folder of the test's own.
class DeviceSections : public testing::Test {
protected:
    DeviceSections()
    {
        // The value is copied into a string because the pointer from getenv may not outlive the
        // setenv below.
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            old_ = old;
        ::setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
    }
    // A variable that was not set is removed again, not left empty. dir_ is destroyed after this
    // body, when the variable no longer names it.
    ~DeviceSections() override
    {
        if (old_)
            ::setenv("XDG_CONFIG_HOME", old_->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }

private:
    sim::testing::TempDir dir_;
    std::optional<std::string> old_;
};

TEST_F(DeviceSections, TheCatalogueOffersTheDeviceSectionsAfterOpen)
{
    DeviceLiveState live;
    // Without a snapshot the displays section still has its own actions, so it stays in the list
    // expected below.
    live.display_snapshot = [] { return std::nullopt; };
    live.installed_layouts = [] { return std::vector<InstalledLayout>{{"us", "English (US)"}}; };
    const collab_doc::Document form;
    const std::vector<accounts::Account> accounts;
    const auto root = settings::actions::catalogue_root(form, accounts, device_section_builder(live));
    ASSERT_EQ(root.size(), 1u);
    std::vector<std::string> built;
    for (const auto& section : root[0].children) {
        ASSERT_FALSE(section.actions.empty()) << section.id;
        EXPECT_EQ(section.actions[0].verb, "open") << section.id;
        if (section.actions.size() > 1)
            built.push_back(section.id);
    }
    EXPECT_THAT(built, ElementsAre("settings.section:network", "settings.section:bluetooth",
                                   "settings.section:sound", "settings.section:displays",
                                   "settings.section:mouse_keyboard", "settings.section:power",
                                   "settings.section:time_date", "settings.section:updates"));
    const auto* sound = root[0].find("settings.section:sound");
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->actions.size(), 10u);  // "open" and the nine fixed actions of an empty graph
    // The one layout given above becomes a resource, with its code in the id.
    EXPECT_NE(root[0].find("settings.input-source:us"), nullptr);
}

} // namespace
