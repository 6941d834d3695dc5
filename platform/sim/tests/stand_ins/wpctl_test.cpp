/*
 * Checks the simulated wpctl both as text and through the state behind it. A small parser,
 * trim_tree and parse_status, reduces the "status" tree to entries that can be compared with an
 * expected list. The other tests change volume and default devices by command, then read them back
 * through wpctl, through the media services built over the same machine and from the raw state.
 * The last test pins the exact refusal messages and confirms that the volume stays as it was.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fixture.hpp"
#include "media/services.hpp"
#include "sim_backend/services.hpp"

namespace {

using stand_in_testing::StandInMachine;

// The reading the Sound pane applies to "wpctl status": sections by their
// header, entries "[*] <id>. <name> [note]" under them.
struct Entry {
    // Holds the header with its colon, "Sinks:" or "Sources:", exactly as parse_status found it.
    std::string section;
    std::uint32_t id;
    std::string name;
    bool is_default;
    // Memberwise equality lets whole vectors be compared, so the order of the devices is checked
    // as well as their contents.
    friend bool operator==(const Entry&, const Entry&) = default;
};

// Strips white space and box-drawing glyphs from both ends until a full pass removes nothing,
// because the two alternate. For " ├─ Sinks:" the first pass takes the space and "├", the second
// "─", the third the next space, and the fourth finds nothing to do. Glyphs inside the text stay.
std::string_view trim_tree(std::string_view line)
{
    static const std::string_view tree[] = {"─", "│", "┌", "┐", "└", "┘", "├", "┬", "┴", "┼"};
    for (bool changed = true; changed;) {
        changed = false;
        // The cast is needed because std::isspace is undefined for negative values, and the bytes
        // of these UTF-8 glyphs can be negative as plain char.
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front())) != 0) {
            line.remove_prefix(1);
            changed = true;
        }
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())) != 0) {
            line.remove_suffix(1);
            changed = true;
        }
        for (auto glyph : tree) {
            if (line.starts_with(glyph)) {
                line.remove_prefix(glyph.size());
                changed = true;
            }
            if (line.ends_with(glyph)) {
                line.remove_suffix(glyph.size());
                changed = true;
            }
        }
    }
    return line;
}

std::vector<Entry> parse_status(std::string_view text)
{
    std::vector<Entry> out;
    std::string section;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        auto trimmed = trim_tree(line);
        if (trimmed.empty())
            continue;
        // Must come before the next test, which closes the section on any other text ending in a
        // colon and would catch these two headers as well.
        if (trimmed == "Sinks:" || trimmed == "Sources:") {
            section = std::string(trimmed);
            continue;
        }
        // The letters are compared with the untrimmed line, so only a heading at the very start of
        // a line closes the section, not an indented entry.
        if (line.starts_with("P") || line.starts_with("A") || line.starts_with("V") || line.starts_with("S") ||
            trimmed.ends_with(':')) {
            section.clear();
            continue;
        }
        if (section.empty())
            continue;
        bool is_default = trimmed.starts_with('*');
        if (is_default)
            trimmed = trim_tree(trimmed.substr(1));
        // The first dot ends the id, so a name may contain dots itself. For "*   51. Headphones"
        // the star is dropped, "51" becomes the id and " Headphones" is trimmed to the name.
        auto dot = trimmed.find('.');
        if (dot == std::string_view::npos)
            continue;
        auto name = trimmed.substr(dot + 1);
        // Cuts from the last bracket, which removes the trailing note but keeps an earlier bracket
        // that belongs to the name.
        if (auto bracket = name.rfind('['); bracket != std::string_view::npos)
            name = name.substr(0, bracket);
        out.push_back({section, static_cast<std::uint32_t>(std::stoul(std::string(trimmed.substr(0, dot)))),
                       std::string(trim_tree(name)), is_default});
    }
    return out;
}

TEST(WpctlStandIn, StatusShowsTheDevicesAsTheTreeTheParserReads)
{
    StandInMachine m;
    auto out = m.run("wpctl", {"status"});
    ASSERT_EQ(out.exit_status, 0) << out.stderr_bytes;
    const std::vector<Entry> expected = {
        {"Sinks:", 48, "Speakers", true},
        {"Sinks:", 51, "Headphones", false},
        {"Sinks:", 77, "Travel Headset", false},
        {"Sources:", 57, "USB Desk Microphone", true},
        {"Sources:", 49, "Internal Microphone", false},
    };
    EXPECT_EQ(parse_status(out.stdout_bytes), expected) << out.stdout_bytes;
}

TEST(WpctlStandIn, ReadsAndChangesTheMachine)
{
    StandInMachine m;
    EXPECT_EQ(m.run("wpctl", {"get-volume", "@DEFAULT_AUDIO_SOURCE@"}).stdout_bytes, "Volume: 0.80\n");

    EXPECT_EQ(m.run("wpctl", {"set-volume", "@DEFAULT_AUDIO_SOURCE@", "0.35"}).exit_status, 0);
    EXPECT_EQ(m.run("wpctl", {"get-volume", "@DEFAULT_AUDIO_SOURCE@"}).stdout_bytes, "Volume: 0.35\n");
    // The command names no direction: 51 is listed among the sinks and 49 among the sources, so
    // each call must replace only the default of its own kind.
    EXPECT_EQ(m.run("wpctl", {"set-default", "51"}).exit_status, 0);
    EXPECT_EQ(m.run("wpctl", {"set-default", "49"}).exit_status, 0);

    // The services of the running program see what the stand-in changed.
    auto graph = sim_backend::media_services_over(m.shared()).enumerator->enumerate();
    // Checked with ASSERT because the pointer is dereferenced on the next line.
    ASSERT_NE(graph.default_sink(), nullptr);
    EXPECT_EQ(graph.default_sink()->id, 51u);
    ASSERT_NE(graph.default_source(), nullptr);
    EXPECT_EQ(graph.default_source()->id, 49u);
    auto status = m.run("wpctl", {"status"}).stdout_bytes;
    EXPECT_NE(status.find("*   51. Headphones"), std::string::npos) << status;
    EXPECT_NE(status.find("*   49. Internal Microphone"), std::string::npos) << status;
    auto state = m.machine().query<sim::Json>("test", [](const sim::Json& s) -> vesk::Result<sim::Json> { return s["audio"]; });
    EXPECT_EQ(state.value()["default_sink"], 51);
    EXPECT_EQ(state.value()["default_source"], 49);
}

TEST(WpctlStandIn, RefusesWhatTheRealToolRefuses)
{
    StandInMachine m;
    struct Case {
        std::vector<std::string> args;
        std::string_view error;
    };
    // Numbers must fill the whole argument, so "48 " is refused for its trailing space although 48
    // exists, while "999" is well formed and fails only at the lookup. The messages are compared
    // in full, including the newline.
    const Case cases[] = {
        {{"set-default", "48 "}, "'48 ' is not a valid number\n"},
        {{"set-default", "999"}, "Object '999' not found\n"},
        {{"set-default", "-1"}, "'-1' is not a valid number\n"},
        {{"set-volume", "@DEFAULT_AUDIO_SOURCE@", "loud"}, "Invalid volume argument 'loud'\n"},
        {{"set-volume", "@DEFAULT_AUDIO_SOURCE@", "-0.5"}, "Invalid volume argument '-0.5'\n"},
        {{"get-volume", "@NOWHERE@"}, "'@NOWHERE@' is not a valid number\n"},
        {{"frobnicate"}, "Unknown command 'frobnicate'\n"},
    };
    for (const auto& c : cases) {
        auto out = m.run("wpctl", c.args);
        EXPECT_EQ(out.exit_status, 1) << c.args[0];
        EXPECT_EQ(out.stderr_bytes, c.error) << c.args[0];
    }
    // Two rows tried to set this volume, so the seed value proves that a refused command changed
    // nothing.
    EXPECT_EQ(m.run("wpctl", {"get-volume", "@DEFAULT_AUDIO_SOURCE@"}).stdout_bytes, "Volume: 0.80\n");
}

} // namespace
