// The application's section builder over the catalogue: the inputs each
// section reads from live state.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "accounts/account_store.hpp"
#include "base/testing/scoped_env.hpp"
#include "base/testing/temp_dir.hpp"
#include "catalogue/catalogue.hpp"
#include "collab_doc/document.hpp"
#include "os_actions/services.hpp"
#include "section_catalogue.hpp"
#include "sim/machine.hpp"
#include "sim/testing.hpp"
#include "sim_backend/services.hpp"
#include "vesk_ui/resource_query.hpp"

namespace settings {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::vector<std::string> child_ids(const vesk_actions::Resource& resource)
{
    std::vector<std::string> ids;
    for (const auto& child : resource.children)
        ids.push_back(child.id);
    return ids;
}

class SectionCatalogue : public ::testing::Test {
protected:
    void install(const std::string& id, const std::string& manifest)
    {
        const auto folder = data.path() / "vesk" / "apps" / id;
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "manifest.json") << manifest;
    }
    vesk_actions::Resource section(const actions::SectionBuilder& builder, std::string_view id)
    {
        auto found = actions::resolve_resource(form, accounts, id, builder);
        EXPECT_TRUE(found.has_value()) << id;
        return found ? std::move(*found) : vesk_actions::Resource();
    }

    vesk::testing::TempDir home;
    vesk::testing::TempDir data;
    vesk::testing::ScopedEnv config{"XDG_CONFIG_HOME", (home.path() / "config").string()};
    vesk::testing::ScopedEnv state{"XDG_STATE_HOME", (home.path() / "state").string()};
    vesk::testing::ScopedEnv data_home{"XDG_DATA_HOME", data.path().string()};
    const collab_doc::Document form;
    const std::vector<accounts::Account> accounts;
};

TEST_F(SectionCatalogue, AppsAndFilesOffersTheKindsInstalledPackagesOpen)
{
    install("org.example.reader", R"({"display_name": "Reader", "entrypoint": {"gui_bin": "bin/reader"},
                                      "file_extensions": ["pdf"], "url_schemes": ["mailto", "git+ssh"]})");
    install("org.example.viewer",
            R"({"entrypoint": {"gui_bin": "bin/viewer"}, "file_extensions": ["PDF"], "mime_types": ["image/png"]})");
    // Unreadable manifests, packages that open nothing and packages without
    // a window of their own are left out, not the whole list.
    install("org.example.broken", R"({"entrypoint": {"gui_bin": "bin/b"}, "file_extensions": 7})");
    install("org.example.tool", R"({"display_name": "Tool", "entrypoint": {"gui_bin": "bin/tool"}})");
    install("org.example.indexer", R"({"entrypoint": {"service_bin": "bin/indexer"}, "mime_types": ["text/csv"]})");

    // Asked as a caller's query: the registry is read beside the caller,
    // which is asked again once it is in.
    const auto builder = section_catalogue_builder({});
    const vesk_ui::WakeHandle wake;
    const auto apps = vesk_ui::answer_when_read(wake, std::chrono::seconds(30), [&](vesk_ui::ResourceQuery& query) {
        vesk_ui::ResourceQuery::Scope scope(query);
        return section(builder, "settings.section:default-apps");
    });
    EXPECT_THAT(child_ids(apps), ElementsAre("settings.default-app:ext:pdf", "settings.default-app:mime:image:png",
                                             "settings.default-app:scheme:mailto"));
}

TEST_F(SectionCatalogue, UsersAreTheMachinesPeopleButTheOneSignedIn)
{
    auto machine = sim::testing::machine_from(sim::Machine::seed_text());
    auto services = std::make_shared<const os_actions::Services>(sim_backend::services_over(machine));
    // Accounts are read from the system root the machine keeps, as on a
    // real system; the session is ada's.
    vesk::testing::TempDir root;
    ASSERT_TRUE(machine->publish_system_root(root.path()));
    vesk::testing::ScopedEnv system_root{"VESK_SYSTEM_ROOT", root.path().string()};
    vesk::testing::ScopedEnv user{"USER", "ada"};
    // Asked as a caller's query: the accounts are read beside the caller,
    // which is asked again once they are in.
    const auto builder = section_catalogue_builder({machine, services});
    const vesk_ui::WakeHandle wake;
    const auto users = vesk_ui::answer_when_read(wake, std::chrono::seconds(30), [&](vesk_ui::ResourceQuery& query) {
        vesk_ui::ResourceQuery::Scope scope(query);
        return section(builder, "settings.section:users");
    });
    EXPECT_THAT(child_ids(users), ElementsAre("settings.user:sam", "settings.user:milo"));
    ASSERT_EQ(users.children.size(), 2u);
    EXPECT_EQ(users.children[0].title, "Sam Carter");
}

TEST_F(SectionCatalogue, DevicesAndSyncOffersTheWorkspacesOfTheWorkspaceList)
{
    // Asked as a caller's query: the list is read beside the caller, which
    // is asked again once it is in, and read again when the file changed.
    const auto builder = section_catalogue_builder({});
    const vesk_ui::WakeHandle wake;
    const auto mesh_now = [&] {
        return vesk_ui::answer_when_read(wake, std::chrono::seconds(30), [&](vesk_ui::ResourceQuery& query) {
            vesk_ui::ResourceQuery::Scope scope(query);
            return section(builder, "settings.section:devices_sync");
        });
    };
    EXPECT_THAT(child_ids(mesh_now()), IsEmpty());

    std::filesystem::create_directories(home.path() / "config" / "vesk");
    std::ofstream(home.path() / "config" / "vesk" / "state.json")
        << R"({"workspaces": [{"id": 9, "name": "Studio"}, {"id": 4, "name": "Family"}, {"name": "no id"}]})";
    const auto mesh = mesh_now();
    EXPECT_THAT(child_ids(mesh),
                ElementsAre("settings.device-mesh-workspace:4", "settings.device-mesh-workspace:9"));
    EXPECT_EQ(mesh.children[0].title, "Family");

    // A relative configuration root names no file.
    vesk::testing::ScopedEnv relative{"XDG_CONFIG_HOME", std::nullopt};
    vesk::testing::ScopedEnv relative_home{"HOME", "relative-home"};
    EXPECT_THAT(child_ids(mesh_now()), IsEmpty());
}

TEST_F(SectionCatalogue, WithoutAMachineEverySectionStillAnswers)
{
    const auto builder = section_catalogue_builder({});
    const auto root = actions::catalogue_root(form, accounts, builder);
    ASSERT_EQ(root.size(), 1u);
    ASSERT_EQ(root[0].children.size(), PaneId::count);
    for (const auto& item : root[0].children) {
        ASSERT_FALSE(item.actions.empty()) << item.id;
        EXPECT_EQ(item.actions[0].verb, "open") << item.id;
    }
    EXPECT_THAT(child_ids(section(builder, "settings.section:users")), IsEmpty());
    EXPECT_THAT(child_ids(section(builder, "settings.section:printers")), IsEmpty());
}

} // namespace
} // namespace settings
