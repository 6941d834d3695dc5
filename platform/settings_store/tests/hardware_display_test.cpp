/*
 * Checks how display hardware snapshots and display layouts are read from JSON, validated, saved
 * and loaded. The snapshot tests share one two-card document and compare the outputs taken from
 * it, or the file it is saved to. The layout tests start from a valid two-output configuration,
 * make one change and compare the complete error. Files go into a temporary directory, and the
 * default snapshot path is redirected through XDG_STATE_HOME before it is asked for.
 */
#include "settings_store/hardware/display.hpp"
#include "settings_store/hardware/display_config.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "test_support.hpp"

namespace {

using namespace settings_store::hardware;
using Kind = DisplayValidationError::Kind;

// The third number is a refresh rate in thousandths of a hertz, and the label drops trailing
// zeros: 60000 gives 60, 59940 gives 59.94 and 50001 gives 50.001.
TEST(OutputMode, Label)
{
    EXPECT_EQ((OutputMode{1920, 1080, 60000}).label(), "1920 × 1080 @ 60 Hz");
    EXPECT_EQ((OutputMode{2560, 1440, 59940}).label(), "2560 × 1440 @ 59.94 Hz");
    EXPECT_EQ((OutputMode{1280, 720, 50001}).label(), "1280 × 720 @ 50.001 Hz");
}

TEST(OutputTransform, NamesRoundTrip)
{
    for (auto t : {OutputTransform::Normal, OutputTransform::Rotate90, OutputTransform::Rotate180, OutputTransform::Rotate270})
        EXPECT_EQ(parse_transform(transform_name(t)), t);
    // The enumerator's spelling is not a stored name, so it must not parse.
    EXPECT_EQ(parse_transform("Rotate90"), std::nullopt);
}

// The first output fills in many members; the second gives only a connector and a description,
// which shows that the others may be left out.
constexpr const char* two_card_snapshot = R"({
  "cards": [
    {"name": "card0", "outputs": [
      {"connector": "eDP-1", "description": "Built-in panel", "built_in": true,
       "modes": [{"width": 2560, "height": 1600, "refresh_mhz": 60000}],
       "current_mode": {"width": 2560, "height": 1600, "refresh_mhz": 60000},
       "color_profiles": [{"id": "srgb", "name": "sRGB"}, {"id": "p3", "name": "Display P3"}],
       "hdr_note": "The panel does not report HDR", "vrr_supported": true, "vrr_capable": true}
    ]},
    {"name": "card1", "outputs": [{"connector": "DP-1", "description": "Studio Monitor 27"}]}
  ]
})";

TEST(DisplayHardwareSnapshot, ReadsCardsAndQualifiesOutputsOfSeveralCards)
{
    auto snapshot = DisplayHardwareSnapshot::parse(two_card_snapshot).value();
    auto outputs = snapshot.outputs();
    // An assertion and not an expectation, because the indexing below needs both outputs.
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_TRUE(outputs[0].built_in);
    // Profile ids keep the order of the document, while their display names are looked up by id.
    EXPECT_EQ(outputs[0].color_profiles, (std::vector<std::string>{"srgb", "p3"}));
    EXPECT_EQ(outputs[0].color_profile_names.at("p3"), "Display P3");
    EXPECT_EQ(outputs[0].hdr_note, "The panel does not report HDR");
    // The card qualifies an output only when the snapshot has several cards; the single-card
    // snapshot below gets none.
    EXPECT_EQ(outputs[0].card_qualifier(), "card0");
    EXPECT_EQ(outputs[1].card_qualifier(), "card1");
    EXPECT_FALSE(outputs[1].current_mode);

    auto one_card = DisplayHardwareSnapshot::parse(R"({"cards":[{"name":"card0","outputs":[{"connector":"HDMI-A-1"}]}]})");
    EXPECT_EQ(one_card.value().outputs()[0].card_qualifier(), std::nullopt);
}

TEST(DisplayHardwareSnapshot, SaveAndLoadRoundTrip)
{
    settings_store::testing::TempDir dir;
    auto snapshot = DisplayHardwareSnapshot::parse(two_card_snapshot).value();
    // The test does not create the "state" directory, so the save has to.
    ASSERT_TRUE(snapshot.save_at(dir.path() / "state" / "display-hardware.json"));
    EXPECT_EQ(DisplayHardwareSnapshot::load_at(dir.path() / "state" / "display-hardware.json").value(), snapshot);

    settings_store::testing::ScopedEnv state("XDG_STATE_HOME", (dir.path() / "xdg").string());
    EXPECT_EQ(display_snapshot_path(), dir.path() / "xdg" / "vesk" / "display-hardware.json");
    // Nothing has been saved under the redirected path yet, and load answers that with an empty
    // optional.
    EXPECT_EQ(DisplayHardwareSnapshot::load(), std::nullopt);
    ASSERT_TRUE(snapshot.save_at(*display_snapshot_path()));
    EXPECT_EQ(DisplayHardwareSnapshot::load(), snapshot);
}

TEST(DisplayHardwareSnapshot, SavingTheSameSnapshotAgainLeavesTheFileAlone)
{
    settings_store::testing::TempDir dir;
    const auto file = dir.path() / "display-hardware.json";
    // The inode number tells a rewritten file from an untouched one: renaming a new file into
    // place changes it even when path and content stay the same. A failed stat gives 0.
    auto inode = [&] {
        struct stat st {};
        return ::stat(file.c_str(), &st) == 0 ? st.st_ino : ino_t{0};
    };
    auto snapshot = DisplayHardwareSnapshot::parse(two_card_snapshot).value();
    ASSERT_TRUE(snapshot.save_at(file));
    const auto first = inode();
    ASSERT_TRUE(snapshot.save_at(file));
    EXPECT_EQ(inode(), first);

    // A changed snapshot is written (a new file renamed into place).
    auto one_card = DisplayHardwareSnapshot::parse(R"({"cards":[{"name":"card0","outputs":[{"connector":"HDMI-A-1"}]}]})").value();
    ASSERT_TRUE(one_card.save_at(file));
    // The old file still exists while its replacement is being written, so the new one cannot have
    // been given the same inode number.
    EXPECT_NE(inode(), first);
    EXPECT_EQ(DisplayHardwareSnapshot::load_at(file).value(), one_card);
}

TEST(DisplayHardwareSnapshot, RefusesMalformedSnapshots)
{
    // Each text breaks one rule, in order: an output without a connector, a mode without a refresh
    // rate, a negative width, a repeated member, a repeated profile id, and an object where the
    // list of cards belongs.
    const char* cases[] = {
        R"({"cards":[{"name":"card0","outputs":[{"description":"no connector"}]}]})",
        R"({"cards":[{"name":"card0","outputs":[{"connector":"A","modes":[{"width":1,"height":1}]}]}]})",
        R"({"cards":[{"name":"card0","outputs":[{"connector":"A","modes":[{"width":-1,"height":1,"refresh_mhz":1}]}]}]})",
        R"({"cards":[],"cards":[]})",
        R"({"cards":[{"name":"c","outputs":[{"connector":"A","color_profiles":[{"id":"x"},{"id":"x"}]}]}]})",
        R"({"cards":{}})",
    };
    for (const char* text : cases)
        EXPECT_FALSE(DisplayHardwareSnapshot::parse(text)) << text;
    // Calls the mode reader directly, so its own wording is compared without a prefix from the
    // levels around it.
    EXPECT_EQ(output_mode_from_json(nlohmann::ordered_json::parse(R"({"width":1,"height":1})")).error().text,
              "missing field `refresh_mhz`");
}

// Builds a connected output with two modes, the first of them current, and the srgb profile alone.
// The cases below count on what it lacks: a 144000 refresh rate, the p3 profile and, unless `hdr`
// is set, HDR. Variable refresh keeps its default.
OutputDescriptor output(std::string connector, bool hdr = false)
{
    OutputDescriptor o;
    o.connector = std::move(connector);
    o.modes = {{1920, 1080, 60000}, {2560, 1440, 30000}};
    o.current_mode = o.modes[0];
    o.color_profiles = {"srgb"};
    o.hdr_supported = hdr;
    return o;
}

TEST(DisplayConfig, ValidateFor)
{
    // Only eDP-1 supports HDR, so the same setting passes on one output and is refused on the
    // other.
    const std::vector<OutputDescriptor> connected = {output("eDP-1", true), output("HDMI-A-1")};
    // Called anew for each case, so no change carries over into the next one.
    auto base = [] {
        DisplayConfig c;
        c.outputs["eDP-1"].primary = true;
        c.outputs["HDMI-A-1"].x = 1920;
        return c;
    };
    struct Case {
        const char* name;
        std::function<void(DisplayConfig&)> change;
        // Empty when the changed layout must still be valid.
        std::optional<DisplayValidationError> expected;
    };
    // An expected error holds the kind, the output at fault and, for the two kinds that compare an
    // output with its mirror target, that target. Kinds that concern the layout as a whole leave
    // both names empty.
    const Case cases[] = {
        {"valid", [](auto&) {}, std::nullopt},
        {"entries of disconnected outputs are not judged", [](auto& c) { c.outputs["DP-7"].hdr = true; }, std::nullopt},
        {"no enabled", [](auto& c) { for (auto& [k, e] : c.outputs) e.enabled = false; }, DisplayValidationError{Kind::NoEnabledOutput, "", ""}},
        {"two primaries", [](auto& c) { c.outputs["HDMI-A-1"].primary = true; }, DisplayValidationError{Kind::MultiplePrimary, "", ""}},
        {"mirror of a missing output", [](auto& c) { c.outputs["HDMI-A-1"].mirror_target = "DP-9"; },
         DisplayValidationError{Kind::UnknownMirrorTarget, "HDMI-A-1", "DP-9"}},
        {"mirror of itself", [](auto& c) { c.outputs["HDMI-A-1"].mirror_target = "HDMI-A-1"; },
         DisplayValidationError{Kind::MirrorCycle, "HDMI-A-1", ""}},
        {"mirror cycle", [](auto& c) {
             // Each output mirrors the other, yet one error is expected, under eDP-1, which comes
             // first in `connected`.
             c.outputs["HDMI-A-1"].mirror_target = "eDP-1";
             c.outputs["eDP-1"].mirror_target = "HDMI-A-1";
         }, DisplayValidationError{Kind::MirrorCycle, "eDP-1", ""}},
        {"mirror with different sizes", [](auto& c) {
             c.outputs["HDMI-A-1"].mirror_target = "eDP-1";
             // HDMI-A-1 does offer this mode, so the refusal comes from the mirror and not from an
             // unsupported mode.
             c.outputs["HDMI-A-1"].mode = OutputMode{2560, 1440, 30000};
         }, DisplayValidationError{Kind::IncompatibleMirrorModes, "HDMI-A-1", "eDP-1"}},
        {"unknown mode", [](auto& c) { c.outputs["eDP-1"].mode = OutputMode{1920, 1080, 144000}; },
         DisplayValidationError{Kind::UnsupportedMode, "eDP-1", ""}},
        {"scale too small", [](auto& c) { c.outputs["eDP-1"].scale = 0.25; }, DisplayValidationError{Kind::InvalidScale, "eDP-1", ""}},
        {"scale not a number", [](auto& c) { c.outputs["eDP-1"].scale = std::nan(""); },
         DisplayValidationError{Kind::InvalidScale, "eDP-1", ""}},
        {"hdr where supported", [](auto& c) { c.outputs["eDP-1"].hdr = true; }, std::nullopt},
        {"hdr unsupported", [](auto& c) { c.outputs["HDMI-A-1"].hdr = true; }, DisplayValidationError{Kind::UnsupportedHdr, "HDMI-A-1", ""}},
        {"vrr unsupported", [](auto& c) { c.outputs["HDMI-A-1"].vrr = true; }, DisplayValidationError{Kind::UnsupportedVrr, "HDMI-A-1", ""}},
        {"unknown profile", [](auto& c) { c.outputs["eDP-1"].color_profile = "p3"; },
         DisplayValidationError{Kind::UnsupportedColorProfile, "eDP-1", ""}},
        {"disabled outputs are not judged", [](auto& c) {
             // Repeats the unsupported HDR setting from above on a disabled output, where it is no
             // error.
             c.outputs["HDMI-A-1"].enabled = false;
             c.outputs["HDMI-A-1"].hdr = true;
         }, std::nullopt},
    };
    for (const auto& c : cases) {
        auto config = base();
        c.change(config);
        auto result = config.validate_for(connected);
        if (c.expected) {
            ASSERT_FALSE(result) << c.name;
            EXPECT_EQ(result.error(), *c.expected) << c.name << ": " << result.error().display();
        } else {
            // GoogleTest evaluates the streamed text only when the expectation fails, so error()
            // is not called on a successful result.
            EXPECT_TRUE(result) << c.name << ": " << result.error().display();
        }
    }
}

TEST(DisplayConfig, JsonRoundTripAndEntryOrInsert)
{
    DisplayConfig c;
    OutputConfig initial;
    initial.scale = 1.25;
    // A negative position shows that the sign survives the round trip.
    initial.x = -1920;
    initial.primary = true;
    // The call returns a reference to the stored entry, so the edits below change `c` itself.
    auto& e = c.entry_or_insert("DP-1", initial);
    e.transform = OutputTransform::Rotate270;
    e.mode = OutputMode{1920, 1080, 60000};
    e.mirror_target = "eDP-1";
    EXPECT_EQ(c.entry_or_insert("DP-1", OutputConfig{}).scale, 1.25); // the existing entry stays
    EXPECT_EQ(display_config_from_json(to_ordered_json(c)).value(), c);

    settings_store::testing::TempDir dir;
    ASSERT_TRUE(c.save_at(dir.path() / "display-config.json"));
    EXPECT_EQ(DisplayConfig::load_at(dir.path() / "display-config.json").value(), c);

    EXPECT_FALSE(display_config_from_json(nlohmann::ordered_json::parse(R"({"outputs":{"A":{"transform":"Rotate90"}}})")));
    // One more than 2147483647, the largest 32-bit signed value: it is refused, not wrapped to a
    // negative position.
    EXPECT_FALSE(display_config_from_json(nlohmann::ordered_json::parse(R"({"outputs":{"A":{"x":2147483648}}})")));
}

} // namespace
