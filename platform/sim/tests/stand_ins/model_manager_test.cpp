/*
 * Drives the model manager program on a simulated machine through its command line and checks the
 * JSON it reports and its exit statuses. Each test starts from the seed state with a ten-minute
 * step, runs commands, rewrites the recorded job start in the machine's state, then takes a new
 * snapshot. Progress is derived from the time elapsed since that start, so no test has to sleep.
 * State carries over between commands within one machine, while each test builds its own.
 */
#include <chrono>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fixture.hpp"

namespace {

using stand_in_testing::StandInMachine;

// Milliseconds per step. It is long enough that the seconds a test takes to run barely move the
// progress it checks.
constexpr std::int64_t step_ms = 600000;
const std::string phi = "vesk/phi-3.5-mini-q4";
const std::string mistral = "vesk/mistral-7b-instruct-q4";

// The seed machine whose long work takes ten minutes per step, so a test moves
// the recorded start back instead of waiting.
std::string slow_seed()
{
    // The seed comes with its delays removed, so only the step length is put back and other
    // commands still answer at once.
    auto state = nlohmann::json::parse(stand_in_testing::seed_without_delays());
    state["sim_delays_ms"]["system_step"] = step_ms;
    return state.dump();
}

// Runs the program anew on each call, so the result reflects the state and clock at that moment; a
// result kept from before age_work or a command is out of date.
nlohmann::json snapshot(const StandInMachine& m)
{
    // The check is EXPECT because ASSERT cannot be used in a function that returns a value. With
    // exceptions switched off in the parse, malformed output gives a discarded value.
    auto out = m.run("vesk-model-manager", {"snapshot", "--format", "json"});
    EXPECT_EQ(out.exit_status, 0) << out.stderr_bytes;
    return nlohmann::json::parse(out.stdout_bytes, nullptr, false);
}

// Returns a copy, so it is fine to pass a temporary snapshot. An id that is not listed gives JSON
// null, which the removal check relies on.
nlohmann::json phase_of(const nlohmann::json& snapshot, std::string_view id)
{
    for (const auto& model : snapshot["models"])
        if (model["package"]["id"] == id)
            return model["phase"];
    return nullptr;
}

// Moves the start of recorded work back by `steps` steps.
void age_work(StandInMachine& m, double steps)
{
    // The new start is counted from the current time, not from the old start, so calls do not add
    // up: ageing by 2 and then by 5 leaves the work 5 steps old, not 7.
    auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
    // A failed ASSERT here leaves only this helper, and the calling test carries on. Every model
    // with a job is aged, so the seed's own download moves along with the one under test.
    ASSERT_TRUE(m.machine().change("test.age", [&](sim::Json& state) -> vesk::Status {
        auto& models = state["models"];
        for (auto& entry : models["models"])
            if (entry.contains("job"))
                entry["job"]["started_ms"] = now - static_cast<std::int64_t>(steps * step_ms);
        if (models["accelerator_setup"].contains("job"))
            models["accelerator_setup"]["job"]["started_ms"] = now - static_cast<std::int64_t>(steps * step_ms);
        return {};
    }));
}

TEST(ModelManagerStandIn, SnapshotShowsTheSeedModelsInTheirPhases)
{
    // Steps long enough that the seed's download is still under way.
    StandInMachine m(slow_seed());
    auto s = snapshot(m);
    EXPECT_EQ(s["hardware"]["fit"], "good");
    EXPECT_EQ(s["hardware"]["memory_gib"], 32);
    EXPECT_EQ(s["recommendation"]["id"], "vesk/llama-3.1-8b-instruct-q4");
    // Pins the number of fields, so one added to or dropped from the recommendation shows up here.
    EXPECT_EQ(s["recommendation"].size(), 11u);
    ASSERT_EQ(s["models"].size(), 4u);
    EXPECT_EQ(phase_of(s, "vesk/llama-3.1-8b-instruct-q4")["endpoint"]["url"], "http://127.0.0.1:11435/v1");
    // Whole objects are compared, so an extra or missing field fails as well as a wrong value; key
    // order does not matter.
    EXPECT_EQ(phase_of(s, phi), (nlohmann::json{{"state", "ready"}, {"running", false}, {"endpoint", nullptr}}));
    EXPECT_EQ(phase_of(s, "vesk/qwen2-vl-7b-q4")["state"], "downloading");
    EXPECT_EQ(phase_of(s, mistral)["state"], "error");
    EXPECT_EQ(s["accelerator_setup"], (nlohmann::json{{"boot_pack_id", "intel-arc-mtl-2024.3"}, {"status", {{"state", "available"}}}}));
}

TEST(ModelManagerStandIn, TheSeedsUnfinishedDownloadGoesOnFromWhereItStoodAndEnds)
{
    StandInMachine m(slow_seed());
    const std::string qwen = "vesk/qwen2-vl-7b-q4";
    auto first = phase_of(snapshot(m), qwen);
    ASSERT_EQ(first["state"], "downloading");
    // The whole download spans four steps, so the fraction already fetched times 4 is the age that
    // matches it. A quarter fetched gives 1.0, and the added 0.5 makes 1.5 steps, or three eighths
    // of the file.
    const auto at_start = first["downloaded_bytes"].get<std::uint64_t>();
    EXPECT_GT(at_start, 0u);
    // Half a step later it has moved on, never back to nothing.
    age_work(m, 0.5 + static_cast<double>(at_start) / first["total_bytes"].get<double>() * 4.0);
    auto later = phase_of(snapshot(m), qwen);
    ASSERT_EQ(later["state"], "downloading");
    EXPECT_GT(later["downloaded_bytes"].get<std::uint64_t>(), at_start);
    // And it ends.
    age_work(m, 100);
    EXPECT_EQ(phase_of(snapshot(m), qwen)["state"], "ready");
}

TEST(ModelManagerStandIn, AnInstallMovesThroughItsPhasesOverTime)
{
    StandInMachine m(slow_seed());
    // The failed model is installed again.
    auto install = m.run("vesk-model-manager", {"install", "--model", mistral, "--revision", "v0.3-q4km", "--accept-license"});
    ASSERT_EQ(install.exit_status, 0) << install.stderr_bytes;
    auto phase = phase_of(snapshot(m), mistral);
    EXPECT_EQ(phase["state"], "downloading");
    // This size does not fit in 32 bits; the literal takes a wider unsigned type, so the divisions
    // below do not wrap.
    EXPECT_EQ(phase["total_bytes"], 4368439296u);
    // A quarter of the bytes equals one step, so the fresh install must be less than ten minutes
    // old.
    EXPECT_LT(phase["downloaded_bytes"].get<std::uint64_t>(), 4368439296u / 4);

    // Half-way through the download (the test's own run time adds a little).
    age_work(m, 2.0);
    phase = phase_of(snapshot(m), mistral);
    EXPECT_EQ(phase["state"], "downloading");
    EXPECT_GE(phase["downloaded_bytes"].get<std::uint64_t>(), 4368439296u / 2);
    // Two of four steps is half the bytes. The extra eighth is half a step, which leaves five
    // minutes for the test's own run time.
    EXPECT_LT(phase["downloaded_bytes"].get<std::uint64_t>(), 4368439296u / 2 + 4368439296u / 8);

    struct Case {
        double steps;
        nlohmann::json phase;
    };
    // Ages count from the install's start: the download fills steps 0 to 4, so 5.0 falls in the
    // unpacking and 7.0 is past the end.
    const Case cases[] = {
        {5.0, {{"state", "installing"}, {"percent", 50}, {"message", "Unpacking the model"}}},
        {7.0, {{"state", "ready"}, {"running", false}, {"endpoint", nullptr}}},
    };
    for (const auto& c : cases) {
        age_work(m, c.steps);
        EXPECT_EQ(phase_of(snapshot(m), mistral), c.phase) << c.steps;
    }
    // Starting needs a model that is ready, so this has to follow the 7.0 case.
    ASSERT_EQ(m.run("vesk-model-manager", {"start", "--model", mistral}).exit_status, 0);
    EXPECT_EQ(phase_of(snapshot(m), mistral)["endpoint"]["model_id"], mistral);
    // Asking for what is already so succeeds at once.
    EXPECT_EQ(m.run("vesk-model-manager", {"start", "--model", mistral}).exit_status, 0);
    ASSERT_EQ(m.run("vesk-model-manager", {"stop", "--model", mistral}).exit_status, 0);
    EXPECT_EQ(phase_of(snapshot(m), mistral)["running"], false);
    ASSERT_EQ(m.run("vesk-model-manager", {"remove", "--model", mistral}).exit_status, 0);
    // Removal drops the entry from the list altogether instead of leaving it in another state.
    EXPECT_TRUE(phase_of(snapshot(m), mistral).is_null());
}

TEST(ModelManagerStandIn, TheAcceleratorIsStagedAndActiveAfterARestart)
{
    StandInMachine m(slow_seed());
    ASSERT_EQ(m.run("vesk-model-manager", {"stage-accelerator"}).exit_status, 0);
    // Ages are absolute and must rise, since each snapshot is taken from the same staging job.
    const std::pair<double, std::string_view> cases[] = {{0.0, "queued"}, {1.5, "staging"}, {3.5, "restart_required"}};
    for (auto [steps, state] : cases) {
        age_work(m, steps);
        EXPECT_EQ(snapshot(m)["accelerator_setup"]["status"]["state"], state) << steps;
    }
    ASSERT_EQ(m.run("systemctl", {"reboot"}).exit_status, 0);
    // Ageing alone stops at restart_required; the reboot is what makes the accelerator active.
    EXPECT_EQ(snapshot(m)["accelerator_setup"]["status"]["state"], "active");
}

TEST(ModelManagerStandIn, RefusesUnknownModelsAndMalformedCommands)
{
    StandInMachine m(slow_seed());
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string_view error;
    };
    // Status 2 marks a command line that is incomplete or not understood, including a missing
    // licence flag; status 1 marks a well-formed request the machine cannot meet. In the second
    // case the word after --model is taken as the id even though it looks like an option. The qwen
    // case depends on the slow seed keeping that download unfinished.
    const Case cases[] = {
        {{"install", "--model", "vesk/nothing", "--revision", "1", "--accept-license"}, 1, "unknown model package 'vesk/nothing'"},
        {{"install", "--model", "--accept-license", "--revision", "1", "--accept-license"}, 1, "unknown model package '--accept-license'"},
        {{"install", "--model", phi, "--revision", "old", "--accept-license"}, 1, "has no revision 'old'"},
        {{"install", "--model", phi, "--revision", "2024-08-20-q4km"}, 2, "licence must be accepted"},
        {{"start", "--model", "vesk/phi 3.5"}, 1, "no model 'vesk/phi 3.5' is installed"},
        {{"start", "--model", "vesk/qwen2-vl-7b-q4"}, 1, "is not ready yet"},
        {{"stop"}, 2, "stop takes --model <ID>"},
        {{"snapshot", "--format", "yaml"}, 2, "snapshot takes --format json"},
        {{"upgrade-everything"}, 2, "unrecognized subcommand 'upgrade-everything'"},
    };
    for (const auto& c : cases) {
        auto out = m.run("vesk-model-manager", c.args);
        EXPECT_EQ(out.exit_status, c.status) << c.args[0];
        EXPECT_NE(out.stderr_bytes.find(c.error), std::string::npos) << c.args[0] << ": " << out.stderr_bytes;
    }
    // The refused installs must leave no entry behind, so the seed's four models are still the
    // whole list.
    EXPECT_EQ(snapshot(m)["models"].size(), 4u);
}

} // namespace
