#include "app_registry/launcher.hpp"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

#include "base/testing/scoped_env.hpp"
#include "base/testing/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace launcher;

const fs::path fixtures = fs::path(VESK_TEST_SOURCE_DIR) / "tests" / "fixtures";

TEST(LauncherRegistry, ListsPackageFoldersInIdOrder)
{
    auto packages = registry::list_installed_in(fixtures / "registry").value();
    std::vector<std::string> ids;
    for (const auto& p : packages)
        ids.push_back(p.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"com.example.empty-id", "net.vesk.osk", "org.example.Broken", "org.example.Daemon",
                                             "org.example.TextEditor"}));
    EXPECT_EQ(packages.back().manifest_location, fixtures / "registry" / "org.example.TextEditor" / "manifest.json");

    EXPECT_TRUE(registry::list_installed_in(fixtures / "no-such-registry").value().empty());
    EXPECT_FALSE(registry::list_installed_in(fixtures / "registry" / "net.vesk.osk" / "manifest.json"));
}

TEST(LauncherRegistry, RootFollowsXdgDataHome)
{
    ::setenv("XDG_DATA_HOME", fixtures.c_str(), 1);
    EXPECT_EQ(registry::registry_root(), fixtures / "vesk" / "apps");
    ::unsetenv("XDG_DATA_HOME");
}

TEST(LauncherRegistry, TheMachinesPackagesJoinTheUsersOwnWhichHideThemById)
{
    vesk::testing::TempDir data;
    vesk::testing::TempDir system;
    vesk::testing::ScopedEnv data_home("XDG_DATA_HOME", data.path().string());
    vesk::testing::ScopedEnv system_root("VESK_SYSTEM_ROOT", system.path().string());
    auto add = [](const fs::path& root, const std::string& id) {
        fs::create_directories(root / id);
        std::ofstream(root / id / "manifest.json") << "{}";
    };
    const fs::path machine = system.path() / "usr" / "share" / "vesk" / "apps";
    add(data.path() / "vesk" / "apps", "org.example.Mine");
    add(data.path() / "vesk" / "apps", "org.example.Both");
    add(machine, "org.example.Both");
    add(machine, "org.example.Shared");
    EXPECT_EQ(registry::system_registry_root(vesk::SystemPaths::from_environment()), machine);
    auto packages = registry::list_installed().value();
    std::vector<std::pair<std::string, fs::path>> listed;
    for (const auto& p : packages)
        listed.emplace_back(p.id, p.manifest_location.parent_path().parent_path());
    EXPECT_EQ(listed, (std::vector<std::pair<std::string, fs::path>>{{"org.example.Both", data.path() / "vesk" / "apps"},
                                                                    {"org.example.Mine", data.path() / "vesk" / "apps"},
                                                                    {"org.example.Shared", machine}}));
}

TEST(LauncherRegistry, PackageIdsAndDisplayNames)
{
    for (auto id : {"org.example.App", "a", "x-y_z.9"})
        EXPECT_TRUE(registry::is_package_id(id)) << id;
    const std::string too_long(161, 'a');
    for (std::string_view id : {std::string_view(""), std::string_view(".hidden"), std::string_view("has space"),
                                std::string_view("a/b"), std::string_view(too_long)})
        EXPECT_FALSE(registry::is_package_id(id)) << id;
    EXPECT_EQ(registry::display_name_for_package_id("org.example.TextEditor"), "Text Editor");
    EXPECT_EQ(registry::display_name_for_package_id("net.x.pdf-viewer"), "Pdf Viewer");
    EXPECT_EQ(registry::display_name_for_package_id("calculator"), "Calculator");
    EXPECT_EQ(registry::display_name_for_package_id("org.x."), "org.x.");
}

TEST(LauncherManifest, ReadsTheFieldsTheDesktopUses)
{
    auto editor = manifest::read_manifest(fixtures / "registry" / "org.example.TextEditor" / "manifest.json").value();
    EXPECT_EQ(editor.id, "org.example.TextEditor");
    EXPECT_EQ(editor.display_name, "Text Editor");
    EXPECT_EQ(editor.entrypoint.gui_bin(), fs::path("bin/text-editor"));
    EXPECT_EQ(editor.file_extensions, (std::vector<std::string>{"txt", "md"}));
    EXPECT_EQ(editor.mime_types.size(), 2u);

    auto osk = manifest::read_manifest(fixtures / "registry" / "net.vesk.osk" / "manifest.json").value();
    EXPECT_EQ(osk.id, "so.vesk.osk");
    EXPECT_EQ(osk.kind, "service");
    EXPECT_TRUE(osk.entrypoint.gui_bin());

    auto empty = manifest::read_manifest(fixtures / "registry" / "com.example.empty-id" / "manifest.json").value();
    EXPECT_EQ(empty.id, "");
    EXPECT_EQ(empty.display_name, std::nullopt);

    auto daemon = manifest::read_manifest(fixtures / "registry" / "org.example.Daemon" / "manifest.json").value();
    EXPECT_FALSE(daemon.entrypoint.gui_bin());

    EXPECT_FALSE(manifest::read_manifest(fixtures / "registry" / "org.example.Broken" / "manifest.json"));
    EXPECT_FALSE(manifest::read_manifest(fixtures / "registry" / "missing" / "manifest.json"));
}

TEST(LauncherManifest, Refusals)
{
    const char* cases[] = {
        R"({"entrypoint":{"gui_bin":"/usr/bin/sh"}})",
        R"({"entrypoint":{"gui_bin":"../../other/bin"}})",
        R"({"entrypoint":{"gui_bin":""}})",
        R"({"file_extensions":"txt"})",
        R"({"mime_types":[1]})",
        R"({"display_name":false})",
        R"([])",
    };
    for (const char* text : cases)
        EXPECT_FALSE(manifest::parse_manifest(text)) << text;
    EXPECT_TRUE(manifest::parse_manifest(R"({"display_name":null,"entrypoint":null,"future":{}})"));
}

} // namespace
