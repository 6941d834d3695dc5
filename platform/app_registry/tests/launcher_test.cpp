/*
 * Checks the package registry and the manifest reader against fixture folders and a scratch tree
 * built at run time. The registry tests steer the lookup through the environment variables
 * XDG_DATA_HOME and VESK_SYSTEM_ROOT, which belong to the whole process, so each test that sets
 * them unsets them again before it ends. The manifest tests read fixture files for accepted
 * content and inline JSON for refusals.
 */
#include "vesk_test_source_dir.hpp"
#include "app_registry/launcher.hpp"

#include <cstdlib>
#include <fstream>
#include <unistd.h>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using namespace launcher;

const fs::path fixtures = fs::path(vesk_test_source_dir()) / "tests" / "fixtures";

TEST(LauncherRegistry, ListsPackageFoldersInIdOrder)
{
    auto packages = registry::list_installed_in(fixtures / "registry").value();
    std::vector<std::string> ids;
    for (const auto& p : packages)
        ids.push_back(p.id);
    // org.example.Broken is listed although its manifest does not read, as the manifest test below
    // expects, so listing must not depend on parsing.
    EXPECT_EQ(ids, (std::vector<std::string>{"com.example.empty-id", "net.vesk.osk", "org.example.Broken", "org.example.Daemon",
                                             "org.example.TextEditor"}));
    EXPECT_EQ(packages.back().manifest_location, fixtures / "registry" / "org.example.TextEditor" / "manifest.json");

    // A missing folder means no packages, while a path that exists but is a plain file is an
    // error; callers can tell the two apart.
    EXPECT_TRUE(registry::list_installed_in(fixtures / "no-such-registry").value().empty());
    EXPECT_FALSE(registry::list_installed_in(fixtures / "registry" / "net.vesk.osk" / "manifest.json"));
}

TEST(LauncherRegistry, RootFollowsXdgDataHome)
{
    ::setenv("XDG_DATA_HOME", fixtures.c_str(), 1);
    // EXPECT_EQ lets the test go on after a mismatch, so the variable is still unset for the tests
    // that follow.
    EXPECT_EQ(registry::registry_root(), fixtures / "vesk" / "apps");
    ::unsetenv("XDG_DATA_HOME");
}

// The system's packages sit under the system root; a package the user
// installed again shadows the system's copy.
TEST(LauncherRegistry, ListsTheSystemPackagesWithTheUsersOwn)
{
    // The process id keeps test processes running at the same time apart; remove_all then clears
    // what an earlier process with the same id may have left.
    auto scratch = fs::temp_directory_path() / ("vesk-registry-" + std::to_string(::getpid()));
    fs::remove_all(scratch);
    auto system_apps = scratch / "root" / "usr" / "share" / "vesk" / "apps";
    auto user_apps = scratch / "data" / "vesk" / "apps";
    // Four folders but three distinct ids, since org.example.Shared exists on both sides. None of
    // them gets a manifest.json, so a folder alone is enough to be listed.
    for (const auto& folder : {system_apps / "so.vesk.osk", system_apps / "org.example.Shared", user_apps / "org.example.Shared",
                               user_apps / "org.example.Mine"})
        fs::create_directories(folder);
    ::setenv("VESK_SYSTEM_ROOT", (scratch / "root").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (scratch / "data").c_str(), 1);

    auto packages = registry::list_installed().value();

    std::vector<std::string> ids;
    for (const auto& p : packages)
        ids.push_back(p.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"org.example.Mine", "org.example.Shared", "so.vesk.osk"}));
    // Index 1 is the shared id, and its path shows which copy won; index 2 exists only in the
    // system tree.
    EXPECT_EQ(packages[1].manifest_location, user_apps / "org.example.Shared" / "manifest.json");
    EXPECT_EQ(packages[2].manifest_location, system_apps / "so.vesk.osk" / "manifest.json");

    // A system registry that is not a folder is an error, not an empty list.
    fs::remove_all(system_apps);
    fs::create_directories(system_apps.parent_path());
    { std::ofstream(system_apps) << "x"; }
    EXPECT_FALSE(registry::list_installed());

    ::unsetenv("VESK_SYSTEM_ROOT");
    ::unsetenv("XDG_DATA_HOME");
    fs::remove_all(scratch);
}

TEST(LauncherRegistry, PackageIdsAndDisplayNames)
{
    for (auto id : {"org.example.App", "a", "x-y_z.9"})
        EXPECT_TRUE(registry::is_package_id(id)) << id;
    // One character over the limit of 160.
    const std::string too_long(161, 'a');
    for (std::string_view id : {std::string_view(""), std::string_view(".hidden"), std::string_view("has space"),
                                std::string_view("a/b"), std::string_view(too_long)})
        EXPECT_FALSE(registry::is_package_id(id)) << id;
    EXPECT_EQ(registry::display_name_for_package_id("org.example.TextEditor"), "Text Editor");
    EXPECT_EQ(registry::display_name_for_package_id("net.x.pdf-viewer"), "Pdf Viewer");
    EXPECT_EQ(registry::display_name_for_package_id("calculator"), "Calculator");
    // The trailing dot leaves an empty last part, so the whole id comes back unchanged.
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

    // The folder is named net.vesk.osk but the manifest says so.vesk.osk: the reader answers the
    // id in the file and does not compare it with the folder.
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
    // A null member counts as absent, and an unknown member is skipped, whatever its value is
    // here.
    EXPECT_TRUE(manifest::parse_manifest(R"({"display_name":null,"entrypoint":null,"future":{}})"));
}

} // namespace
