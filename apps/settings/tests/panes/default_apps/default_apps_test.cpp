// The Apps & Files pane inside the real application, over packages in the
// user's application registry: what opening it records (nothing), the
// choices made in it and through the action host, what the desktop then
// resolves, and the refusals and failed saves the user is told about.

#include <gtest/gtest.h>

#include "form/form.hpp"
#include "areas/default_apps/personal_apps.hpp"
#include "panes/default_apps/personal_apps_pane.hpp"
#include "panes/shared/personal_fixture.hpp"

namespace {

using desktop_policy::DefaultAppResolver;
using desktop_policy::PersonalDefaults;
using desktop_policy::ResourceKind;
using settings::panes::PersonalAppsPane;
namespace pa = settings::areas::default_apps;

const std::string browser = "Browser \u2014 org.example.Browser";
const std::string surf = "Surf \u2014 org.example.Surf";
const std::string letters = "Letters \u2014 org.example.Letters";
const std::string post = "Post \u2014 org.example.Post";

class AppsFilesApp : public personal_fixture::PersonalApp {
protected:
    AppsFilesApp()
    {
        // A shared MIME database of this test's own.
        const auto html = stand_ins.root() / "share" / "mime" / "text" / "html.xml";
        std::filesystem::create_directories(html.parent_path());
        std::ofstream(html) << "<mime-type type=\"text/html\"><comment xml:lang=\"de\">HTML-Dokument</comment>"
                               "<comment>HTML document</comment></mime-type>";
        // Only this test's packages: not the seed machine's.
        std::filesystem::remove_all(stand_ins.root() / "usr" / "share" / "vesk" / "apps");
        install("org.example.Browser", R"({"display_name": "Browser", "entrypoint": {"gui_bin": "bin/browser"},
                                           "url_schemes": ["http", "https"], "mime_types": ["text/html"]})");
        install("org.example.Surf", R"({"display_name": "Surf", "entrypoint": {"gui_bin": "bin/surf"},
                                        "url_schemes": ["https"], "mime_types": ["text/html"]})");
        install("org.example.Post", R"({"display_name": "Post", "entrypoint": {"gui_bin": "bin/post"},
                                        "url_schemes": ["mailto"]})");
        install("org.example.Letters", R"({"display_name": "Letters", "entrypoint": {"gui_bin": "bin/letters"},
                                           "url_schemes": ["mailto"]})");
        // No window of its own: never offered.
        install("org.example.Indexer", R"({"entrypoint": {"service_bin": "bin/indexer"}, "mime_types": ["text/html"]})");
    }

    PersonalAppsPane& pane() { return PersonalApp::pane<PersonalAppsPane>("PersonalAppsPane"); }
    vesk::testing::ScopedEnv data_dirs{"XDG_DATA_DIRS", (stand_ins.root() / "share").string()};
    std::optional<std::string> form_text(std::string_view key)
    {
        return settings::form::read_text(pane().form(), collab_doc::ROOT, key);
    }
    vesk_ui::Dropdown& dropdown(std::string_view kind)
    {
        auto* found = dynamic_cast<vesk_ui::Dropdown*>(app->find_by_id("personal-default." + std::string(kind)));
        EXPECT_NE(found, nullptr) << kind;
        return *found;
    }
    // What the desktop opens a kind with now.
    std::optional<std::string> resolved(std::string_view identifier)
    {
        return DefaultAppResolver::resolve(*ResourceKind::parse(identifier), pa::installed_gui_apps(),
                                           PersonalDefaults::load(), std::nullopt);
    }
    std::optional<std::string> personal(std::string_view identifier)
    {
        return PersonalDefaults::load().lookup(*ResourceKind::parse(identifier));
    }
};

TEST_F(AppsFilesApp, OpeningShowsTheDefaultsInForceAndRecordsNothing)
{
    open("default-apps");
    EXPECT_FALSE(std::filesystem::exists(defaults_file()));
    EXPECT_EQ(form_text("default_apps.scheme.https"), browser);
    EXPECT_EQ(form_text("default_apps.scheme.mailto"), letters);
    EXPECT_EQ(form_text("default_apps.mime.text.html.edit"), browser);
    // Kinds and apps by the names a person knows; the form keeps the ids.
    for (std::string_view label : {"HTML document", "http: links", "https: links", "mailto: links"})
        EXPECT_TRUE(shows(label)) << label;
    for (std::string_view raw : {"text/html", "org.example"})
        EXPECT_FALSE(shows(raw)) << raw;
    EXPECT_FALSE(shows("Indexer"));
    EXPECT_EQ(dropdown("scheme:https").options(), (std::vector<std::string>{"Browser", "Surf"}));
    app->run_until_settled(20);
    EXPECT_FALSE(std::filesystem::exists(defaults_file()));
}

TEST_F(AppsFilesApp, ChoosingABrowserAndAMailClientChangesWhatTheDesktopResolves)
{
    open("default-apps");
    choose(dropdown("scheme:https"), "Surf");
    choose(dropdown("mime:text:html"), "Surf");
    choose(dropdown("scheme:mailto"), "Post");
    EXPECT_EQ(resolved("scheme:https"), "org.example.Surf");
    EXPECT_EQ(resolved("mime:text:html"), "org.example.Surf");
    EXPECT_EQ(resolved("scheme:mailto"), "org.example.Post");
    // The kind left alone is not recorded.
    EXPECT_EQ(personal("scheme:http"), std::nullopt);
    EXPECT_EQ(form_text("default_apps.scheme.https"), surf);
    EXPECT_FALSE(pane().problem());

    // A fresh pane shows the choices.
    open("appearance");
    open("default-apps");
    EXPECT_EQ(form_text("default_apps.scheme.https.edit"), surf);
    EXPECT_EQ(form_text("default_apps.scheme.mailto.edit"), post);
}

TEST_F(AppsFilesApp, ChoicesThroughTheActionHostWithThePaneOpenAndClosed)
{
    start();
    EXPECT_EQ(run("settings.default-app:scheme:mailto", "set-handler", R"({"choice":")" + post + R"("})")
                  .rfind("completed", 0),
              0u);
    EXPECT_EQ(resolved("scheme:mailto"), "org.example.Post");
    open("default-apps");
    EXPECT_EQ(form_text("default_apps.scheme.mailto"), post);
    // Another component may name the app by its id alone; the pane shows
    // its label.
    EXPECT_EQ(dispatch("default_apps.scheme.https", R"({"Text":"org.example.Surf"})").rfind("completed", 0), 0u);
    EXPECT_EQ(resolved("scheme:https"), "org.example.Surf");
    EXPECT_EQ(form_text("default_apps.scheme.https"), surf);
    EXPECT_EQ(form_text("default_apps.scheme.https.edit"), surf);
    EXPECT_FALSE(pane().problem());
}

TEST_F(AppsFilesApp, BadInputIsRefusedAndChangesNothing)
{
    open("default-apps");
    EXPECT_EQ(run("settings.default-app:scheme:https", "set-handler", R"({"choice":"Nope"})").rfind("refused", 0), 0u);
    struct Case {
        std::string_view key;
        std::string_view value;
        std::string_view error;
    };
    const Case cases[] = {
        {"default_apps.scheme.https", R"({"Text":"Nope"})", "failed: \u201cNope\u201d is not an installed application"},
        {"default_apps.scheme.https", R"({"Text":"Post \u2014 org.example.Post"})", "failed: \u201cPost"},
        {"default_apps.scheme.gopher", R"({"Text":"org.example.Browser"})", "failed: no installed application opens"},
        // Any suffix is a key; none names a path, so this one names no kind.
        {"default_apps.../../etc/passwd", R"({"Text":"org.example.Browser"})", "failed: no installed application opens"},
        {"default_apps.scheme.https", R"({"Bool":true})", "failed: settings target is stale"},
    };
    for (const auto& c : cases) {
        const auto answer = dispatch(c.key, c.value);
        EXPECT_EQ(answer.rfind(c.error, 0), 0u) << c.key << ": " << answer;
    }
    EXPECT_FALSE(std::filesystem::exists(defaults_file()));
    EXPECT_EQ(form_text("default_apps.scheme.https"), browser);
    EXPECT_TRUE(pane().personal_defaults().choices().empty());
}

TEST_F(AppsFilesApp, AChoiceForAKindWhoseDefaultIsNotInstalledHereIsRecorded)
{
    // The personal default follows the user from a device that has another
    // browser: nothing here is announced for it, and the dropdown still
    // records the user's choice.
    std::filesystem::create_directories(config());
    std::ofstream(defaults_file()) << R"({"defaults":{"scheme:https":"org.example.Elsewhere"}})";
    open("default-apps");
    EXPECT_EQ(form_text("default_apps.scheme.https"), std::nullopt);
    choose(dropdown("scheme:https"), "Surf");
    EXPECT_EQ(personal("scheme:https"), "org.example.Surf");
    EXPECT_EQ(form_text("default_apps.scheme.https"), surf);
}

TEST_F(AppsFilesApp, AnUnreadableStoreOffersNoChoiceAndRefusesOneAskedForInWords)
{
    std::filesystem::create_directories(config());
    std::ofstream(defaults_file()) << "{not json";
    open("default-apps");
    EXPECT_TRUE(shows("Your saved default apps could not be read"));
    // Shown, not offered: no choice could be stored over them.
    EXPECT_FALSE(dropdown("scheme:https").is_enabled());
    EXPECT_FALSE(dropdown("scheme:https").select(1));
    // Nor does the catalogue offer one: it says why instead.
    const auto section = app->resolve("settings.section:default-apps");
    ASSERT_TRUE(section.has_value());
    ASSERT_FALSE(section->children.empty());
    EXPECT_EQ(section->children.front().kind, "settings.status");
    const std::string why = section->children.front().title;
    EXPECT_TRUE(why.starts_with("Your saved default apps could not be read")) << why;
    for (const auto& child : section->children)
        EXPECT_TRUE(child.actions.empty()) << child.id;
    // A caller asking for one hears why it cannot be had.
    const auto refused = run("settings.default-app:scheme:https", "set-handler", R"({"choice":")" + surf + R"("})");
    EXPECT_TRUE(refused.starts_with("refused: ")) << refused;
    EXPECT_NE(refused.find(why), std::string::npos) << refused;
    // A preference change another component sends all the same is refused
    // in words; the page says why and shows the application in force.
    const auto answer = dispatch("default_apps.scheme.https", R"({"Text":")" + surf + R"("})");
    EXPECT_TRUE(answer.starts_with("failed: ")) << answer;
    EXPECT_NE(answer.find("the stored default apps could not be read"), std::string::npos) << answer;
    settle();
    EXPECT_EQ(personal_fixture::file_text(defaults_file()), "{not json");
    ASSERT_TRUE(pane().problem());
    EXPECT_NE(pane().problem()->find("the stored default apps could not be read"), std::string::npos)
        << *pane().problem();
    EXPECT_EQ(form_text("default_apps.scheme.https.edit"), browser);
    EXPECT_EQ(form_text("default_apps.scheme.https"), browser);
}

// After a refusal the page reads the choices again, beside the interface
// thread, and shows them as stored then: here with a choice another device
// stored while the page was open.
TEST_F(AppsFilesApp, AfterARefusalThePageShowsTheChoicesAsStoredThen)
{
    open("default-apps");
    EXPECT_EQ(form_text("default_apps.scheme.mailto.edit"), letters);
    std::filesystem::create_directories(config());
    std::ofstream(defaults_file()) << R"({"defaults":{"scheme:mailto":"org.example.Post"}})";
    EXPECT_EQ(dispatch("default_apps.scheme.mailto", R"({"Text":"Nope"})").rfind("failed", 0), 0u);
    settle();
    EXPECT_EQ(form_text("default_apps.scheme.mailto.edit"), post);
    EXPECT_EQ(form_text("default_apps.scheme.mailto"), post);
    EXPECT_EQ(pane().personal_defaults().lookup(*ResourceKind::scheme("mailto")), "org.example.Post");
}

TEST_F(AppsFilesApp, AFailedSaveIsShown)
{
    // The configuration folder is a file: nothing can be written in it.
    std::filesystem::create_directories(config().parent_path());
    std::ofstream(config()) << "";
    open("default-apps");
    choose(dropdown("scheme:mailto"), "Post");
    ASSERT_TRUE(pane().problem());
    EXPECT_NE(pane().problem()->find("Your choice of Post for mailto: links could not be saved"), std::string::npos);
    EXPECT_TRUE(shows("could not be saved"));
    EXPECT_EQ(form_text("default_apps.scheme.mailto.edit"), letters);
    EXPECT_EQ(pane().personal_defaults().lookup(*ResourceKind::scheme("mailto")), std::nullopt);
}

TEST_F(AppsFilesApp, TheWorkspaceButtonOpensTheWorkspaceAppRules)
{
    open("default-apps");
    auto* button = app->find_by_id("open-workspace-app-defaults");
    ASSERT_NE(button, nullptr);
    button->set_focus(true);
    app->press_key(vesk_ui::Key::Enter);
    // The tool opens beside the interface thread; the strip says so once
    // it did.
    EXPECT_TRUE(app->run_until(
        [&] { return settings::testing::strip_shows(*app, "Opened the current workspace's app rules."); }));
    EXPECT_EQ(opened_tools(), std::vector<std::string>{"workspace-apps"});
    EXPECT_FALSE(settings::testing::page_shows(*app, "Opened the current workspace's app rules."));
    const auto tree = app->accessibility_json();
    for (std::string_view name : {"Open current workspace app rules", "Open https: links with", "Open mailto: links with"})
        EXPECT_NE(tree.find(std::string(name)), std::string::npos) << name;
    ASSERT_TRUE(app->click_id("personal-default.scheme:https"));
    auto context = pane().take_change_context();
    ASSERT_TRUE(context);
    EXPECT_EQ(context->resource->id, "settings.preference:personal-apps");
}

TEST_F(AppsFilesApp, AWorkspaceToolThatCannotOpenIsSaidSo)
{
    ASSERT_TRUE(machine->change("test.tools", [](sim::Json& state) -> vesk::Status {
        state["tools"]["installed"] = sim::Json::array();
        return {};
    }));
    open("default-apps");
    ASSERT_TRUE(app->click_id("open-workspace-app-defaults"));
    EXPECT_TRUE(app->run_until([&] { return shows("The workspace settings tool is not installed on this device."); }));
    EXPECT_TRUE(opened_tools().empty());
}

TEST_F(AppsFilesApp, NoInstalledHandlerLeavesACaptionAndDispatchesNothing)
{
    for (std::string_view id : {"org.example.Browser", "org.example.Surf", "org.example.Post", "org.example.Letters"})
        std::filesystem::remove_all(home.path() / "data" / "vesk" / "apps" / id);
    open("default-apps");
    EXPECT_TRUE(shows("No installed application currently declares a supported file or link type."));
    auto keys = pane().form().keys(collab_doc::ROOT);
    ASSERT_TRUE(keys);
    EXPECT_TRUE(keys->empty());
}

TEST(PersonalApps, CandidatesAreSortedByNameThenIdUnderTheirManifestId)
{
    settings::testing::IsolatedHome home;
    auto install = [&](const std::string& folder, std::string_view manifest) {
        const auto path = home.path() / "data" / "vesk" / "apps" / folder;
        std::filesystem::create_directories(path);
        std::ofstream(path / "manifest.json") << manifest;
    };
    install("org.example.b", R"({"display_name": "Viewer", "entrypoint": {"gui_bin": "v"}, "file_extensions": ["pdf"]})");
    install("org.example.a", R"({"display_name": "Viewer", "entrypoint": {"gui_bin": "v"}, "file_extensions": ["pdf"]})");
    install("org.example.c", R"({"id": "", "entrypoint": {"gui_bin": "c"}, "mime_types": ["image/png", "image/svg+xml"]})");
    install("org.example.d", R"({"id": "com.vendor.Draw", "display_name": "draw", "entrypoint": {"gui_bin": "d"}})");
    install("org.example.e", R"({"display_name": "Broken", "entrypoint": {"gui_bin": "/usr/bin/e"}})");
    const auto candidates = pa::installed_gui_apps();
    std::vector<std::string> ids;
    for (const auto& candidate : candidates)
        ids.push_back(pa::candidate_label(candidate));
    EXPECT_EQ(ids, (std::vector<std::string>{"C \u2014 org.example.c", "Viewer \u2014 org.example.a",
                                             "Viewer \u2014 org.example.b", "draw \u2014 com.vendor.Draw"}));
    const auto kinds = pa::all_kinds(candidates);
    ASSERT_EQ(kinds.size(), 2u);
    EXPECT_EQ(kinds[0].identifier(), "ext:pdf");
    EXPECT_EQ(pa::settings_key(kinds[1]), "default_apps.mime.image.png");
    EXPECT_EQ(pa::candidates_for_kind(candidates, kinds[0]).size(), 2u);
    // Two apps of one name are told apart by their ids; a name of its own stands alone.
    EXPECT_EQ(pa::shown_names(pa::candidates_for_kind(candidates, kinds[0])),
              (std::vector<std::string>{"Viewer (org.example.a)", "Viewer (org.example.b)"}));
    EXPECT_EQ(pa::shown_names(pa::candidates_for_kind(candidates, kinds[1])), std::vector<std::string>{"C"});
}

// The seed machine's own packages, as the window shows them on a first run.
class SeededAppsFiles : public personal_fixture::PersonalApp {};

TEST_F(SeededAppsFiles, ChoosingTheOtherBrowserAndMailClientChangesWhatTheDesktopResolves)
{
    open("default-apps");
    auto& https = *dynamic_cast<vesk_ui::Dropdown*>(app->find_by_id("personal-default.scheme:https"));
    EXPECT_EQ(https.options(), (std::vector<std::string>{"Waypoint Browser", "Web"}));
    choose(https, "Web");
    choose(*dynamic_cast<vesk_ui::Dropdown*>(app->find_by_id("personal-default.mime:text:html")), "Web");
    choose(*dynamic_cast<vesk_ui::Dropdown*>(app->find_by_id("personal-default.scheme:mailto")), "Quill Mail");
    const auto candidates = pa::installed_gui_apps();
    const auto personal = PersonalDefaults::load();
    auto resolve = [&](std::string_view identifier) {
        return DefaultAppResolver::resolve(*ResourceKind::parse(identifier), candidates, personal, std::nullopt);
    };
    EXPECT_EQ(resolve("scheme:https"), "so.vesk.Web");
    EXPECT_EQ(resolve("mime:text:html"), "so.vesk.Web");
    EXPECT_EQ(resolve("scheme:mailto"), "org.example.Quill");
    // Untouched kinds resolve as before and are not the user's choices.
    EXPECT_EQ(resolve("scheme:http"), "org.example.Waypoint");
    EXPECT_EQ(personal.choices().size(), 3u);
}

// VESK_SETTINGS_PICTURES=docs writes docs/panes/default_apps.png, -dark.png
// and -2x.png.
TEST(AppsFilesPicture, Page) { personal_fixture::write_pictures(settings::sections::default_apps, "default_apps"); }

} // namespace
