/*
 * Drives an action host over a widget that answers with the settings catalogue, so listing,
 * opening and changing go through the host instead of calling the catalogue directly. Opening a
 * section ends in the widget, which records it in selected. A preference change ends in the action
 * held by the registry and edits the form document passed with the call. The fixture points
 * XDG_CONFIG_HOME at a directory named after the process before a test body runs, and removes that
 * directory afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "pane_id.hpp"
#include "accounts/account_store.hpp"
#include "catalogue/catalogue.hpp"
#include "catalogue/preference_action.hpp"
#include "collab_doc/document.hpp"
#include "prefs/prefs.hpp"
#include "vesk_ui/action_host.hpp"
#include "vesk_ui/widget.hpp"

using namespace settings;

namespace {

// The application object as the action host sees it: the catalogue for
// resources and resolution, and "settings.open-pane" selecting a section.
class CatalogueRoot : public vesk_ui::Widget {
public:
    vesk_ui::NodeId build_layout(vesk_ui::LayoutTree& tree, vesk_ui::LayoutContext&,
                                 vesk_ui::WidgetRegistry& registry) override
    {
        vesk_ui::NodeId node = tree.new_leaf(vesk_ui::LayoutStyle{});
        registry.register_widget(node, *this);
        return node;
    }
    void apply_layout(const vesk_ui::LayoutTree&, vesk_ui::NodeId, vesk_ui::Point) override {}
    void draw(vesk_ui::Scene&, const vesk_ui::Affine&, const std::optional<vesk_ui::Rect>&, vesk_ui::TextRenderer&,
              const vesk_ui::Theme&) override
    {
    }
    std::string_view type_name() const override { return "CatalogueRoot"; }
    vesk_ui::Rect get_rect() const override { return {}; }

    // The application answers from its last reading of settings.json, taken
    // beside the host's thread: here a reading made there at each request.
    std::vector<vesk_actions::Resource> resources() override
    {
        return actions::catalogue_root(form, stored(), accounts, {});
    }
    std::optional<vesk_actions::Resource> resolve_resource(std::string_view id) override
    {
        // Passes a callable where resources() passes a finished reading, so here the file is read
        // only if the resolution calls for it.
        return actions::resolve_resource(form, [] { return stored(); }, accounts, id, {});
    }
    static prefs::SettingsPrefs stored()
    {
        // The async policy forces another thread; a deferred call would run the load on the
        // caller's own thread inside get(). get() waits for the load to finish and rethrows an
        // exception from it.
        return std::async(std::launch::async, [] { return prefs::load(); }).get();
    }
    vesk_ui::StartOutcome start_resource_operation_with_document(std::uint8_t kind, std::string_view action_id,
                                                                 std::string_view payload, vesk_ui::OperationHandle,
                                                                 const vesk_ui::OperationCall&,
                                                                 collab_doc::Document*) override
    {
        // This widget answers one operation and declines the rest; settings.action belongs to the
        // registry the fixture gives the host.
        if (action_id != "settings.open-pane")
            return vesk_ui::StartOutcome::not_handled();
        // Recorded before the slug is checked, so an open that fails below leaves its kind here
        // too.
        opened_kind = kind;
        // The payload is a JSON string, so its first and last characters are the quotes:
        // default-apps arrives as 14 characters and 12 are kept. Escapes are not undone. A payload
        // shorter than two characters gives an empty slug instead of a length that wraps below
        // zero.
        auto slug = payload.size() >= 2 ? payload.substr(1, payload.size() - 2) : std::string_view();
        auto section = PaneId::from_slug(slug);
        // An unknown slug returns before the assignment, so selected keeps the section opened
        // last.
        if (!section)
            return vesk_ui::StartOutcome::failed("Settings pane is no longer available");
        selected = *section;
        return vesk_ui::StartOutcome::completed();
    }

    collab_doc::Document form;
    std::vector<accounts::Account> accounts;
    // Empty until an open succeeds, which lets a test tell no selection from the first section.
    std::optional<PaneId> selected;
    // Starts at a value no test expects, so an open that never arrived cannot pass for one.
    std::uint8_t opened_kind = 255;
};

class HostOverCatalogue : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run at the same time apart. Tests within one
        // process share the name, and TearDown removes the directory between them.
        dir_ = std::filesystem::temp_directory_path() / ("vesk-host-catalogue-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
        actions::register_settings_action(registry);
        host.set_registry(&registry);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path dir_;
    // Declared before host, which is given its address, so it is destroyed after host.
    vesk_ui::ActionRegistry registry;
    vesk_ui::ActionHost host;
    CatalogueRoot root;
};

} // namespace

TEST_F(HostOverCatalogue, ListsTheRootWithTheSectionsInSidebarOrder)
{
    const auto listed = host.list_resources(root);
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(listed.front().id, "settings.root");
    ASSERT_EQ(listed.front().children.size(), std::size_t{PaneId::count});
    EXPECT_EQ(listed.front().children.front().id, "settings.section:network");
    EXPECT_EQ(listed.front().children.back().id, "settings.section:about");
}

TEST_F(HostOverCatalogue, OpeningASectionSelectsIt)
{
    auto started = host.start_action(root, "settings.section:default-apps", "open", {});
    ASSERT_TRUE(started.has_value()) << started.error().text;
    EXPECT_TRUE(std::holds_alternative<vesk_ui::StartOutcome::Completed>(started->outcome.value));
    ASSERT_TRUE(root.selected.has_value());
    EXPECT_EQ(root.selected->slug(), "default-apps");
    // The kind comes from the section's own action: start_action is given only a resource id and a
    // verb.
    EXPECT_EQ(root.opened_kind, 2);

    auto missing = host.start_action(root, "settings.section:nope", "open", {});
    EXPECT_FALSE(missing.has_value());
}

TEST_F(HostOverCatalogue, PreferenceChangesReachTheRegistry)
{
    // The edit lands in the document passed last, here the root's form, and that is where the
    // value is looked up afterwards.
    auto applied = host.start_operation(root, 0, "settings.action",
                                        R"({"SetSetting":{"key":"appearance.theme","value":{"Text":"Nord"}}})", {},
                                        &root.form);
    EXPECT_TRUE(std::holds_alternative<vesk_ui::StartOutcome::Completed>(applied.outcome.value));
    EXPECT_EQ(actions::current_text_value(root.form, "appearance.theme"), "Nord");

    // This operation does start: the refusal is a Failed outcome whose text names the key.
    auto refused = host.start_operation(root, 0, "settings.action",
                                        R"({"SetSetting":{"key":"appearance.theme","value":{"Text":""}}})", {},
                                        &root.form);
    ASSERT_TRUE(std::holds_alternative<vesk_ui::StartOutcome::Failed>(refused.outcome.value));
    EXPECT_EQ(std::get<vesk_ui::StartOutcome::Failed>(refused.outcome.value).text,
              "settings target is stale, unknown, or has an invalid value: appearance.theme");
}

TEST_F(HostOverCatalogue, ARefusedChangeLeavesThePreferenceFileAsItWas)
{
    const auto file = dir_ / "vesk" / "settings.json";
    std::filesystem::create_directories(file.parent_path());
    // The mixed layout would not survive being parsed and printed again, so the byte comparison at
    // the end catches a rewrite even if it kept the theme.
    const std::string text = "{\n  \"appearance\": {\"theme\": \"Dark\"},\n  \"odd\": [1, 2]\n}\n";
    {
        // The inner scope closes the stream, so the text has been written out before the host
        // reads the file.
        std::ofstream out(file, std::ios::binary);
        out << text;
    }
    (void)host.list_resources(root);
    // The listing above has gone through a load of the preferences, so both a reading and a
    // refused change lie between writing the file and comparing it.
    auto refused = host.start_operation(root, 0, "settings.action",
                                        R"({"SetSetting":{"key":"appearance.theme","value":{"Text":""}}})", {},
                                        &root.form);
    ASSERT_TRUE(std::holds_alternative<vesk_ui::StartOutcome::Failed>(refused.outcome.value));
    std::ifstream in(file, std::ios::binary);
    std::ostringstream now;
    now << in.rdbuf();
    EXPECT_EQ(now.str(), text);
}
