/*
 * Exercises the model around resources: the text form of action addresses, binding to an action by
 * its verb, searching a resource tree, and turning arguments into JSON. Two fixtures feed most of
 * this: a network section with two actions, and a brightness action whose parameters differ in
 * kind and in whether they may be left out. Lookup and argument failures are compared by their
 * exact text, so a change of wording shows up here.
 */
#include <gtest/gtest.h>
#include <cmath>

#include "vesk_actions/address.hpp"
#include "vesk_actions/binding.hpp"
#include "vesk_actions/resource.hpp"

using namespace vesk_actions;

namespace {

// The tree test checks the order open, then wifi, and the lookup test needs the verb bluetooth to
// stay absent.
Resource network_section()
{
    ActionSpec open;
    open.verb = "open";
    open.label = "Open Network";
    open.kind = 2;
    ActionSpec wifi;
    wifi.verb = "wifi";
    wifi.label = "Wi-Fi";
    return Resource("settings.section:network", "settings.section", "Network")
        .with_action(open)
        .with_action(wifi);
}

} // namespace

TEST(ActionAddressText, RoundTripsPartsThatHoldTheSeparators)
{
    struct Case {
        ActionAddress address;
    };
    // A hash parts the resource id from the verb, so one inside a part has to be escaped. The
    // percent sign needs it too: left alone, "a%23b" would decode to "a#b".
    const Case cases[] = {
        {{"settings.section:network", "open"}},
        {{"settings.printer:Office #2", "remove"}},
        {{"a%23b", "x#y%"}},
    };
    for (const auto& c : cases) {
        auto text = c.address.encode();
        auto back = ActionAddress::decode(text);
        ASSERT_TRUE(back.has_value()) << text;
        EXPECT_EQ(*back, c.address) << text;
    }
}

TEST(ActionAddressText, RefusesForeignOrBrokenText)
{
    // In order: no vesk.action: prefix, no hash, an empty resource id, an escape cut short after
    // one digit, and an empty verb.
    for (std::string_view text : {"settings.section:network#open", "vesk.action:network", "vesk.action:#open",
                                  "vesk.action:a%2#b", "vesk.action:a#"})
        EXPECT_FALSE(ActionAddress::decode(text).has_value()) << text;
}

TEST(ActionBindingLookup, FindsTheVerbOrNamesTheMissingAction)
{
    auto resource = network_section();
    auto bound = ActionBinding::unit_for(resource, "wifi");
    ASSERT_TRUE(bound.has_value());
    EXPECT_EQ(bound->spec.verb, "wifi");
    EXPECT_EQ(bound->resource_id, "settings.section:network");
    // The wifi action has no parameters, so the control's value does not show up in the arguments.
    EXPECT_EQ(bound->arguments_for(true), "{}");

    auto missing = ActionBinding::unit_for(resource, "bluetooth");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), ActionLookupError::not_exported("settings.section:network", "bluetooth"));
    EXPECT_EQ(missing.error().debug(),
              "ActionNotExported { resource: \"settings.section:network\", action: \"bluetooth\" }");
}

TEST(ResourceTree, KeepsInsertionOrderAndFindsDescendants)
{
    // The constructor takes id, type, title, but new_owned takes id, title, type; a swap of the
    // two texts would still compile.
    auto root = Resource("settings.root", "settings.root", "Settings")
                    .with_child(network_section())
                    .with_child(Resource::new_owned("settings.user:ann", "Ann", "settings.user"));
    ASSERT_EQ(root.children.size(), 2u);
    EXPECT_EQ(root.children[0].actions[0].verb, "open");
    EXPECT_EQ(root.children[0].actions[1].verb, "wifi");
    ASSERT_NE(root.find("settings.user:ann"), nullptr);
    EXPECT_EQ(root.find("settings.user:ann")->title, "Ann");
    EXPECT_EQ(root.find("settings.user:bob"), nullptr);
}

TEST(EffectProperties, FollowTheOperationKind)
{
    EXPECT_EQ(effect_properties_for(0), (EffectProperties{0, 2, 0, 1, 3}));
    EXPECT_EQ(effect_properties_for(1), (EffectProperties{0, 2, 0, 1, 3}));
    EXPECT_EQ(effect_properties_for(2), (EffectProperties{0, 0, 0, 0, 1}));
}

namespace {

ActionSpec brightness_spec()
{
    ActionParam percent;
    percent.name = "percent";
    percent.value_kind = ValueKind::Number;
    ActionParam output;
    output.name = "output";
    output.value_kind = ValueKind::Text;
    output.choices = {"eDP-1", "HDMI-1"};
    // Cleared directly here, while animate goes through optional(); percent keeps the default and
    // is the one required parameter.
    output.required = 0;
    ActionParam animate;
    animate.name = "animate";
    animate.value_kind = ValueKind::Boolean;
    animate = std::move(animate).optional();
    ActionSpec spec;
    spec.verb = "brightness";
    // This order decides the member order in the JSON.
    spec.params = {output, percent, animate};
    return spec;
}

} // namespace

TEST(ActionSpecJson, WritesCheckedArgumentsInParameterOrder)
{
    // Given in the reverse of the parameter order, so the expected text comes out only if
    // build_json follows the parameters. The number keeps its fraction and is written as 40.0.
    auto args = ActionArgs().with("animate", true).with("percent", 40.0).with("output", std::string("HDMI-1"));
    auto json = brightness_spec().build_json(args);
    ASSERT_TRUE(json.has_value());
    EXPECT_EQ(*json, R"({"output":"HDMI-1","percent":40.0,"animate":true})");
    // Optional arguments left out are left out of the JSON too.
    EXPECT_EQ(*brightness_spec().build_json(ActionArgs().with("percent", 5.0)), R"({"percent":5.0})");
}

TEST(ActionSpecJson, RefusesARequiredArgumentLeftOutByName)
{
    // Both sets lack percent; the second shows that an optional argument does not make up for it.
    for (const auto& args : {ActionArgs(), ActionArgs().with("animate", true)}) {
        auto json = brightness_spec().build_json(args);
        ASSERT_FALSE(json.has_value());
        EXPECT_EQ(json.error().sentence(), "the argument `percent` is missing");
    }
}

TEST(ActionSpecJson, RefusesArgumentsTheParametersDoNotTake)
{
    struct Case {
        ActionArgs args;
        std::string sentence;
    };
    // The cases with `level` and "DP-3" leave out the required percent as well, yet the sentence
    // names the other fault, so that one is reported first. NaN has the right kind but no form in
    // JSON, hence its own refusal.
    const Case cases[] = {
        {ActionArgs().with("level", 1.0), "this action takes no argument `level`"},
        {ActionArgs().with("percent", std::string("40")), "the argument `percent` must be a number, not a text"},
        {ActionArgs().with("output", std::string("DP-3")),
         "the argument `output` must be \"eDP-1\" or \"HDMI-1\", not \"DP-3\""},
        {ActionArgs().with("percent", std::nan("")), "the argument `percent` must be a finite number"},
    };
    for (const auto& c : cases) {
        auto json = brightness_spec().build_json(c.args);
        ASSERT_FALSE(json.has_value()) << c.sentence;
        EXPECT_EQ(json.error().sentence(), c.sentence);
    }
}
