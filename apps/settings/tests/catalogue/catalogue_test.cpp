/*
 * Checks the tree of resources Settings offers: one root, a section for each pane in sidebar
 * order, and the items below the sections. Two routes are compared: catalogue_root builds the
 * whole tree, while resolve_resource answers for a single id and does no more work than that id
 * needs. A section builder passed to either route adds actions and items to a section, and the
 * last case counts how often it is asked. The cases on prefixes, search order and addresses need
 * no document and run without the fixture.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "pane_id.hpp"
#include "catalogue/catalogue.hpp"
#include "collab_doc/document.hpp"
#include "prefs/prefs.hpp"
#include "accounts/account_store.hpp"

using namespace settings;
using namespace settings::actions;
using vesk_actions::Resource;

namespace {

// The catalogue reads "settings.json": keep it away from the real one.
class Catalogue : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs that run at the same time out of each other's
        // directory.
        root_ = std::filesystem::temp_directory_path() / ("vesk-catalogue-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root_);
        // Copied into a string at once, since the pointer from getenv may not outlive the setenv
        // below. An unset variable leaves old_ empty, which differs from one that is set to an
        // empty text.
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            old_ = old;
        ::setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
    }
    void TearDown() override
    {
        // A variable that was unset before must be unset again, not set to an empty text. The
        // environment is put back before the directory goes, so it does not name a removed path.
        if (old_)
            ::setenv("XDG_CONFIG_HOME", old_->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(root_);
    }

    // No case writes to the document or the account list, so the catalogue is built from an empty
    // document and no accounts.
    collab_doc::Document form;
    std::vector<accounts::Account> accounts;
    std::filesystem::path root_;
    std::optional<std::string> old_;
};

// The sections' slugs in the order the sidebar lists them.
std::vector<std::string> sidebar_slugs()
{
    std::vector<std::string> slugs;
    for (std::uint8_t id : sidebar_order)
        slugs.emplace_back(PaneId(id).slug());
    return slugs;
}

} // namespace

TEST_F(Catalogue, ResourcesAreOneRootWithTheSectionsInSidebarOrder)
{
    const auto resources = catalogue_root(form, accounts);
    ASSERT_EQ(resources.size(), 1u);
    const Resource& root = resources.front();
    EXPECT_EQ(root.id, "settings.root");
    EXPECT_EQ(root.kind, "settings.root");
    EXPECT_EQ(root.title, "Settings");
    const auto slugs = sidebar_slugs();
    // An assertion and not an expectation, because the loop below indexes the children by the
    // slugs' positions.
    ASSERT_EQ(root.children.size(), slugs.size());
    for (std::size_t i = 0; i < slugs.size(); ++i) {
        const Resource& section = root.children[i];
        EXPECT_EQ(section.id, "settings.section:" + slugs[i]);
        ASSERT_FALSE(section.actions.empty()) << section.id;
        const auto& open = section.actions.front();
        EXPECT_EQ(open.verb, "open");
        EXPECT_EQ(open.label, "Open " + section.title);
        EXPECT_EQ(open.kind, 2);
        EXPECT_EQ(open.operation_id, "settings.open-pane");
        EXPECT_EQ(open.effects, (vesk_actions::EffectProperties{0, 0, 0, 0, 1}));
        EXPECT_TRUE(open.params.empty());
        EXPECT_FALSE(open.contract.has_value());
        // The payload is the slug as a JSON string, quotes included: the Network section gives
        // "network" with its quotation marks.
        EXPECT_EQ(open.resolve({}), (vesk_actions::EncodedAction{"settings.open-pane", "\"" + slugs[i] + "\""}));
    }
    // The loop follows sidebar_order itself and would agree with any reordering of it. These two
    // titles pin the ends of the list independently.
    EXPECT_EQ(root.children.front().title, "Network");
    EXPECT_EQ(root.children.back().title, "About");
}

TEST_F(Catalogue, FullAndLightSectionsDifferOnlyInTheirKinds)
{
    // Copied out of the temporary vector; a reference to its front would dangle after this
    // statement.
    const Resource full = catalogue_root(form, accounts).front();
    const auto light = resolve_resource(form, accounts, "settings.root");
    ASSERT_TRUE(light.has_value());
    ASSERT_EQ(light->children.size(), std::size_t{PaneId::count});
    // In the light root each section carries its "open" action and nothing else, and has the plain
    // kind even where the full tree gives it one of its own.
    for (std::size_t i = 0; i < PaneId::count; ++i) {
        const Resource& section = light->children[i];
        EXPECT_EQ(section.id, full.children[i].id);
        EXPECT_EQ(section.kind, "settings.section") << section.id;
        ASSERT_EQ(section.actions.size(), 1u);
        EXPECT_EQ(section.actions.front().verb, "open");
        EXPECT_TRUE(section.children.empty());
    }
    struct Case {
        const char* id;
        const char* kind;
    };
    // The first three sections have a kind of their own, both in the full tree and when resolved
    // by their own id; "sound" stands for those that keep the plain kind.
    const Case special[] = {{"settings.section:default-apps", "settings.default-apps"},
                            {"settings.section:external_accounts", "settings.accounts"},
                            {"settings.section:agent_models", "settings.agent-models"},
                            {"settings.section:sound", "settings.section"}};
    for (const auto& c : special) {
        EXPECT_EQ(full.find(c.id)->kind, c.kind);
        auto resolved = resolve_resource(form, accounts, c.id);
        ASSERT_TRUE(resolved.has_value()) << c.id;
        EXPECT_EQ(resolved->kind, c.kind);
        EXPECT_EQ(resolved->actions.front().verb, "open");
    }
}

TEST_F(Catalogue, UnknownIdsResolveToNothing)
{
    // The ids fail in different ways: a kind used as an id, a slug no section has, an empty slug,
    // an empty id, and items. The recommendation id does have an owning section, but no builder is
    // passed here, so that section has no such item.
    for (std::string_view id : {"settings.default-apps", "settings.section:nope", "settings.audio-device:card0",
                                "settings.printer:Office", "settings.agent-model-recommendation:pkg", "",
                                "vesk.control:x", "settings.section:"})
        EXPECT_FALSE(resolve_resource(form, accounts, id).has_value()) << id;
}

TEST(CatalogueItems, EachPrefixHasOneOwner)
{
    struct Case {
        const char* id;
        std::optional<std::string_view> owner_slug;
    };
    // Ownership is read from the text before the colon, so the items need not exist.
    // "settings.agent-model:" and "settings.agent-model-recommendation:" begin alike and are still
    // separate prefixes, and "settings.user" without its colon belongs to nobody.
    const Case cases[] = {
        {"settings.default-app:text/html", "default-apps"},
        {"settings.account:mail-1", "external_accounts"},
        {"settings.notification-app:org.example.Mail", "notifications"},
        {"settings.audio-recording:7", "sound"},
        {"settings.display-output:DP-1", "displays"},
        {"settings.input-source:us", "mouse_keyboard"},
        {"settings.bluetooth-device:/org/bluez/hci0", "bluetooth"},
        {"settings.print-job:12", "printers"},
        {"settings.user:ann", "users"},
        {"settings.device-mesh-workspace:42", "devices_sync"},
        {"settings.agent-model-recommendation:pkg", "agent_models"},
        {"settings.agent-model:pkg", "agent_models"},
        {"settings.agent-provider:anthropic", "agent_models"},
        {"settings.audio-device:card0", std::nullopt},
        {"settings.user", std::nullopt},
    };
    for (const auto& c : cases) {
        auto owner = owner_of_item(c.id);
        ASSERT_EQ(owner.has_value(), c.owner_slug.has_value()) << c.id;
        // Both sides may rightly be empty, as in the last two rows, and then there is no slug to
        // compare.
        if (owner) {
            EXPECT_EQ(owner->slug(), *c.owner_slug) << c.id;
        }
    }
}

TEST(CatalogueItems, FindResourceIsDepthFirstPreOrder)
{
    // The id "c" occurs twice on purpose. Pre-order visits a, b, then the "c" under b, so "deep"
    // wins; a search level by level would meet "shallow" first.
    Resource tree = Resource("a", "k", "A")
                        .with_child(Resource("b", "k", "first").with_child(Resource("c", "k", "deep")))
                        .with_child(Resource("c", "k", "shallow"));
    EXPECT_EQ(find_resource(tree, "c")->title, "deep");
    EXPECT_EQ(find_resource(tree, "a")->children.size(), 2u);
    EXPECT_FALSE(find_resource(tree, "d").has_value());
}

TEST(SectionAddresses, NameTheOpenActionOfTheSection)
{
    const PaneId apps = *PaneId::from_slug("default-apps");
    EXPECT_EQ(section_resource_id(apps), "settings.section:default-apps");
    EXPECT_EQ(section_open_address(apps), (vesk_actions::ActionAddress{"settings.section:default-apps", "open"}));
    const Resource open = open_pane_resource(apps);
    EXPECT_EQ(open.kind, "settings.section");
    // The title is the section's display name and cannot be worked out from the slug
    // "default-apps".
    EXPECT_EQ(open.title, "Apps & Files");
    ASSERT_EQ(open.actions.size(), 1u);
    EXPECT_EQ(open.actions.front().resolve({}).payload, "\"default-apps\"");
}

TEST_F(Catalogue, SectionBuildersFillTheirSectionsAfterOpen)
{
    int calls = 0;
    // Fills only the sound section and leaves "open" out of what it returns, so an "open" found
    // there must have been added by the catalogue. The counter is captured by reference, which
    // lets the test read and reset it between steps.
    const SectionBuilder builder = [&](PaneId section, const SectionInputs&) -> std::optional<Resource> {
        ++calls;
        if (section.slug() != "sound")
            return std::nullopt;
        vesk_actions::ActionSpec mute;
        mute.verb = "output-mute";
        return Resource("settings.section:sound", "settings.section", "Sound")
            .with_action(mute)
            .with_child(Resource("settings.audio-output:41", "settings.audio-output", "Speakers"));
    };
    const Resource root = catalogue_root(form, accounts, builder).front();
    // The full tree asks the builder once for each section, including those it has nothing for.
    EXPECT_EQ(calls, int{PaneId::count});
    const Resource* sound = root.find("settings.section:sound");
    ASSERT_NE(sound, nullptr);
    ASSERT_EQ(sound->actions.size(), 2u);
    EXPECT_EQ(sound->actions[0].verb, "open");
    EXPECT_EQ(sound->actions[1].verb, "output-mute");
    // A section the builder declines still keeps its "open" action.
    EXPECT_EQ(root.find("settings.section:network")->actions.size(), 1u);

    // Resolution builds only the owning section.
    calls = 0;
    // The id's prefix leads to the sound section, the builder is asked for that one alone, and the
    // item is then found among its children.
    auto speakers = resolve_resource(form, accounts, "settings.audio-output:41", builder);
    ASSERT_TRUE(speakers.has_value());
    EXPECT_EQ(speakers->title, "Speakers");
    EXPECT_EQ(calls, 1);
    // Same prefix and same owner, but the built section holds only output 41, so a known prefix is
    // not enough to resolve.
    EXPECT_FALSE(resolve_resource(form, accounts, "settings.audio-output:42", builder).has_value());
    // The light root asks no builder.
    calls = 0;
    EXPECT_TRUE(resolve_resource(form, accounts, "settings.root", builder).has_value());
    EXPECT_EQ(calls, 0);
}
