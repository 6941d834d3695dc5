// The device sections through the toolkit's action host, as the desktop
// invokes them: the host checks the arguments against the parameters,
// resolves them and starts the operation on the application.

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <optional>

#include "accounts/account_store.hpp"
#include "catalogue/catalogue.hpp"
#include "catalogue/preference_action.hpp"
#include "collab_doc/document.hpp"
#include "prefs/prefs.hpp"
#include "section_actions/device/device_sections.hpp"
#include "sim/testing.hpp"
#include "vesk_ui/action_host.hpp"
#include "vesk_ui/widget.hpp"

namespace {

using namespace settings;
using section_actions::device::DeviceLiveState;

// The application object as the host sees it: the catalogue with the
// device sections, and an executor that records what reaches it.
class DeviceRoot : public vesk_ui::Widget {
public:
    // One builder serves both resources() and resolve_resource(), so listing and resolving see the
    // same sections.
    explicit DeviceRoot(DeviceLiveState live) : builder(section_actions::device::device_section_builder(std::move(live)))
    {
    }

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
    std::string_view type_name() const override { return "DeviceRoot"; }
    vesk_ui::Rect get_rect() const override { return {}; }

    // The application answers from its last reading of settings.json, taken
    // beside the host's thread: here a reading made there at each request.
    std::vector<vesk_actions::Resource> resources() override
    {
        return actions::catalogue_root(form, stored(), accounts, builder);
    }
    std::optional<vesk_actions::Resource> resolve_resource(std::string_view id) override
    {
        // The settings are passed as a function, not a value, so the reading takes place when
        // resolve_resource calls it.
        return actions::resolve_resource(form, [this] { return stored(); }, accounts, id, builder);
    }
    static settings::prefs::SettingsPrefs stored()
    {
        // std::launch::async forces a separate thread, and get() blocks until the load has
        // finished, so the caller still receives a complete value.
        return std::async(std::launch::async, [] { return settings::prefs::load(); }).get();
    }
    vesk_ui::StartOutcome start_resource_operation_with_document(std::uint8_t kind, std::string_view action_id,
                                                                 std::string_view payload, vesk_ui::OperationHandle,
                                                                 const vesk_ui::OperationCall&,
                                                                 collab_doc::Document*) override
    {
        // Declined so that the host carries out this action itself. The spell-checking test
        // depends on it: the new value has to land in the form, not in the recorded fields.
        if (action_id == "settings.action")
            return vesk_ui::StartOutcome::not_handled();
        started_kind = kind;
        // The views are copied into strings because the tests look at them after the host's call
        // has returned.
        started_id = std::string(action_id);
        started_payload = std::string(payload);
        return vesk_ui::StartOutcome::started();
    }

    actions::SectionBuilder builder;
    collab_doc::Document form;
    std::vector<accounts::Account> accounts;
    // Empty until an operation reaches the application, which lets a test prove that a refused
    // call never got this far.
    std::optional<std::uint8_t> started_kind;
    std::string started_id;
    std::string started_payload;
};

class DeviceSectionsThroughTheHost : public ::testing::Test {
protected:
    // The members are already built when this body runs, root included, but DeviceRoot reads the
    // settings only in stored(), on request. The variable is therefore in place before the first
    // reading that a test causes.
    DeviceSectionsThroughTheHost()
    {
        // Copied at once, since the pointer from getenv may become invalid when setenv changes the
        // variable.
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            old_ = old;
        ::setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
        actions::register_settings_action(registry);
        host.set_registry(&registry);
    }
    ~DeviceSectionsThroughTheHost() override
    {
        // The optional tells a variable that was unset from one that was set to an empty string,
        // so each is put back as it was.
        if (old_)
            ::setenv("XDG_CONFIG_HOME", old_->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }

    static DeviceLiveState live()
    {
        DeviceLiveState state;
        // Reports no display reading, so the sections are built without asking a real display. The
        // other fields keep their defaults.
        state.display_snapshot = [] { return std::nullopt; };
        return state;
    }

    sim::testing::TempDir dir_;
    std::optional<std::string> old_;
    vesk_ui::ActionRegistry registry;
    vesk_ui::ActionHost host;
    // Declared last and so destroyed first, before the host, the registry and the temporary
    // directory.
    DeviceRoot root{live()};
};

} // namespace

TEST_F(DeviceSectionsThroughTheHost, AnEffectActionReachesTheApplication)
{
    auto started = host.start_action(root, "settings.section:network", "wifi",
                                     vesk_actions::ActionArgs().with("value", true));
    ASSERT_TRUE(started.has_value()) << started.error().text;
    // Kind 1 marks an operation for the application. The host has turned the verb and its argument
    // into an operation id and a JSON payload by the time it arrives here.
    EXPECT_EQ(root.started_kind, 1);
    EXPECT_EQ(root.started_id, "settings.network-operation");
    EXPECT_EQ(root.started_payload, R"({"SetWifiEnabled":{"enabled":true}})");

    auto unit = host.start_action(root, "settings.section:updates", "check", {});
    ASSERT_TRUE(unit.has_value()) << unit.error().text;
    EXPECT_EQ(root.started_id, "settings.update-operation");
    // An operation without fields is encoded as a bare JSON string, quotes included, rather than
    // as an object.
    EXPECT_EQ(root.started_payload, R"("Check")");
}

TEST_F(DeviceSectionsThroughTheHost, ArgumentsOutsideTheParametersAreRefusedBeforeResolving)
{
    // "Turbo" is not among the offered profiles. The host has to catch this, because a resolver
    // may pass an unknown choice straight through, as the acceleration profile's does.
    auto refused = host.start_action(root, "settings.section:power", "profile",
                                     vesk_actions::ActionArgs().with("choice", std::string("Turbo")));
    EXPECT_FALSE(refused.has_value());
    // The volume takes a number, so a boolean is refused for its type.
    auto wrong_type = host.start_action(root, "settings.section:sound", "volume",
                                        vesk_actions::ActionArgs().with("value", true));
    EXPECT_FALSE(wrong_type.has_value());
    // Still empty after both calls, so neither of them reached the executor.
    EXPECT_FALSE(root.started_kind.has_value());
}

TEST_F(DeviceSectionsThroughTheHost, ABoundSpellCheckingToggleWritesItsNewState)
{
    // Starts from a stored false, so that the first write below is a visible change.
    ASSERT_TRUE(root.form.put(collab_doc::ROOT, "text.check_spelling", false).has_value());
    // The switch is turned on: its state, not the flip of a stale reading,
    // is what lands in the form document.
    auto on = host.start_action(root, "settings.section:mouse_keyboard", "spell-checking",
                                vesk_actions::ActionArgs().with("value", true), {}, &root.form);
    ASSERT_TRUE(on.has_value()) << on.error().text;
    EXPECT_EQ(actions::current_bool_value(root.form, "text.check_spelling"), true);
    // Sending true again separates the two behaviours: a flip would now give false, while writing
    // the switch's state leaves true.
    auto still_on = host.start_action(root, "settings.section:mouse_keyboard", "spell-checking",
                                      vesk_actions::ActionArgs().with("value", true), {}, &root.form);
    ASSERT_TRUE(still_on.has_value()) << still_on.error().text;
    EXPECT_EQ(actions::current_bool_value(root.form, "text.check_spelling"), true);
    // Without an argument it flips what the catalogue read.
    auto flip = host.start_action(root, "settings.section:mouse_keyboard", "spell-checking", {}, {}, &root.form);
    ASSERT_TRUE(flip.has_value()) << flip.error().text;
    // The form held true after the two writes above, so the flip gives false. It works only
    // because the host writes to the same document that root reads from.
    EXPECT_EQ(actions::current_bool_value(root.form, "text.check_spelling"), false);
}
