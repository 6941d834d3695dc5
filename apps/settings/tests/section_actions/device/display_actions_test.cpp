/*
 * Checks how a snapshot of the displays becomes a catalogue section: actions for the displays
 * together stand on the section, and each output becomes a child whose choices follow what it
 * reports. Actions are resolved with arguments and compared with the exact JSON payload, so a
 * renamed key or a changed default fails here. The last test covers the bindings, which tie a
 * single control to a resource id and an action and have to use the same verbs and ids as the
 * catalogue.
 */
#include "section_actions/device/display_actions.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test_support.hpp"

namespace {

using namespace settings::section_actions::device;
using device_test::action;
using device_test::child_ids;
using device_test::choice;
using device_test::resolve;
using device_test::verbs;
using settings_store::hardware::DisplayHardwareSnapshot;
using settings_store::hardware::OutputDescriptor;
using testing::ElementsAre;
using vesk_actions::ActionArgs;

// Sets the two names only. Modes, colour profiles, HDR and VRR keep their defaults, which the
// tests count on as "not reported".
OutputDescriptor output(std::string connector, std::string description)
{
    OutputDescriptor o;
    o.connector = std::move(connector);
    o.description = std::move(description);
    return o;
}

// Puts the outputs on one card in the order given, the order in which the section's children are
// checked.
DisplayHardwareSnapshot snapshot_of(std::vector<OutputDescriptor> outputs)
{
    DisplayHardwareSnapshot s;
    s.cards.push_back({"card0", std::move(outputs)});
    return s;
}

// A laptop panel with modes, profiles and HDR, and an external monitor
// without a description.
DisplayHardwareSnapshot displays_fixture()
{
    auto panel = output("eDP-1", "Built-in Panel");
    // The last number is the refresh rate in thousandths of a hertz: 60000 becomes "60 Hz" in the
    // choices and 59940 becomes "59.94 Hz".
    panel.modes = {{2256, 1504, 60000}, {1920, 1080, 59940}};
    // "unnamed" has no entry in the names below, and so it does not appear among the colour
    // profile choices expected later.
    panel.color_profiles = {"srgb", "unnamed", "p3"};
    panel.color_profile_names = {{"srgb", "sRGB"}, {"p3", "Display P3"}};
    panel.hdr_supported = true;
    return snapshot_of({panel, output("HDMI-A-1", "")});
}

TEST(DisplaysSection, SectionActionsAroundTheOutputs)
{
    const auto section = displays_section(displays_fixture());
    EXPECT_EQ(section.id, "settings.section:displays");
    EXPECT_EQ(section.title, "Displays");
    EXPECT_THAT(verbs(section), ElementsAre("auto_brightness", "night_light", "night_light_temperature", "brightness",
                                            "scale", "apply", "confirm", "revert"));
    EXPECT_THAT(device_test::labels(section),
                ElementsAre("Set automatic brightness", "Set Night Light", "Set Night Light warmth", "Set brightness",
                            "Set display scale", "Apply staged display changes", "Keep display changes",
                            "Revert display changes"));
    for (const auto& spec : section.actions) {
        SCOPED_TRACE(spec.verb);
        EXPECT_EQ(spec.kind, 1);
        // The section's actions share one operation id, so the payload alone tells them apart.
        EXPECT_EQ(spec.operation_id, "settings.display-operation");
        EXPECT_FALSE(spec.is_destructive || spec.is_privileged);
        // The three verbs that act on the staged changes as a whole carry the tag "transaction",
        // the other five "hardware".
        const bool unit = spec.verb == "apply" || spec.verb == "confirm" || spec.verb == "revert";
        EXPECT_THAT(spec.contract->tags, ElementsAre("device-local", "display", unit ? "transaction" : "hardware"));
    }
    EXPECT_THAT(action(section, "night_light_temperature").params[0].choices,
                ElementsAre("Subtle · 4500 K", "Warm · 3700 K", "Very warm · 2800 K"));
    EXPECT_THAT(action(section, "scale").params[0].choices, ElementsAre("100%", "125%", "150%", "175%", "200%"));

    struct Case {
        const char* verb;
        ActionArgs args;
        const char* payload;
    };
    // A missing argument resolves to false, 0.0 or an empty label and does not fail. A label that
    // is not among the choices, such as "300%", goes into the payload unchanged. The unit verbs
    // ignore their arguments: "revert" given a value still yields the bare JSON string.
    const Case cases[] = {
        {"auto_brightness", ActionArgs().with("value", true), R"({"SetAutoBrightness":{"enabled":true}})"},
        {"night_light", ActionArgs(), R"({"SetNightLight":{"enabled":false}})"},
        {"night_light_temperature", choice("Warm · 3700 K"), R"({"SetNightLightTemperature":{"label":"Warm · 3700 K"}})"},
        {"brightness", ActionArgs().with("value", 0.75), R"({"SetBrightness":{"value":0.75}})"},
        {"brightness", ActionArgs(), R"({"SetBrightness":{"value":0.0}})"},
        {"scale", choice("300%"), R"({"SetScale":{"label":"300%"}})"},
        {"scale", ActionArgs(), R"({"SetScale":{"label":""}})"},
        {"apply", ActionArgs(), R"("Apply")"},
        {"confirm", ActionArgs(), R"("Confirm")"},
        {"revert", ActionArgs().with("value", true), R"("Revert")"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolve(action(section, c.verb), c.args), c.payload) << c.verb;

    // Without a snapshot the section keeps its eight actions and only the outputs are gone.
    const auto no_snapshot = displays_section(std::nullopt);
    EXPECT_EQ(no_snapshot.actions.size(), 8u);
    EXPECT_TRUE(no_snapshot.children.empty());
}

TEST(DisplaysSection, OutputResourcesWithTheirChoices)
{
    const auto section = displays_section(displays_fixture());
    EXPECT_THAT(child_ids(section), ElementsAre("settings.display-output:eDP-1", "settings.display-output:HDMI-A-1"));
    const auto& panel = section.children[0];
    EXPECT_EQ(panel.kind, "settings.display-output");
    EXPECT_EQ(panel.title, "Built-in Panel");
    // "hdr" is in the list because the fixture reports support for it; "vrr" is not, as the panel
    // does not report it.
    EXPECT_THAT(verbs(panel), ElementsAre("enabled", "scale", "position", "mirror", "primary", "mode", "transform",
                                          "hdr", "color-profile"));
    for (const auto& spec : panel.actions)
        EXPECT_THAT(spec.contract->tags, ElementsAre("device-local", "display", "live-output")) << spec.verb;
    // After "Automatic" come four sides for each other output; the panel is not offered as its own
    // neighbour. The monitor goes by its connector here because its description is empty.
    EXPECT_THAT(action(panel, "position").params[0].choices,
                ElementsAre("Automatic", "Left of HDMI-A-1", "Right of HDMI-A-1", "Above of HDMI-A-1",
                            "Below of HDMI-A-1"));
    EXPECT_THAT(action(panel, "mirror").params[0].choices, ElementsAre("Extend workspace", "Mirror HDMI-A-1"));
    EXPECT_THAT(action(panel, "mode").params[0].choices,
                ElementsAre("2256 × 1504 @ 60 Hz", "1920 × 1080 @ 59.94 Hz"));
    EXPECT_THAT(action(panel, "transform").params[0].choices,
                ElementsAre("Landscape", "Portrait right", "Upside down", "Portrait left"));
    // A profile is shown as its name and then its id; the first choice stands for no particular
    // profile.
    EXPECT_THAT(action(panel, "color-profile").params[0].choices,
                ElementsAre("System default", "sRGB · srgb", "Display P3 · p3"));

    const auto& external = section.children[1];
    // An empty description makes the connector the title. Without HDR this output has one action
    // fewer than the panel's nine.
    EXPECT_EQ(external.title, "HDMI-A-1");
    EXPECT_EQ(external.actions.size(), 8u);
    EXPECT_THAT(action(external, "position").params[0].choices,
                ElementsAre("Automatic", "Left of Built-in Panel", "Right of Built-in Panel", "Above of Built-in Panel",
                            "Below of Built-in Panel"));
    // An output that reports no modes keeps the action, with an empty list of choices.
    EXPECT_TRUE(action(external, "mode").params[0].choices.empty());
    EXPECT_THAT(action(external, "color-profile").params[0].choices, ElementsAre("System default"));

    struct Case {
        const char* verb;
        ActionArgs args;
        const char* payload;
    };
    // Each payload names the connector, since the operation id alone does not say which output is
    // meant. The defaults are those of the section's actions: no value gives false, no choice an
    // empty label, and "Nowhere" passes through though it was not offered.
    const Case cases[] = {
        {"enabled", ActionArgs().with("value", true), R"({"SetEnabled":{"connector":"eDP-1","enabled":true}})"},
        {"primary", ActionArgs(), R"({"SetPrimary":{"connector":"eDP-1","primary":false}})"},
        {"hdr", ActionArgs().with("value", true), R"({"SetHdr":{"connector":"eDP-1","enabled":true}})"},
        {"scale", choice("150%"), R"({"SetOutputScale":{"connector":"eDP-1","label":"150%"}})"},
        {"position", choice("Left of HDMI-A-1"), R"({"SetPosition":{"connector":"eDP-1","label":"Left of HDMI-A-1"}})"},
        {"mirror", choice("Nowhere"), R"({"SetMirror":{"connector":"eDP-1","label":"Nowhere"}})"},
        {"mode", ActionArgs(), R"({"SetModeLabel":{"connector":"eDP-1","label":""}})"},
        {"transform", choice("Upside down"), R"({"SetTransformLabel":{"connector":"eDP-1","label":"Upside down"}})"},
        {"color-profile", choice("sRGB · srgb"), R"({"SetColorProfileLabel":{"connector":"eDP-1","label":"sRGB · srgb"}})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolve(action(panel, c.verb), c.args), c.payload) << c.verb;

    // The reverse of the panel: VRR without HDR. Each of the two actions depends on its own flag,
    // not on the other's.
    auto vrr_only = output("DP-2", "Desk");
    vrr_only.vrr_supported = true;
    const auto with_vrr = displays_section(snapshot_of({vrr_only}));
    EXPECT_NE(with_vrr.children[0].find_action("vrr"), nullptr);
    EXPECT_EQ(with_vrr.children[0].find_action("hdr"), nullptr);
    EXPECT_EQ(resolve(action(with_vrr.children[0], "vrr"), ActionArgs().with("value", true)),
              R"({"SetVrr":{"connector":"DP-2","enabled":true}})");
    // With no other output there is nothing to stand beside, so no sides are offered.
    EXPECT_THAT(action(with_vrr.children[0], "position").params[0].choices, ElementsAre("Automatic"));
}

TEST(DisplaysSection, AtMost256OutputsWithTheirBoundedLists)
{
    std::vector<OutputDescriptor> outputs;
    for (int i = 0; i < 300; ++i) {
        auto o = output("DP-" + std::to_string(i), "");
        // Only the first output gets modes, each with its own width, so that no two labels are
        // equal and only the bound can shorten the list.
        if (i == 0)
            for (std::uint32_t m = 0; m < 200; ++m)
                o.modes.push_back({1000 + m, 800, 60000});
        outputs.push_back(std::move(o));
    }
    const auto section = displays_section(snapshot_of(outputs));
    ASSERT_EQ(section.children.size(), 256u);
    // Positions are made from the 256 outputs kept, not from the 300 given: "Automatic" and four
    // sides for each of the other 255 make 1021. The 200 modes are cut to 128.
    EXPECT_EQ(action(section.children[0], "position").params[0].choices.size(), 1u + 4u * 255u);
    EXPECT_EQ(action(section.children[0], "mode").params[0].choices.size(), 128u);
    // Three unit actions still come last.
    EXPECT_EQ(section.actions.back().verb, "revert");
}

TEST(DisplaysBindings, FixedControlsAndOutputControls)
{
    for (const char* verb : {"auto_brightness", "night_light"}) {
        const auto binding = display_light_binding(verb);
        ASSERT_TRUE(binding.has_value()) << verb;
        EXPECT_EQ(binding->resource_id, "settings.section:displays");
        EXPECT_EQ(binding->arguments_for(true), R"({"value":true})");
    }
    // Brightness takes a number, not a switch's true or false, so this lookup refuses it and it
    // has a binding of its own.
    EXPECT_FALSE(display_light_binding("brightness").has_value());
    ASSERT_TRUE(brightness_binding().has_value());
    EXPECT_EQ(brightness_binding()->arguments_for(0.5), R"({"value":0.5})");
    ASSERT_TRUE(night_light_warmth_binding().has_value());
    // A picked label is sent under "choice", where switches and sliders send "value".
    EXPECT_EQ(night_light_warmth_binding()->arguments_for(std::string("Warm · 3700 K")),
              R"({"choice":"Warm · 3700 K"})");
    for (const char* verb : {"apply", "confirm", "revert"})
        EXPECT_TRUE(displays_unit_binding(verb, std::nullopt).has_value()) << verb;
    // "scale" is an action of the same section, but it needs a choice, so it is not among the unit
    // verbs.
    EXPECT_FALSE(displays_unit_binding("scale", std::nullopt).has_value());

    // An output no snapshot has shown yet still binds: the toggles stand on
    // the connector alone.
    for (const char* verb : {"enabled", "primary", "hdr", "vrr"}) {
        const auto binding = output_toggle_binding(verb, "USB-C-9");
        ASSERT_TRUE(binding.has_value()) << verb;
        EXPECT_EQ(binding->resource_id, "settings.display-output:USB-C-9");
    }
    // "mode" needs a label, so it cannot be bound as a toggle, even though the output has such an
    // action.
    EXPECT_FALSE(output_toggle_binding("mode", "eDP-1").has_value());

    // The choices are handed in by the caller and no snapshot is needed; the payload has the same
    // form as that of the catalogue's "mode" action.
    const auto mode = output_choice_binding("mode", "eDP-1", {"1920 × 1080 @ 60 Hz"});
    ASSERT_TRUE(mode.has_value());
    EXPECT_EQ(mode->spec.label, "Set resolution and refresh rate");
    EXPECT_EQ(resolve(mode->spec, choice("1920 × 1080 @ 60 Hz")),
              R"({"SetModeLabel":{"connector":"eDP-1","label":"1920 × 1080 @ 60 Hz"}})");
    const auto profile = output_choice_binding("color-profile", "eDP-1", {"System default"});
    ASSERT_TRUE(profile.has_value());
    EXPECT_EQ(profile->spec.label, "Set colour profile");
    EXPECT_EQ(resolve(profile->spec, choice("System default")),
              R"({"SetColorProfileLabel":{"connector":"eDP-1","label":"System default"}})");

    // An output without modes leaves its dropdown unbound; a long position
    // list (more than 32 outputs) is cut to the catalogue's bound.
    EXPECT_FALSE(output_choice_binding("mode", "eDP-1", {}).has_value());
    // 40 neighbours would give 1 + 4 × 40 = 161 entries, of which 128 remain. The bound is first
    // crossed at 33 outputs, where 32 neighbours make 129.
    std::vector<std::string> positions(1 + 4 * 40, "Left of X");
    const auto position = output_choice_binding("position", "eDP-1", positions);
    ASSERT_TRUE(position.has_value());
    EXPECT_EQ(position->spec.params[0].choices.size(), 128u);
    // The other way round, a toggle's verb is refused here even when choices are given.
    EXPECT_FALSE(output_choice_binding("enabled", "eDP-1", {"x"}).has_value());
}

} // namespace
