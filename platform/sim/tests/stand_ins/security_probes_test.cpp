/*
 * Runs the disk and firewall query tools against simulated machines and compares their exit
 * statuses and output with what the machine's state implies. A table of probes goes through one
 * helper for exact answers, first on the seed machine and then on machines built from small JSON
 * states, which shows the answers come from the state. Refused command lines are checked
 * separately by the start of their error text.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fixture.hpp"

namespace {

using stand_in_testing::StandInMachine;

// Both the status and the full standard output must match, trailing newline included.
struct Probe {
    std::string program;
    std::vector<std::string> args;
    int status;
    std::string out;
};

// Uses EXPECT, so one wrong answer does not hide the probes after it. Messages show the last
// argument, which is what tells the lsblk probes apart; the empty check guards back().
void expect_answers(const StandInMachine& m, const std::vector<Probe>& probes)
{
    for (const auto& p : probes) {
        auto out = m.run(p.program, p.args);
        EXPECT_EQ(out.exit_status, p.status) << p.program << " " << (p.args.empty() ? "" : p.args.back());
        EXPECT_EQ(out.stdout_bytes, p.out) << p.program << " " << (p.args.empty() ? "" : p.args.back());
    }
}

TEST(SecurityProbeStandIns, AnswerTheSeedMachinesDiskAndFirewall)
{
    StandInMachine m;
    const std::string root = "/dev/mapper/luks-6f1e0c2a-93b4-4c71-9d0e-5a2f7c1b8e44";
    // With -s, lsblk lists a device and then what it rests on, so the encrypted root gives crypt,
    // part, disk, while its partition starts at part. A path that is not a mount point gives
    // status 1 and no output, and an unknown device gives 32.
    expect_answers(m, {
                          {"findmnt", {"-no", "SOURCE", "/"}, 0, root + "\n"},
                          {"findmnt", {"-no", "SOURCE", "/home/ada"}, 1, ""},
                          {"lsblk", {"-s", "-n", "-o", "TYPE", root}, 0, "crypt\npart\ndisk\n"},
                          {"lsblk", {"-s", "-n", "-o", "TYPE", "--", root}, 0, "crypt\npart\ndisk\n"},
                          {"lsblk", {"-s", "-n", "-o", "TYPE", "/dev/nvme0n1p3"}, 0, "part\ndisk\n"},
                          {"lsblk", {"-s", "-n", "-o", "TYPE", "/dev/sdz"}, 32, ""},
                          {"firewall-cmd", {"--state"}, 0, "running\n"},
                      });
    auto rules = m.run("nft", {"list", "ruleset"});
    EXPECT_EQ(rules.exit_status, 0);
    EXPECT_TRUE(rules.stdout_bytes.starts_with("table inet firewalld {")) << rules.stdout_bytes;
}

TEST(SecurityProbeStandIns, AnotherMachineAnswersItsOwnState)
{
    // The firewall runs here under nftables, so firewall-cmd reports not running with status 252
    // while nft still lists the rules. The \n in the raw string is a JSON escape and becomes a
    // real newline when parsed.
    StandInMachine m(R"({"security": {"root_source": "/dev/nvme0n1p2",
        "block_devices": [{"name": "/dev/nvme0n1p2", "types": ["part", "disk"]}],
        "firewall": {"service": "nftables", "running": true, "ruleset": "table inet filter {\n}\n"}}})");
    expect_answers(m, {
                          {"lsblk", {"-s", "-n", "-o", "TYPE", "/dev/nvme0n1p2"}, 0, "part\ndisk\n"},
                          {"firewall-cmd", {"--state"}, 252, "not running\n"},
                          {"nft", {"list", "ruleset"}, 0, "table inet filter {\n}\n"},
                      });
    // With no root source recorded findmnt fails, but a missing ruleset is still a success with
    // empty output.
    StandInMachine bare(R"({"security": {"firewall": {"running": false}}})");
    expect_answers(bare, {
                             {"findmnt", {"-no", "SOURCE", "/"}, 1, ""},
                             {"nft", {"list", "ruleset"}, 0, ""},
                         });
}

TEST(SecurityProbeStandIns, RefuseCommandLinesTheyDoNotKnow)
{
    StandInMachine m;
    struct Case {
        std::string program;
        std::vector<std::string> args;
        int status;
        std::string_view error_starts;
    };
    // Each tool refuses in its own way, so both the status and the wording differ by program.
    const Case cases[] = {
        {"findmnt", {"--json"}, 1, "findmnt: unrecognized option '--json'"},
        {"lsblk", {"-J"}, 1, "lsblk: unrecognized option '-J'"},
        {"firewall-cmd", {"--reload"}, 2, "usage: see firewall-cmd man page"},
        {"nft", {"flush", "ruleset"}, 1, "Error: syntax error"},
    };
    for (const auto& c : cases) {
        auto out = m.run(c.program, c.args);
        EXPECT_EQ(out.exit_status, c.status) << c.program;
        // Only the beginning is compared, so further text may follow the message.
        EXPECT_TRUE(out.stderr_bytes.starts_with(c.error_starts)) << c.program << ": " << out.stderr_bytes;
    }
}

} // namespace
