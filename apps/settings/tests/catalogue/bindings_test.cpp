/*
 * Checks how a pane's control is tied to a verb of a resource, what JSON its value turns into, and
 * how a preference change travels through the host into the settings document. The binding cases
 * look verbs up on one hand-built Network resource and run no action. The dispatch case uses a
 * real document and one host whose recorded base, payload and context carry over from step to
 * step, so its steps depend on their order.
 */
#include <gtest/gtest.h>

#include <limits>

#include "catalogue/bindings.hpp"
#include "catalogue/preference_action.hpp"
#include "collab_doc/document.hpp"

using namespace settings::actions;
using vesk_actions::ActionSpec;
using vesk_actions::Resource;

namespace {

// Offers one action made without parameters and one made through the form that takes them, so a
// lookup can hit either and misses on every other verb. The payload "x" is a filler: the cases
// here look at the arguments a binding makes, not at the action it resolves to.
Resource network_section()
{
    auto open = ActionSpec::new_unit("open", "Open Network", 2, "settings.open-pane",
                                     vesk_actions::EncodedAction{"settings.open-pane", "\"network\""});
    auto wifi = ActionSpec::new_with_params("wifi", "Wi-Fi", "On or off on this device", 1,
                                            std::string("settings.network-operation"), {}, [](const auto&) {
                                                return vesk_actions::EncodedAction{"settings.network-operation", "x"};
                                            });
    // new_unit gives back a wrapper that has to hold a spec before it is dereferenced, while
    // new_with_params gives the spec itself.
    return Resource("settings.section:network", "settings.section", "Network").with_action(*open).with_action(wifi);
}

} // namespace

TEST(ControlBindings, FindTheVerbOrNameTheMissingAction)
{
    const Resource network = network_section();
    auto wifi = bind_toggle_action(network, "wifi");
    ASSERT_TRUE(wifi.has_value());
    EXPECT_EQ(wifi->spec.verb, "wifi");
    EXPECT_EQ(wifi->spec.label, "Wi-Fi");
    EXPECT_EQ(wifi->resource_id, "settings.section:network");
    // The argument is the control's new state, so switching off sends false under the key "value".
    EXPECT_EQ(wifi->arguments_for(false), R"({"value":false})");
    EXPECT_FALSE(bind_toggle_action(network, "bluetooth").has_value());

    // Unlike the toggle lookup above, where only the absence is checked, this one pins the error
    // too: it carries the resource id and the verb that was asked for.
    auto missing = vesk_actions::ActionBinding::for_spec(network, "bluetooth", choice_argument());
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), vesk_actions::ActionLookupError::not_exported("settings.section:network", "bluetooth"));
}

TEST(ControlBindings, ProducersMakeOneMemberObjects)
{
    struct Case {
        vesk_actions::ArgumentProducer producer;
        vesk_actions::ControlValue value;
        const char* json;
    };
    // Each producer fixes the member's key, and the control supplies the value. JSON has no NaN or
    // infinity, so both become null and the text stays parseable. The quotes in Home "lab" must
    // come out escaped, or they would end the string early.
    const Case cases[] = {
        {bool_value_argument(), false, R"({"value":false})"},
        {bool_value_argument(), true, R"({"value":true})"},
        {number_value_argument(), 0.25, R"({"value":0.25})"},
        {number_value_argument(), std::numeric_limits<double>::quiet_NaN(), R"({"value":null})"},
        {number_value_argument(), std::numeric_limits<double>::infinity(), R"({"value":null})"},
        {choice_argument(), std::string("Dark"), R"({"choice":"Dark"})"},
        {percent_argument(), std::string("80%"), R"({"percent":"80%"})"},
        {keyed_text_argument("label"), std::string("Home \"lab\""), R"({"label":"Home \"lab\""})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ((*c.producer)(c.value), c.json);
    // Builds the same one-member object directly, without a producer or a control value.
    EXPECT_EQ(single_argument("value", 1.5), R"({"value":1.5})");
}

TEST(ControlBindingsDeathTest, AnAlwaysPresentActionThatIsMissingStopsTheProgram)
{
    // EXPECT_DEATH runs its statement in a child process, so the stop does not end this test
    // program. The first check shows that a binding that is found passes through and its message
    // "x" goes unused; in the second, "volume" is not on the resource, so the given message has to
    // appear in the child's error output.
    const Resource network = network_section();
    EXPECT_EQ(expect_binding(vesk_actions::ActionBinding::unit_for(network, "open"), "x").verb, "open");
    EXPECT_DEATH(expect_binding(vesk_actions::ActionBinding::for_spec(network, "volume", number_value_argument()),
                                "output volume is part of the static resource contract"),
                 "output volume is part of the static resource contract");
}

TEST(PreferenceContexts, OnlyWithUnsavedChanges)
{
    // The first argument alone decides whether there is a context. When there is one, the second
    // argument becomes the tail of the resource id: "personal-apps" gives
    // "settings.preference:personal-apps".
    EXPECT_FALSE(preference_context(false, "personal-apps", "Personal app defaults", "Change default apps"));
    auto context = preference_context(true, "personal-apps", "Personal app defaults", "Change default apps");
    ASSERT_TRUE(context.has_value());
    EXPECT_EQ(context->label, "Change default apps");
    EXPECT_EQ(context->app_id, "org.vesk.Settings");
    EXPECT_EQ(context->app_name, "Settings");
    ASSERT_TRUE(context->resource.has_value());
    EXPECT_EQ(context->resource->id, "settings.preference:personal-apps");
    EXPECT_EQ(context->resource->kind, "settings.preference-pane");
    EXPECT_EQ(context->resource->title, "Personal app defaults");

    // The context made for a single change names no resource. The host's default context can fill
    // that gap, as the dispatch case below checks.
    auto change = setting_action_context("org.vesk.Settings", "Settings", SettingsAction::set_bool("a11y.slow_keys", true));
    EXPECT_EQ(change.label, "Set setting");
    EXPECT_FALSE(change.resource.has_value());
}

TEST(PreferenceDispatch, AppliesAndRemembersWhatItDispatched)
{
    collab_doc::Document doc;
    PaneActionHost host;
    vesk_actions::ActionContext fallback;
    fallback.label = "default";
    fallback.resource = vesk_actions::ActionContext::ResourceRef{"settings.preference:appearance",
                                                                 "settings.preference-pane", "Appearance"};
    host.set_default_context(fallback);
    // Taken before anything is dispatched: this is the state the host must go on reporting as its
    // base, however many changes follow.
    const auto empty_heads = doc.get_heads();

    emit_settings_action(host, doc, SettingsAction::set_text("appearance.theme", "Nord"));
    EXPECT_EQ(current_text_value(doc, "appearance.theme"), "Nord");
    EXPECT_EQ(host.base_heads(), empty_heads);
    ASSERT_TRUE(host.last_dispatched().has_value());
    EXPECT_EQ(host.last_dispatched()->payload, R"({"SetSetting":{"key":"appearance.theme","value":{"Text":"Nord"}}})");
    ASSERT_TRUE(host.last_context().has_value());
    // The recorded context is a mix: the label is the change's own and not "default", while the
    // resource is the one from the fallback set above.
    EXPECT_EQ(host.last_context()->label, "Set setting");
    ASSERT_TRUE(host.last_context()->resource.has_value());
    EXPECT_EQ(host.last_context()->resource->id, "settings.preference:appearance");

    // The base stays at the first dispatch; a refusal changes nothing.
    const auto heads = doc.get_heads();
    // An empty theme name is refused. This call returns the error, so the code can be checked
    // here, and equal heads show that the document took no change.
    auto refused = host.dispatch_with_context(doc, "settings.action", SettingsAction::set_text("appearance.theme", ""),
                                              std::nullopt);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code(), 42);
    EXPECT_EQ(doc.get_heads(), heads);
    // An unknown key is refused as well, but here the refusal is seen only through its effects:
    // the heads stay put and the last payload is still the one for Nord, so a refused change is
    // not remembered as dispatched.
    emit_settings_action(host, doc, SettingsAction::set_text("nope", "x"));
    EXPECT_EQ(doc.get_heads(), heads);
    EXPECT_EQ(host.last_dispatched()->payload, R"({"SetSetting":{"key":"appearance.theme","value":{"Text":"Nord"}}})");

    // A valid change after the two refusals still gets through. The heads move on while the base
    // keeps pointing at the document as it was before the first change.
    emit_settings_action(host, doc, SettingsAction::set_bool("appearance.high_contrast", true));
    EXPECT_EQ(host.base_heads(), empty_heads);
    EXPECT_NE(doc.get_heads(), heads);
}
