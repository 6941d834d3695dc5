// The candidate layout built from the Displays form: one primary output,
// placement beside another output by the sizes after the change, common
// modes for mirrored outputs, and choice tables.

#include <gtest/gtest.h>

#include "display_fixture.hpp"
#include "panes/displays/display_arrangement.hpp"
#include "panes/displays/display_form.hpp"

namespace {

using namespace display_fixture;
using namespace settings::panes::display;

// The tests turn a set of form values into a candidate layout and check where each output ends up,
// which one is primary and which mode it gets. A bool in a form value sets a switch and a string
// sets a label. The fixture holds the live outputs and the layout in force; its candidate function
// writes both into a new form, lays the test's values over them and builds the result. A test that
// needs other outputs or another layout must therefore change them before that call. An empty
// result means that nothing is to be staged.
struct FormValue {
    std::string key;
    std::variant<bool, std::string> value;
};

// GoogleTest makes a new fixture for each test, so changes to the outputs or the layout do not
// reach another test. They do last from one table row to the next within a test.
class Arrangement : public ::testing::Test {
protected:
    Arrangement() : outputs(live_outputs(two_outputs()))
    {
        layout.outputs["eDP-1"] = default_output_settings(0);
        layout.outputs["DP-3"] = default_output_settings(1);
    }

    // The keys for the layout in force go in first and the test's values over them, so a key the
    // test leaves out holds the current setting and does not count as a request.
    std::optional<DisplayConfig> candidate(const std::vector<FormValue>& values)
    {
        // A new document for each call keeps the values of an earlier table row out of this one.
        form = collab_doc::Document();
        write_output_keys(form, outputs, layout);
        for (const auto& [key, value] : values) {
            if (const auto* on = std::get_if<bool>(&value))
                put_switch(form, key, *on);
            else
                put_label(form, key, std::get<std::string>(value));
        }
        return build_candidate(form, outputs, layout);
    }

    std::vector<LiveOutput> outputs;
    DisplayConfig layout;
    // The form is a member so that a test can read it after the build, which writes the settled
    // primary switches back into it.
    collab_doc::Document form;
};

TEST_F(Arrangement, OutputsAreListedBuiltInFirstThenByLabel)
{
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(outputs[0].label, "Built-in display");
    EXPECT_EQ(outputs[1].label, "Studio Monitor 27");

    auto snapshot = two_outputs();
    // The first output in the snapshot is the monitor, so the built-in display leads the list by
    // sorting and not by its place in the snapshot. The copy is taken before the card list grows,
    // which could move its elements.
    auto twin = snapshot.cards[0].outputs[0];
    twin.connector = "DP-4";
    twin.card = "card1";
    snapshot.cards.push_back(hw::GraphicsCard{"card1", {twin}});
    auto same_name = snapshot.cards[0].outputs[0];
    same_name.connector = "HDMI-A-1";
    snapshot.cards[0].outputs.push_back(same_name);
    std::vector<std::string> order;
    for (const auto& output : live_outputs(snapshot))
        order.push_back(output.label + " (" + output.connector + ")");
    // With equal labels the connector decides, so DP-3 precedes HDMI-A-1. Only the twin on the
    // second card has the card added to its label; the two on the first card share one label.
    EXPECT_EQ(order, (std::vector<std::string>{"Built-in display (eDP-1)", "Studio Monitor 27 (DP-3)",
                                               "Studio Monitor 27 (HDMI-A-1)",
                                               "Studio Monitor 27 \u00b7 card1 (DP-4)"}));
}

TEST_F(Arrangement, PlacesBesideTheTargetBySizesAfterTheChange)
{
    // The panel is 2256 × 1504 at the origin and the monitor 3840 × 2160, so left of the panel is
    // x = 0 - 3840. In the portrait case the monitor turns to 2160 × 3840 and 200% halves that to
    // 1080 × 1920, so above the panel is y = -1920.
    const struct {
        const char* name;
        std::vector<FormValue> form;
        std::int32_t x, y;
    } cases[] = {
        {"left uses its own width", {{"display.output.DP-3.position", std::string("Left of Built-in display")}},
         -3840, 0},
        {"right uses the target's width", {{"display.output.DP-3.position", std::string("Right of Built-in display")}},
         2256, 0},
        {"above uses its own height", {{"display.output.DP-3.position", std::string("Above of Built-in display")}},
         0, -2160},
        {"below uses the target's height", {{"display.output.DP-3.position", std::string("Below of Built-in display")}},
         0, 1504},
        {"a new mode counts at once",
         {{"display.output.DP-3.mode", std::string("2560 \u00d7 1440 @ 60 Hz")},
          {"display.output.DP-3.position", std::string("Left of Built-in display")}},
         -2560, 0},
        {"a portrait rotation at 200% turns and shrinks it",
         {{"display.output.DP-3.transform", std::string("Portrait left")},
          {"display.output.DP-3.scale", std::string("200%")},
          {"display.output.DP-3.position", std::string("Above of Built-in display")}},
         0, -1920},
        {"the catalogue's name of the target works too",
         {{"display.output.DP-3.position", std::string("Left of Panel")}}, -3840, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = candidate(c.form);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->find("DP-3")->x, c.x);
        EXPECT_EQ(result->find("DP-3")->y, c.y);
    }
}

TEST_F(Arrangement, OutputsSideBySideStayAdjacentWhenOneChangesSize)
{
    // The monitor stands against the panel's right edge (2256 wide at 100%).
    layout.outputs["DP-3"].x = 2256;
    // Sizes are divided by the scale and rounded to the nearest unit: 2256 / 1.25 = 1804.8 gives
    // 1805, and 1504 / 1.25 = 1203.2 gives 1203. In portrait the panel is as wide as it was high,
    // 1504. In the last case the panel goes to the monitor's right edge, 2256 + 3840 = 6096.
    const struct {
        const char* name;
        std::vector<FormValue> form;
        std::int32_t panel_x, monitor_x, monitor_y;
    } cases[] = {
        {"the left one narrower at 125%", {{"display.output.eDP-1.scale", std::string("125%")}}, 0, 1805, 0},
        {"the left one narrower at 200%", {{"display.output.eDP-1.scale", std::string("200%")}}, 0, 1128, 0},
        {"the left one turned to portrait", {{"display.output.eDP-1.transform", std::string("Portrait left")}}, 0,
         1504, 0},
        {"the right one changed: the left one stays", {{"display.output.DP-3.scale", std::string("200%")}}, 0, 2256,
         0},
        {"a place chosen in the same change is the person's",
         {{"display.output.eDP-1.scale", std::string("125%")},
          {"display.output.DP-3.position", std::string("Below of Built-in display")}},
         0, 0, 1203},
        // The panel moved to the monitor's right: the monitor keeps its place
        // instead of following the panel it stood beside.
        {"the left one placed on the other side stays there",
         {{"display.output.eDP-1.position", std::string("Right of Studio Monitor 27")}}, 6096, 2256, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = candidate(c.form);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->find("eDP-1")->x, c.panel_x);
        EXPECT_EQ(result->find("DP-3")->x, c.monitor_x);
        EXPECT_EQ(result->find("DP-3")->y, c.monitor_y);
    }
}

TEST_F(Arrangement, KeepsExactlyOnePrimaryOutput)
{
    // The last row changes nothing in the form and still expects a candidate: a layout without a
    // primary output is put right, and that counts as a change.
    const struct {
        const char* name;
        bool panel_primary_before;
        std::vector<FormValue> form;
        bool panel_primary, monitor_primary;
    } cases[] = {
        // The panel's key still holds the layout's true: that is no request.
        {"the other one asked", true, {{"display.output.DP-3.primary", true}}, false, true},
        {"both asked: the first in the list wins", false,
         {{"display.output.eDP-1.primary", true}, {"display.output.DP-3.primary", true}}, true, false},
        {"the primary turned off: the first in use takes over", true, {{"display.output.eDP-1.enabled", false}},
         false, true},
        {"none primary: the first in use becomes it", false, {}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // This has to be set before the call, because the form's primary switch is filled from the
        // layout and a request is recognised by its difference from it.
        layout.outputs["eDP-1"].primary = c.panel_primary_before;
        auto result = candidate(c.form);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->find("eDP-1")->primary, c.panel_primary);
        EXPECT_EQ(result->find("DP-3")->primary, c.monitor_primary);
        // The form has to agree with the result. In the first row the panel's switch started as
        // true and must read false afterwards, or the page would show two primary outputs.
        EXPECT_EQ(read_switch(form, "display.output.eDP-1.primary"), c.panel_primary);
        EXPECT_EQ(read_switch(form, "display.output.DP-3.primary"), c.monitor_primary);
    }
}

TEST_F(Arrangement, MirroredOutputsShareTheLargestCommonMode)
{
    // The two lists hold the same modes in opposite order, so the choice cannot rest on list
    // order. The larger picture wins over the faster refresh: 2560 × 1440 at 30 Hz is taken over
    // 1920 × 1080 at 60 Hz.
    auto snapshot = two_outputs();
    snapshot.cards[0].outputs[0].modes = {mode(1920, 1080, 60000), mode(2560, 1440, 30000)};
    snapshot.cards[0].outputs[1].modes = {mode(2560, 1440, 30000), mode(1920, 1080, 60000)};
    outputs = live_outputs(snapshot);
    auto result = candidate({{"display.output.DP-3.mirror", std::string("Mirror Built-in display")}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->find("DP-3")->mirror_target, "eDP-1");
    EXPECT_EQ(result->find("DP-3")->mode, mode(2560, 1440, 30000));
    // The output being mirrored is switched to the common mode as well, not only the one that
    // mirrors it.
    EXPECT_EQ(result->find("eDP-1")->mode, mode(2560, 1440, 30000));
}

TEST_F(Arrangement, LabelsThatChangeNothingStageNothing)
{
    // Labels that name no known place, scale, rotation or mode are passed over, so a stale or
    // mistyped choice leaves the layout as it is. "Automatic" is a real choice, but it asks for no
    // move.
    for (const std::vector<FormValue>& values : std::vector<std::vector<FormValue>>{
             {},
             {{"display.output.DP-3.position", std::string("Automatic")}},
             {{"display.output.DP-3.position", std::string("Left of Nowhere")}},
             {{"display.output.DP-3.scale", std::string("130%")}},
             {{"display.output.DP-3.transform", std::string("Sideways")}},
             {{"display.output.DP-3.mode", std::string("640 \u00d7 480 @ 60 Hz")}},
         })
        EXPECT_FALSE(candidate(values)) << (values.empty() ? "no change" : values[0].key);
}

// A stored value between the choices is labelled as it is, never as the
// nearest choice, whose value would then be written back for it.
TEST(DisplayChoices, LabelsShowTheStoredValue)
{
    const struct {
        std::uint32_t kelvin;
        std::string_view label;
    } warmths[] = {{4500, "Subtle \u00b7 4500 K"}, {3700, "Warm \u00b7 3700 K"}, {4000, "4000 K"}, {9000, "9000 K"}};
    for (const auto& c : warmths) {
        EXPECT_EQ(warmth_label(c.kelvin), c.label) << c.kelvin;
        // A label need not lead back to a value, but if it does, the value must be the stored one.
        // If 4000 K were labelled with the nearest named warmth, this would read back 3700 or
        // 4500.
        const auto back = warmth_value(warmth_label(c.kelvin));
        EXPECT_TRUE(!back || *back == c.kelvin) << c.kelvin;
    }

    // A fraction of a percent is shown when there is one, so 1.125 gives "112.5%", while whole
    // values carry no decimals.
    const struct {
        double scale;
        std::string_view label;
    } scales[] = {{1.0, "100%"}, {1.25, "125%"}, {1.1, "110%"}, {1.125, "112.5%"}, {3.0, "300%"}, {0.5, "50%"}};
    for (const auto& c : scales) {
        EXPECT_EQ(scale_label(c.scale), c.label) << c.scale;
        const auto back = scale_value(scale_label(c.scale));
        EXPECT_TRUE(!back || *back == c.scale) << c.scale;
    }
    // A stored label that is not among the choices is added at the end, not sorted in; one that is
    // already there is not added twice.
    EXPECT_EQ(labels_with({"100%", "125%"}, "110%"), (std::vector<std::string>{"100%", "125%", "110%"}));
    EXPECT_EQ(labels_with({"100%", "125%"}, "125%"), (std::vector<std::string>{"100%", "125%"}));
}

} // namespace
