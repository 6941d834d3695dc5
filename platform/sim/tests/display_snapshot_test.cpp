/*
 * Checks the display hardware snapshot, a file listing the machine's outputs, against changes to
 * the simulated state. The fixture points the state and config folders into a temporary folder;
 * the default machine opened there publishes the snapshot on opening and again when its outputs
 * change, and the tests load the file back. Three tests go the other way: they save a display
 * layout and check that the machine takes it up, also while its state file is locked or being
 * written. The last group publishes from in-memory machines to a file the test names.
 */
#include <filesystem>
#include <fstream>
#include <future>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/read_file.hpp"
#include "base/testing/scoped_env.hpp"
#include "base/unique_fd.hpp"
#include "settings_store/hardware/display.hpp"
#include "settings_store/hardware/display_config.hpp"
#include "sim/machine.hpp"
#include "sim/testing.hpp"

namespace {

using settings_store::hardware::DisplayHardwareSnapshot;
using settings_store::hardware::OutputMode;
using sim::Json;
using vesk::testing::ScopedEnv;

// The application's machine, opened with the user's folders inside a
// temporary folder so no test touches the real home.
class DefaultMachine : public ::testing::Test {
protected:
    // Must stay the first member: members are initialised in the order of declaration, and the
    // paths below are built from this one.
    sim::testing::TempDir dir;
    ScopedEnv state_home{"XDG_STATE_HOME", (dir.path() / "state").string()};
    ScopedEnv named_state{"VESK_SIM_STATE", nullptr};
    ScopedEnv config_home{"XDG_CONFIG_HOME", (dir.path() / "config").string()};
    // The file the default machine publishes to. OpeningWritesTheSeedOutputs checks that a load
    // without a path finds the same one.
    std::filesystem::path snapshot_file = dir.path() / "state" / "vesk" / "display-hardware.json";
};

// Puts the mode straight into the state without comparing it with the modes the monitor offers,
// unlike a layout that is saved and taken up. An unknown connector changes nothing and still
// succeeds.
vesk::Status set_mode(sim::Machine& machine, std::string_view connector, OutputMode mode)
{
    return machine.change("test.set_mode", [&](Json& state) -> vesk::Status {
        for (auto& output : state["display"]["outputs"])
            if (output["connector"] == connector)
                output["mode"] = Json{{"width", mode.width}, {"height", mode.height}, {"refresh_mhz", mode.refresh_mhz}};
        return {};
    });
}

// An empty result covers three cases: the file does not load, no card has the connector, or the
// output has no mode in use. A comparison with a real mode fails in all three.
std::optional<OutputMode> current_mode(const std::filesystem::path& snapshot, std::string_view connector)
{
    auto read = DisplayHardwareSnapshot::load_at(snapshot);
    if (!read)
        return std::nullopt;
    for (const auto& card : read->cards)
        for (const auto& output : card.outputs)
            if (output.connector == connector)
                return output.current_mode;
    return std::nullopt;
}

TEST_F(DefaultMachine, OutputsFollowAnAppliedLayout)
{
    using settings_store::hardware::DisplayConfig;
    using settings_store::hardware::OutputConfig;
    auto machine = sim::Machine::open_default().value();
    auto layout_file = DisplayConfig::path().value();
    // What the layout file asks for, and what the snapshot must report afterwards.
    struct Case {
        OutputMode asked;
        OutputMode driven;
    };
    const Case cases[] = {
        {{2560, 1440, 59951}, {2560, 1440, 59951}},
        // A mode the monitor does not offer leaves it as it was.
        {{1234, 567, 60000}, {2560, 1440, 59951}},
        {{3840, 2160, 30000}, {3840, 2160, 30000}},
    };
    // The cases share one machine and build on each other: the refused 1234x567 expects 2560x1440
    // because the case before it set that mode.
    for (const auto& c : cases) {
        DisplayConfig layout;
        OutputConfig external;
        external.mode = c.asked;
        // The built-in panel is 2256 wide, so this puts the external monitor directly to its
        // right; y is not set and is expected to be 0.
        external.x = 2256;
        layout.outputs.emplace("DP-3", external);
        ASSERT_TRUE(layout.save_at(layout_file));
        // The next call on the machine sees the layout the store applied.
        auto position = machine->query<Json>("test.read", [](const Json& state) -> vesk::Result<Json> {
            // The second output of the seed is DP-3, the one the layout places.
            return state["display"]["outputs"][1]["position"];
        });
        EXPECT_EQ(position.value(), (Json{{"x", 2256}, {"y", 0}}));
        // Read only after the query, because that call is what makes the machine take the layout
        // and publish the outputs anew.
        EXPECT_EQ(current_mode(snapshot_file, "DP-3"), c.driven) << c.asked.width;
        // The layout does not mention the built-in panel, so its mode must stay as it was.
        EXPECT_EQ(current_mode(snapshot_file, "eDP-1"), (OutputMode{2256, 1504, 60000}));
    }
}

// A new layout seen while another program keeps a change of the machine's
// file waits for that program: taking it then would lay the older state
// this machine holds over the other's change.
TEST_F(DefaultMachine, ALayoutSeenWhileAnotherProgramKeepsAChangeWaitsForIt)
{
    using settings_store::hardware::DisplayConfig;
    using settings_store::hardware::OutputConfig;
    auto machine = sim::Machine::open_default().value();
    const auto state_file = machine->state_file().value();
    auto lock_file = state_file;
    lock_file += ".lock";
    // Another open file description of the lock conflicts with this
    // process's own, as another program's would.
    vesk::UniqueFd held(::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(held.valid());
    ASSERT_EQ(::flock(held.get(), LOCK_EX), 0);
    auto state = Json::parse(vesk::read_file(state_file).value());
    state["machine"]["hostname"] = "renamed";
    // The temporary stream closes at the end of the statement, so the whole text is in the file
    // before the layout is saved. The machine still holds the old hostname in memory.
    std::ofstream(state_file, std::ios::trunc) << state.dump(2);

    DisplayConfig layout;
    OutputConfig external;
    external.x = 2256;
    layout.outputs.emplace("DP-3", external);
    ASSERT_TRUE(layout.save_at(DisplayConfig::path().value()));
    // Reads the file and not the machine, since the question is whether the other program's text
    // has been overwritten.
    const auto hostname_stored = [&] {
        return Json::parse(vesk::read_file(state_file).value())["machine"]["hostname"];
    };
    const auto position = [&] {
        return machine
            ->query<Json>("test.read",
                          [](const Json& state) -> vesk::Result<Json> {
                              // The state is const here, where [] on a missing key is undefined
                              // behaviour. The default matters for the first call, when the layout
                              // is still waiting and the output may have no position yet.
                              return state.at("display").at("outputs").at(1).value("position", Json());
                          })
            .value();
    };
    (void)position();
    // The position from this first call is not judged; what counts is that the call left the file
    // alone.
    EXPECT_EQ(hostname_stored(), "renamed");

    // Assigning an empty descriptor closes the held one, and closing it gives up the lock, as
    // nothing else shares that open file description.
    held = vesk::UniqueFd();
    EXPECT_EQ(position(), (Json{{"x", 2256}, {"y", 0}}));
    // Both changes must survive: the layout has to be laid over the renamed state, not over the
    // copy the machine held before.
    EXPECT_EQ(hostname_stored(), "renamed");
}

// A layout seen while this machine's own change is being written is taken
// once that change is in: its writer lets go as soon as it has written, so
// the read waits for it instead of leaving the layout for a later call.
TEST_F(DefaultMachine, ALayoutSeenWhileThisMachineWritesAChangeIsTakenOnceItIsWritten)
{
    using settings_store::hardware::DisplayConfig;
    using settings_store::hardware::OutputConfig;
    auto machine = sim::Machine::open_default().value();
    const auto state_file = machine->state_file().value();
    // Two promises fix the order of the threads. The first is set when the rename reaches its
    // write; that writer then waits for the second, which is set just before the query starts. The
    // layout is saved in between, so it appears while the write is still open.
    std::promise<void> writing;
    std::promise<void> reading;
    // Shared, so that the hook can hold its own copy; a plain future cannot be copied.
    auto read_started = reading.get_future().share();
    bool first_write = true;
    machine->before_each_write([&, read_started] {
        // Only the first write signals and waits. Taking the layout may write again, and setting
        // the promise a second time would throw.
        if (!std::exchange(first_write, false))
            return;
        writing.set_value();
        read_started.wait();
    });
    // The async policy is needed: a deferred task would not start before get(), and the wait below
    // would never end.
    auto renamed = std::async(std::launch::async, [&] {
        return machine->change("test.rename", [](Json& state) -> vesk::Status {
            state["machine"]["hostname"] = "renamed";
            return {};
        });
    });
    writing.get_future().wait();

    DisplayConfig layout;
    OutputConfig external;
    external.x = 2256;
    layout.outputs.emplace("DP-3", external);
    ASSERT_TRUE(layout.save_at(DisplayConfig::path().value()));
    auto position = std::async(std::launch::async, [&] {
        // Lets the writer go on. The query may arrive before or after the write ends, and the
        // expected result is the same either way.
        reading.set_value();
        return machine
            ->query<Json>("test.read",
                          [](const Json& state) -> vesk::Result<Json> {
                              return state.at("display").at("outputs").at(1).value("position", Json());
                          })
            .value();
    });
    ASSERT_TRUE(renamed.get());
    EXPECT_EQ(position.get(), (Json{{"x", 2256}, {"y", 0}}));
    // Looked at after both tasks are done, so it shows that taking the layout did not undo the
    // rename.
    EXPECT_EQ(Json::parse(vesk::read_file(state_file).value())["machine"]["hostname"], "renamed");
}

TEST_F(DefaultMachine, OpeningWritesTheSeedOutputs)
{
    auto machine = sim::Machine::open_default();
    ASSERT_TRUE(machine) << machine.error().text;
    auto snapshot = DisplayHardwareSnapshot::load_at(snapshot_file);
    ASSERT_TRUE(snapshot) << snapshot.error().text;
    ASSERT_EQ(snapshot->cards.size(), 1u);
    auto outputs = snapshot->outputs();
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(outputs[0].connector, "eDP-1");
    EXPECT_EQ(outputs[0].description, "Built-in display");
    EXPECT_TRUE(outputs[0].built_in);
    EXPECT_EQ(outputs[0].current_mode, (OutputMode{2256, 1504, 60000}));
    // This count and the five modes below are those of the seed, so a mode added there has to be
    // counted here too.
    EXPECT_EQ(outputs[0].modes.size(), 3u);
    EXPECT_EQ(outputs[1].connector, "DP-3");
    EXPECT_FALSE(outputs[1].built_in);
    EXPECT_EQ(outputs[1].current_mode, (OutputMode{3840, 2160, 60000}));
    EXPECT_EQ(outputs[1].modes.size(), 5u);
    // What Settings reads by itself finds the same file.
    EXPECT_EQ(DisplayHardwareSnapshot::load(), *snapshot);
}

TEST_F(DefaultMachine, ChangesToTheOutputsReachTheSnapshot)
{
    auto machine = sim::Machine::open_default().value();
    ASSERT_TRUE(set_mode(*machine, "DP-3", {2560, 1440, 59951}));
    EXPECT_EQ(DisplayHardwareSnapshot::load_at(snapshot_file).value().outputs()[1].current_mode,
              (OutputMode{2560, 1440, 59951}));

    ASSERT_TRUE(machine->remove_entry("output", "DP-3"));
    auto outputs = DisplayHardwareSnapshot::load_at(snapshot_file).value().outputs();
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(outputs[0].connector, "eDP-1");

    // A monitor that goes away between two calls is reported too.
    machine->remove_after_call("test.read", "output", "eDP-1");
    // The body changes nothing itself, so an empty snapshot afterwards can only come from the
    // removal tied to this call's name.
    ASSERT_TRUE(machine->read("test.read", [](const Json&) -> vesk::Status { return {}; }));
    EXPECT_TRUE(DisplayHardwareSnapshot::load_at(snapshot_file).value().outputs().empty());
}

TEST_F(DefaultMachine, AChangeMadeByAnotherProcessIsReportedOnReload)
{
    auto machine = sim::Machine::open_default().value();
    // A second machine on the same file plays the other process. It is opened by its path and not
    // through open_default.
    auto other = sim::Machine::open(*machine->state_file(), sim::Delays::none()).value();
    ASSERT_TRUE(other->remove_entry("output", "eDP-1"));
    // The other process publishes nothing: only the application's machine does.
    EXPECT_EQ(DisplayHardwareSnapshot::load_at(snapshot_file).value().outputs().size(), 2u);
    ASSERT_TRUE(machine->reload());
    EXPECT_EQ(DisplayHardwareSnapshot::load_at(snapshot_file).value().outputs().size(), 1u);
}

TEST_F(DefaultMachine, ChangesElsewhereLeaveTheSnapshotAlone)
{
    auto machine = sim::Machine::open_default().value();
    // With the file gone, any publishing would bring it back; comparing contents would miss a
    // rewrite with the same text.
    std::filesystem::remove(snapshot_file);
    ASSERT_TRUE(machine->change("test.brightness", [](Json& state) -> vesk::Status {
        state["display"]["backlight"]["brightness"] = 0.3;
        return {};
    }));
    EXPECT_FALSE(std::filesystem::exists(snapshot_file));
}

TEST_F(DefaultMachine, AMachineInMemoryWritesNoSnapshot)
{
    auto machine = sim::testing::machine_from(R"({"display": {"outputs": [{"connector": "eDP-1"}]}})");
    ASSERT_TRUE(machine->remove_entry("output", "eDP-1"));
    EXPECT_FALSE(std::filesystem::exists(snapshot_file));
}

TEST(SimDisplaySnapshot, MapsWhatTheStateHoldsAndSkipsDamagedEntries)
{
    sim::testing::TempDir dir;
    // Two of the five entries survive: the repeated connector, the entry without one and the plain
    // text are dropped. Of the four listed modes, the duplicate, the one of zero width and the
    // text go, which leaves 1920x1080.
    auto machine = sim::testing::machine_from(R"({"display": {"outputs": [
      {"connector": "HDMI-A-1", "name": "Projector",
       "mode": {"width": 1280, "height": 720, "refresh_mhz": 50000},
       "modes": [{"width": 1920, "height": 1080, "refresh_mhz": 60000},
                 {"width": 1920, "height": 1080, "refresh_mhz": 60000},
                 {"width": 0, "height": 1080, "refresh_mhz": 60000},
                 "wide"],
       "color_profiles": [{"id": "srgb", "name": "sRGB"}, {"id": "srgb", "name": "again"}, {"id": "p3"}, 7],
       "hdr": {"capable": true, "supported": false, "note": "The cable cannot carry HDR"},
       "vrr": {"capable": true, "supported": true}},
      {"connector": "HDMI-A-1", "name": "the same connector again"},
      {"name": "no connector"},
      "not an output",
      {"connector": "eDP-1", "builtin": true, "mode": {"width": -1, "height": 1, "refresh_mhz": 1}}
    ]}})");
    auto file = dir.path() / "display-hardware.json";
    ASSERT_TRUE(machine->publish_display_snapshot(file));
    auto outputs = DisplayHardwareSnapshot::load_at(file).value().outputs();
    ASSERT_EQ(outputs.size(), 2u);

    const auto& projector = outputs[0];
    EXPECT_EQ(projector.description, "Projector");
    EXPECT_FALSE(projector.built_in);
    // The mode in use is offered even when the list leaves it out.
    EXPECT_EQ(projector.current_mode, (OutputMode{1280, 720, 50000}));
    // The mode in use goes in front of the one listed mode that survives.
    EXPECT_EQ(projector.modes, (std::vector<OutputMode>{{1280, 720, 50000}, {1920, 1080, 60000}}));
    // The second "srgb" is dropped and the first one's name stays. A profile without a name goes
    // by its id, as "p3" does, and the bare number is skipped.
    EXPECT_EQ(projector.color_profiles, (std::vector<std::string>{"srgb", "p3"}));
    EXPECT_EQ(projector.color_profile_names.at("srgb"), "sRGB");
    EXPECT_EQ(projector.color_profile_names.at("p3"), "p3");
    EXPECT_TRUE(projector.hdr_capable);
    EXPECT_FALSE(projector.hdr_supported);
    EXPECT_EQ(projector.hdr_note, "The cable cannot carry HDR");
    EXPECT_TRUE(projector.vrr_capable);
    EXPECT_TRUE(projector.vrr_supported);
    // A note the state does not give is reported as absent, not as an empty text.
    EXPECT_EQ(projector.vrr_note, std::nullopt);

    EXPECT_EQ(outputs[1].connector, "eDP-1");
    EXPECT_TRUE(outputs[1].built_in);
    // The negative width costs the output only its mode; the output itself is still listed.
    EXPECT_EQ(outputs[1].current_mode, std::nullopt);
    EXPECT_TRUE(outputs[1].modes.empty());
}

TEST(SimDisplaySnapshot, AMachineWithoutDisplaysReportsNoOutputs)
{
    sim::testing::TempDir dir;
    auto file = dir.path() / "display-hardware.json";
    // Three ways of having no outputs: no display section, a section that is a number, and an
    // object where the list belongs. Each must still produce a file that loads, since value() is
    // called on the result.
    for (auto state : {R"({})", R"({"display": 3})", R"({"display": {"outputs": {}}})"}) {
        auto machine = sim::testing::machine_from(state);
        ASSERT_TRUE(machine->publish_display_snapshot(file)) << state;
        EXPECT_TRUE(DisplayHardwareSnapshot::load_at(file).value().outputs().empty()) << state;
    }
}

TEST(SimDisplaySnapshot, AnUnwritableSnapshotFailsPublishingButNotTheChange)
{
    sim::testing::TempDir dir;
    auto machine = sim::testing::machine_from(R"({"display": {"outputs": [{"connector": "eDP-1"}, {"connector": "DP-1"}]}})");
    // A folder where the file belongs cannot be replaced by it.
    auto file = dir.path() / "display-hardware.json";
    std::filesystem::create_directories(file / "inside");
    EXPECT_FALSE(machine->publish_display_snapshot(file));
    // The same machine must still accept a change after its publishing has failed.
    EXPECT_TRUE(machine->remove_entry("output", "DP-1"));
}

} // namespace
