/*
 * Runs the simulated systemctl, bootc and journalctl against a StandInMachine and checks the exit
 * status, stdout and stderr that a caller would see. Each test builds its own machine, from the
 * seed or from a JSON state, and then issues commands in order, so later checks depend on what
 * earlier commands changed on that machine. Two helpers turn raw output into something to compare:
 * one parses the bootc status document, the other splits a unit's journal into lines. Together the
 * tests follow an image from available to staged to booted, and cover rollback, update policy and
 * refusals.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fixture.hpp"

namespace {

using stand_in_testing::StandInMachine;

const std::string timer = "bootc-fetch-apply-updates.timer";

// Parses with exceptions switched off, so output that is not JSON comes back as a discarded value
// instead of throwing here. A non-zero exit is recorded as a failure, but parsing still goes
// ahead.
nlohmann::json bootc_status(const StandInMachine& m)
{
    auto out = m.run("bootc", {"status", "--format", "json"});
    EXPECT_EQ(out.exit_status, 0) << out.stderr_bytes;
    return nlohmann::json::parse(out.stdout_bytes, nullptr, false);
}

// Asks for at most six entries, so a size of 6 can mean that older lines were cut off.
std::vector<std::string> journal(const StandInMachine& m, const std::string& unit)
{
    auto out = m.run("journalctl", {"-u", unit, "-n", "6", "--output=short-iso", "--no-pager"});
    EXPECT_EQ(out.exit_status, 0) << out.stderr_bytes;
    std::vector<std::string> lines;
    // The view points into `out`, which must outlive the loop; each line is copied into its own
    // string. A final newline adds no empty line: "a\nb\n" gives "a" and "b", and "a\nb" gives the
    // same two.
    std::string_view rest = out.stdout_bytes;
    while (!rest.empty()) {
        auto end = rest.find('\n');
        lines.emplace_back(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return lines;
}

TEST(UpdateStandIns, ReportTheSeedMachinesUpdateState)
{
    StandInMachine m;
    auto enabled = m.run("systemctl", {"is-enabled", timer});
    EXPECT_EQ(enabled.stdout_bytes, "enabled\n");
    EXPECT_EQ(m.run("systemctl", {"is-enabled", "vesk-rollback-confirm.timer"}).stdout_bytes, "enabled\n");

    auto status = bootc_status(m);
    EXPECT_TRUE(status["status"]["staged"].is_null());
    EXPECT_EQ(status["status"]["booted"]["image"]["image"]["image"], "ghcr.io/vesk/desktop:stable");
    EXPECT_EQ(status["status"]["rollback"]["image"]["version"], "1.4.20261117");
    EXPECT_EQ(status["status"]["booted"]["image"]["labels"]["org.opencontainers.image.documentation"],
              "https://docs.vesk.so/releases/1.4");

    auto lines = journal(m, "bootc-fetch-apply-updates.service");
    // Stops the test on a mismatch, because back() on an empty vector is undefined.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines.back(), "2026-12-14T03:11:52+0000 vesk-laptop bootc[1423]: bootc-fetch-apply-updates.service: "
                            "Failed with result 'exit-code'.");
    // A unit that has logged nothing still prints one line, so the expected result is a single
    // placeholder and not an empty list.
    EXPECT_EQ(journal(m, "vesk-deployment-update.service"), std::vector<std::string>{"-- No entries --"});
}

TEST(UpdateStandIns, SwitchAutomaticUpdatesAndThePolicy)
{
    StandInMachine m;
    auto off = m.run("systemctl", {"disable", "--now", timer});
    EXPECT_EQ(off.exit_status, 0) << off.stderr_bytes;
    auto state = m.run("systemctl", {"is-enabled", timer});
    EXPECT_EQ(state.stdout_bytes, "disabled\n");
    // For a disabled unit, is-enabled prints the state and also exits with 1, so a caller must not
    // take the non-zero status for a failed query.
    EXPECT_EQ(state.exit_status, 1);
    EXPECT_EQ(m.run("systemctl", {"enable", "--now", timer}).exit_status, 0);
    EXPECT_EQ(m.run("systemctl", {"is-enabled", timer}).stdout_bytes, "enabled\n");

    struct Case {
        std::string action;
        std::string policy;
    };
    // The cases run in order on one machine and each starts from the policy file the previous one
    // left. "metered-allow" keeps the daily schedule set before it, "schedule-system" drops the
    // schedule line but keeps metered=allow, and "metered-avoid" then changes only what remains.
    // Reordering the rows changes the expected texts.
    const Case cases[] = {
        {"schedule-daily", "schedule=daily\nmetered=avoid\n"},
        {"metered-allow", "schedule=daily\nmetered=allow\n"},
        {"schedule-system", "metered=allow\n"},
        {"metered-avoid", "metered=avoid\n"},
    };
    for (const auto& c : cases) {
        auto run = m.run("systemctl", {"start", "--wait", "vesk-update-policy@" + c.action + ".service"});
        EXPECT_EQ(run.exit_status, 0) << c.action << run.stderr_bytes;
        EXPECT_EQ(m.file("/var/lib/vesk/update-policy"), c.policy) << c.action;
    }
    // An instance name outside the known actions fails as a job, with exit status 1 and
    // systemctl's job message on stderr.
    auto bogus = m.run("systemctl", {"start", "--wait", "vesk-update-policy@everything.service"});
    EXPECT_EQ(bogus.exit_status, 1);
    EXPECT_TRUE(bogus.stderr_bytes.starts_with("Job for vesk-update-policy@everything.service failed")) << bogus.stderr_bytes;
}

TEST(UpdateStandIns, AnUpdateStagesTheNextImageThroughItsPhasesAndARebootBootsIt)
{
    StandInMachine m;
    auto update = m.run("systemctl", {"start", "--wait", "vesk-deployment-update.service"});
    ASSERT_EQ(update.exit_status, 0) << update.stderr_bytes;
    EXPECT_EQ(bootc_status(m)["status"]["staged"]["image"]["version"], "1.4.20261214");
    auto lines = journal(m, "vesk-deployment-update.service");
    // The lines are indexed next, so a wrong count has to end the test here.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("vesk-deployment-update[1311]: Fetching ghcr.io/vesk/desktop:stable (1.4.20261214)"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("Staging deployment"), std::string::npos);
    EXPECT_NE(lines[2].find("Queued for next boot"), std::string::npos);

    // Nothing more to fetch: the second run succeeds and says so.
    EXPECT_EQ(m.run("systemctl", {"start", "--wait", "vesk-deployment-update.service"}).exit_status, 0);
    EXPECT_NE(journal(m, "vesk-deployment-update.service").back().find("No update available."), std::string::npos);

    // The reboot moves each image along one place: the staged 1.4.20261214 becomes booted, the
    // previously booted 1.4.20261201 becomes the rollback, and nothing is left staged.
    EXPECT_EQ(m.run("systemctl", {"reboot"}).exit_status, 0);
    auto status = bootc_status(m);
    EXPECT_EQ(status["status"]["booted"]["image"]["version"], "1.4.20261214");
    EXPECT_EQ(status["status"]["rollback"]["image"]["version"], "1.4.20261201");
    EXPECT_TRUE(status["status"]["staged"].is_null());
}

TEST(UpdateStandIns, ARollbackStagesThePreviousImageOrFailsWithoutOne)
{
    StandInMachine m;
    ASSERT_EQ(m.run("systemctl", {"start", "--wait", "vesk-deployment-rollback.service"}).exit_status, 0);
    auto status = bootc_status(m);
    // Without a reboot the two images have already traded places: the seed's rollback 1.4.20261117
    // is staged, and 1.4.20261201 is what a further rollback would return to.
    EXPECT_EQ(status["status"]["staged"]["image"]["version"], "1.4.20261117");
    EXPECT_EQ(status["status"]["rollback"]["image"]["version"], "1.4.20261201");

    // This state has an explicit null rollback, so the job has nothing to stage and must fail
    // while the status keeps reporting null.
    StandInMachine fresh(R"({"updates": {"booted": {"image": "i", "version": "1"}, "rollback": null}})");
    auto refused = fresh.run("systemctl", {"start", "--wait", "vesk-deployment-rollback.service"});
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_TRUE(refused.stderr_bytes.starts_with("Job for vesk-deployment-rollback.service failed")) << refused.stderr_bytes;
    EXPECT_TRUE(bootc_status(fresh)["status"]["rollback"].is_null());
}

TEST(UpdateStandIns, AFailingUpdateEndsWithTheJobFailureAndItsReasonInTheJournal)
{
    // An image is available, so the failure comes from update_failure and not from having nothing
    // to fetch. The reason is expected in the journal, while stderr carries only the general job
    // message, and nothing may end up staged.
    StandInMachine m(R"({"updates": {"available": {"image": "i", "version": "2"}, "update_failure": "Image fetch failed: no route to host"}})");
    auto update = m.run("systemctl", {"start", "--wait", "vesk-deployment-update.service"});
    EXPECT_EQ(update.exit_status, 1);
    EXPECT_TRUE(update.stderr_bytes.starts_with("Job for vesk-deployment-update.service failed")) << update.stderr_bytes;
    EXPECT_NE(journal(m, "vesk-deployment-update.service").back().find("Image fetch failed: no route to host"),
              std::string::npos);
    EXPECT_TRUE(bootc_status(m)["status"]["staged"].is_null());
}

TEST(UpdateStandIns, RefuseWhatTheRealProgramsRefuse)
{
    StandInMachine m;
    struct Case {
        std::string program;
        std::vector<std::string> args;
        int status;
        std::string_view error_starts;
    };
    // The expected status differs by cause: 5 for starting a unit that does not exist, 2 for an
    // unknown bootc subcommand and 1 for the other rows. Only the start of stderr is compared, so
    // a row may give a shortened message. Every row needs at least one argument, since args[0] is
    // used in the failure text.
    const Case cases[] = {
        {"systemctl", {"is-enabled", "bootc timer"}, 1, "Invalid unit name \"bootc timer\"."},
        {"systemctl", {"is-enabled", "../../etc/passwd.timer"}, 1, "Invalid unit name"},
        {"systemctl", {"is-enabled", "nothing.timer"}, 1, "Failed to get unit file state for nothing.timer"},
        {"systemctl", {"enable", "--now", "vesk-deployment-update.service"}, 1, "The unit files have no installation"},
        {"systemctl", {"start", "--wait", "sshd.service"}, 5, "Failed to start sshd.service: Unit sshd.service not found."},
        {"systemctl", {"frobnicate", "x.service"}, 1, "Unknown command verb 'frobnicate'"},
        {"systemctl", {"--force", "reboot"}, 1, "systemctl: unrecognized option '--force'"},
        {"bootc", {"upgrade"}, 2, "error: unrecognized subcommand 'upgrade'"},
        {"journalctl", {"--since", "today"}, 1, "journalctl: unrecognized option '--since'"},
        {"journalctl", {"-n", "six"}, 1, "Failed to parse lines 'six'."},
    };
    for (const auto& c : cases) {
        auto out = m.run(c.program, c.args);
        EXPECT_EQ(out.exit_status, c.status) << c.program << " " << c.args[0];
        EXPECT_TRUE(out.stderr_bytes.starts_with(c.error_starts)) << c.program << ": " << out.stderr_bytes;
    }
}

} // namespace
