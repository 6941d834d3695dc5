#include "sim/machine.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>

#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/read_file.hpp"
#include "base/unique_fd.hpp"
#include "sim/state_json.hpp"
#include "sim/testing.hpp"

namespace {

using sim::Json;

constexpr std::string_view fixture = R"({
  "bluetooth": {"adapter": {"powered": true},
                "devices": [{"path": "/dev_a", "name": "A"}, {"path": "/dev_b", "name": "B"}]},
  "counter": 1
})";

vesk::Status bump(sim::Machine& machine)
{
    return machine.change("test.bump", [](Json& state) -> vesk::Status {
        state["counter"] = state["counter"].get<int>() + 1;
        return {};
    });
}

int counter(sim::Machine& machine)
{
    return machine.query<int>("test.counter", [](const Json& state) -> vesk::Result<int> {
               return state["counter"].get<int>();
           })
        .value();
}

TEST(SimMachine, RefusedChangeLeavesStateUntouched)
{
    auto machine = sim::testing::machine_from(fixture);
    auto status = machine->change("test.half", [](Json& state) -> vesk::Status {
        state["counter"] = 99;
        return vesk::fail("refused halfway");
    });
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().text, "refused halfway");
    EXPECT_EQ(counter(*machine), 1);
}

// A change is made in place and undone when refused: whatever shape it
// gave the state, a refusal or a damaged read halfway leaves the state and
// the file as they were, and the next change builds on what was kept.
struct ChangeCase {
    std::string_view name;
    std::function<void(Json&)> edit;
};

const ChangeCase change_cases[] = {
    {"a value", [](Json& s) { s["counter"] = 5; }},
    {"a value's type", [](Json& s) { s["counter"] = Json::array({1, 2}); }},
    {"a key added", [](Json& s) { s["bluetooth"]["adapter"]["alias"] = "desk"; }},
    {"a key removed", [](Json& s) { s["bluetooth"].erase("adapter"); }},
    {"keys reordered",
     [](Json& s) {
         s["bluetooth"] = Json{{"devices", s["bluetooth"]["devices"]}, {"adapter", s["bluetooth"]["adapter"]}};
     }},
    {"an entry removed", [](Json& s) { s["bluetooth"]["devices"].erase(0); }},
    {"an entry put first",
     [](Json& s) {
         auto& devices = s["bluetooth"]["devices"];
         devices.insert(devices.begin(), Json{{"path", "/dev_z"}});
     }},
    {"an entry added last", [](Json& s) { s["bluetooth"]["devices"].push_back(Json{{"path", "/dev_c"}}); }},
    {"inside an entry", [](Json& s) { s["bluetooth"]["devices"][1]["name"] = "C"; }},
    {"everything", [](Json& s) { s = Json::object(); }},
};

std::uint64_t inode_of(const std::filesystem::path& file)
{
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(SimMachine, RefusedChangesLeaveStateAndFileAsTheyWere)
{
    sim::testing::TempDir dir;
    auto file = dir.path() / "state.json";
    auto machine = sim::testing::machine_in_file(fixture, file);
    auto whole = [&] {
        return machine->query<Json>("test.whole", [](const Json& state) -> vesk::Result<Json> { return state; })
            .value();
    };
    for (const auto& c : change_cases) {
        const Json kept = whole();
        const auto text = vesk::read_file(file).value();
        auto refused = machine->change("test.refused", [&](Json& state) -> vesk::Status {
            c.edit(state);
            return vesk::fail("refused");
        });
        EXPECT_EQ(refused.error().text, "refused") << c.name;
        auto damaged = machine->change("test.damaged", [&](Json& state) -> vesk::Status {
            c.edit(state);
            (void)state.at("no such key");
            return {};
        });
        EXPECT_FALSE(damaged) << c.name;
        EXPECT_EQ(whole().dump(), kept.dump()) << c.name;
        EXPECT_EQ(vesk::read_file(file).value(), text) << c.name;

        // A change that alters nothing writes nothing.
        const auto inode = inode_of(file);
        ASSERT_TRUE(machine->change("test.same", [](Json&) -> vesk::Status { return {}; }));
        EXPECT_EQ(inode_of(file), inode) << c.name;

        // Kept, it is saved, and the next refusal goes back to it.
        Json expected = kept;
        c.edit(expected);
        ASSERT_TRUE(machine->change("test.kept", [&](Json& state) -> vesk::Status {
            c.edit(state);
            return {};
        }));
        EXPECT_EQ(whole().dump(), expected.dump()) << c.name;
        EXPECT_EQ(Json::parse(vesk::read_file(file).value()).dump(), expected.dump()) << c.name;
        (void)machine->change("test.refused", [](Json& state) -> vesk::Status {
            state = Json::object({{"other", true}});
            return vesk::fail("refused");
        });
        EXPECT_EQ(whole().dump(), expected.dump()) << c.name;
        ASSERT_TRUE(machine->change("test.reset", [&](Json& state) -> vesk::Status {
            state = Json::parse(fixture);
            return {};
        }));
    }
}

TEST(SimMachine, InjectedFaultFailsTheNamedCallAsOftenAsAsked)
{
    auto machine = sim::testing::machine_from(fixture);
    machine->fail_call("test.bump", "org.bluez.Error.Failed", 2);
    EXPECT_EQ(bump(*machine).error().text, "org.bluez.Error.Failed");
    EXPECT_EQ(bump(*machine).error().text, "org.bluez.Error.Failed");
    EXPECT_TRUE(bump(*machine));
    EXPECT_EQ(counter(*machine), 2);

    machine->fail_call("test.bump", "always");
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(bump(*machine));
    machine->clear_faults();
    EXPECT_TRUE(bump(*machine));
}

TEST(SimMachine, EntryVanishesAfterTheNamedCall)
{
    auto machine = sim::testing::machine_from(fixture);
    machine->remove_after_call("test.counter", "bluetooth", "/dev_a");
    auto names = [&] {
        return machine
            ->query<std::size_t>("test.size",
                                 [](const Json& state) -> vesk::Result<std::size_t> {
                                     return state["bluetooth"]["devices"].size();
                                 })
            .value();
    };
    EXPECT_EQ(names(), 2u);
    (void)counter(*machine);
    EXPECT_EQ(names(), 1u);
    (void)counter(*machine);
    EXPECT_EQ(names(), 1u);
}

TEST(SimMachine, RemoveEntryRefusesUnknownKindsAndIds)
{
    auto machine = sim::testing::machine_from(fixture);
    EXPECT_EQ(machine->remove_entry("toaster", "x").error().text, "unknown kind of machine entry: toaster");
    EXPECT_EQ(machine->remove_entry("bluetooth", "/nope").error().text, "the machine has no bluetooth entry /nope");
    EXPECT_EQ(machine->remove_entry("printer", "x").error().text, "the machine has no printer entry x");
    EXPECT_TRUE(machine->remove_entry("bluetooth", "/dev_b"));
}

TEST(SimMachine, ChangeSavedInOneMachineIsSeenByAnotherAtItsNextCall)
{
    sim::testing::TempDir dir;
    auto file = dir.path() / "state" / "sim-machine.json";
    auto first = sim::testing::machine_in_file(fixture, file);
    auto second = sim::Machine::open(file, sim::Delays::none()).value();
    EXPECT_EQ(counter(*second), 1);
    ASSERT_TRUE(bump(*first));
    // The second machine follows the file another machine (or a stand-in
    // program) replaced, and a change of its own builds on that one.
    EXPECT_EQ(counter(*second), 2);
    ASSERT_TRUE(bump(*second));
    EXPECT_EQ(counter(*first), 3);
    ASSERT_TRUE(second->reload());
    EXPECT_EQ(counter(*second), 3);

    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(SimMachine, OpenSeedsAMissingStateFile)
{
    sim::testing::TempDir dir;
    auto file = dir.path() / "vesk" / "sim-machine.json";
    auto machine = sim::Machine::open(file, sim::Delays::none());
    ASSERT_TRUE(machine);
    auto text = vesk::read_file(file);
    ASSERT_TRUE(text);
    EXPECT_EQ(Json::parse(*text), Json::parse(sim::Machine::seed_text()));
}

TEST(SimMachine, UnreadableStateFileIsAnError)
{
    sim::testing::TempDir dir;
    auto file = dir.path() / "broken.json";
    {
        auto machine = sim::testing::machine_in_file("{}", file);
    }
    ASSERT_TRUE(::truncate(file.c_str(), 0) == 0);
    auto machine = sim::Machine::open(file);
    ASSERT_FALSE(machine);
    EXPECT_NE(machine.error().text.find("does not read"), std::string::npos);
    EXPECT_FALSE(sim::Machine::from_text("[1, 2]"));
}

TEST(SimMachine, DefaultStateFileFollowsTheEnvironment)
{
    ::setenv("VESK_SIM_STATE", "/tmp/elsewhere.json", 1);
    EXPECT_EQ(sim::Machine::default_state_file().value(), "/tmp/elsewhere.json");
    ::unsetenv("VESK_SIM_STATE");
    ::setenv("XDG_STATE_HOME", "/tmp/xdg-state", 1);
    EXPECT_EQ(sim::Machine::default_state_file().value(), "/tmp/xdg-state/vesk/sim-machine.json");
    ::unsetenv("XDG_STATE_HOME");
}

TEST(SimMachine, CancelledLongCallWakesAtOnce)
{
    auto machine = sim::testing::machine_from(fixture);
    auto call = machine->begin_long_call("pair:/dev_a").value();
    EXPECT_FALSE(machine->begin_long_call("pair:/dev_a"));
    EXPECT_FALSE(machine->cancel_long_call("pair:/dev_b"));
    std::thread canceller([&] { EXPECT_TRUE(machine->cancel_long_call("pair:/dev_a")); });
    // A long wait that only the cancellation can end within the test's time.
    EXPECT_TRUE(machine->wait(call, std::chrono::hours(1)));
    canceller.join();
    machine->end_long_call(call);
    EXPECT_TRUE(machine->begin_long_call("pair:/dev_a"));
}

struct SecretCase {
    std::string_view stored;
    std::string_view candidate;
    bool matches;
};

TEST(SimSecrets, DigestsAndPlainValuesAreChecked)
{
    auto digest = sim::secret_digest("hunter22");
    EXPECT_TRUE(digest.starts_with("sha256:"));
    EXPECT_EQ(digest.find("hunter22"), std::string::npos);
    const SecretCase cases[] = {
        {digest, "hunter22", true},
        {digest, "hunter2", false},
        {"1234", "1234", true},
        {"1234", "12345", false},
        {"sha256:broken", "x", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sim::secret_matches(Json(std::string(c.stored)), c.candidate), c.matches) << c.stored;
    EXPECT_FALSE(sim::secret_matches(Json(), "x"));
}

} // namespace

namespace {

TEST(SimMachine, DamagedStateFailsTheCallNotTheProgram)
{
    auto machine = sim::testing::machine_from(R"({"counter": "not a number"})");
    auto status = machine->change("test.bump", [](sim::Json& state) -> vesk::Status {
        state["counter"] = state["counter"].get<int>() + 1;
        return {};
    });
    ASSERT_FALSE(status);
    EXPECT_TRUE(status.error().text.starts_with("machine state does not fit test.bump: ")) << status.error().text;
    auto read = machine->query<int>("test.read", [](const sim::Json& state) -> vesk::Result<int> {
        return state.at("missing").get<int>();
    });
    EXPECT_FALSE(read);
}

} // namespace

namespace {

// A hand-edited file is kept as it stands, but what the services cannot
// read in it is named in the log, so it can be mended.
TEST(SimMachine, FieldsOfTheWrongTypeAreKeptAndNamedInTheLog)
{
    std::ostringstream log;
    auto previous = spdlog::default_logger();
    spdlog::set_default_logger(
        std::make_shared<spdlog::logger>("capture", std::make_shared<spdlog::sinks::ostream_sink_mt>(log)));
    struct Restore {
        std::shared_ptr<spdlog::logger> logger;
        ~Restore() { spdlog::set_default_logger(logger); }
    } restore{previous};

    sim::testing::TempDir dir;
    auto file = dir.path() / "sim-machine.json";
    const std::string damaged = R"({"network": {"wifi": [], "wifi_networks": [{"ssid": "Home", "strength": "strong"},
        {"ssid": 7, "strength": 40}, "loose"]}, "power": 5, "counter": 1})";
    { std::ofstream(file) << damaged; }
    ASSERT_TRUE(sim::Machine::open(file, sim::Delays::none()));
    for (const char* named : {"network.wifi is a list, not an object",
                              "network.wifi_networks[0].strength is a text, not a number",
                              "network.wifi_networks[1].ssid is a number, not a text",
                              "network.wifi_networks[2] is a text, not an object", "power is a number, not an object"})
        EXPECT_NE(log.str().find(named), std::string::npos) << named << "\n" << log.str();
    EXPECT_EQ(log.str().find("counter"), std::string::npos) << log.str();
    EXPECT_EQ(vesk::read_file(file).value(), damaged);

    log.str("");
    sim::testing::TempDir seeded;
    ASSERT_TRUE(sim::Machine::open(seeded.path() / "sim-machine.json", sim::Delays::none()));
    ASSERT_TRUE(sim::Machine::open(seeded.path() / "sim-machine.json", sim::Delays::none()));
    EXPECT_EQ(log.str(), "");
}

// The lock beside the state file is opened without following a link: one
// put in its place makes no file where it points, and a change that cannot
// take the lock is refused in words rather than made unguarded.
TEST(SimMachine, ALinkInPlaceOfTheLockFileMakesNoFileWhereItPoints)
{
    sim::testing::TempDir dir;
    sim::testing::TempDir outside;
    auto file = dir.path() / "sim-machine.json";
    auto machine = sim::testing::machine_in_file(fixture, file);
    // Another program puts the link where the lock the first write left was.
    std::filesystem::remove(dir.path() / "sim-machine.json.lock");
    std::filesystem::create_symlink(outside.path() / "made.lock", dir.path() / "sim-machine.json.lock");
    auto bumped = bump(*machine);
    ASSERT_FALSE(bumped);
    EXPECT_NE(bumped.error().text.find("nothing was changed"), std::string::npos) << bumped.error().text;
    EXPECT_EQ(counter(*machine), 1);
    EXPECT_FALSE(std::filesystem::exists(outside.path() / "made.lock"));
}

// Another process holds the state file's lock: a change waits for it a
// bounded while and is then refused in words, and nothing is kept; a read
// is answered at once meanwhile.
TEST(SimMachine, AHeldStateFileRefusesAChangeInWordsAndAnswersReads)
{
    sim::testing::TempDir dir;
    auto file = dir.path() / "sim-machine.json";
    auto machine = sim::testing::machine_in_file(fixture, file);
    auto lock_file = file;
    lock_file += ".lock";
    // Another open file description of the lock conflicts with this
    // process's own, as another program's would.
    vesk::UniqueFd held(::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(held.valid());
    ASSERT_EQ(::flock(held.get(), LOCK_EX), 0);

    EXPECT_EQ(counter(*machine), 1);
    auto bumped = bump(*machine);
    ASSERT_FALSE(bumped);
    EXPECT_EQ(bumped.error().text,
              "sim-machine.json is being changed by another program; nothing was changed, try again");
    EXPECT_EQ(counter(*machine), 1);

    held = vesk::UniqueFd();
    ASSERT_TRUE(bump(*machine));
    EXPECT_EQ(counter(*machine), 2);
}

// Another program changed the state and still holds the lock (it is
// publishing, or changing more): a read answers at once, from the state as
// stored, never from the older one this machine held; a job deciding
// whether to change something reads what is in force.
TEST(SimMachine, AReadWhileTheLockIsHeldAnswersTheStateAsStored)
{
    sim::testing::TempDir dir;
    auto file = dir.path() / "sim-machine.json";
    auto machine = sim::testing::machine_in_file(fixture, file);
    EXPECT_EQ(counter(*machine), 1);
    auto other = sim::Machine::open(file, sim::Delays::none()).value();
    ASSERT_TRUE(bump(*other));
    auto lock_file = file;
    lock_file += ".lock";
    vesk::UniqueFd held(::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(held.valid());
    ASSERT_EQ(::flock(held.get(), LOCK_EX), 0);

    EXPECT_EQ(counter(*machine), 2);
    // A change after it builds on it once the lock is let go.
    held = vesk::UniqueFd();
    ASSERT_TRUE(bump(*machine));
    EXPECT_EQ(counter(*other), 3);
}

// Another program left the state file cut short, empty or not an object:
// every change is refused in words naming the file, one that would change
// nothing included, and the file stays as that program left it. Once it
// reads again, changes build on what it holds.
TEST(SimMachine, AStateFileThatDoesNotReadRefusesEveryChange)
{
    const struct {
        std::string_view name;
        std::function<vesk::Status(sim::Machine&)> change;
    } changes[] = {
        {"a new value", bump},
        {"the value in force",
         [](sim::Machine& machine) { return machine.change("test.same", [](Json&) -> vesk::Status { return {}; }); }},
        {"an entry removed", [](sim::Machine& machine) { return machine.remove_entry("bluetooth", "/dev_a"); }},
    };
    const std::string whole(fixture);
    for (const std::string& damaged : {whole.substr(0, whole.size() / 2), std::string(), std::string("[1, 2]")})
        for (const auto& change : changes) {
            SCOPED_TRACE(std::string(change.name) + " on \"" + damaged + "\"");
            sim::testing::TempDir dir;
            auto file = dir.path() / "sim-machine.json";
            auto machine = sim::testing::machine_in_file(fixture, file);
            { std::ofstream(file, std::ios::trunc) << damaged; }

            auto refused = change.change(*machine);
            ASSERT_FALSE(refused);
            EXPECT_TRUE(refused.error().text.starts_with(
                "sim-machine.json does not read, so nothing was changed and it was left as it is"))
                << refused.error().text;
            EXPECT_EQ(vesk::read_file(file).value(), damaged);

            { std::ofstream(file, std::ios::trunc) << R"({"counter": 7})"; }
            ASSERT_TRUE(bump(*machine));
            EXPECT_EQ(Json::parse(vesk::read_file(file).value())["counter"], 8);
        }
}

TEST(SimMachine, StateFileMaySetItsOwnDelays)
{
    auto machine = sim::Machine::from_text(R"({"sim_delays_ms": {"pairing": 5, "wifi_join": -1}})").value();
    EXPECT_EQ(machine->delays().pairing, std::chrono::milliseconds(5));
    EXPECT_EQ(machine->delays().wifi_join, sim::Delays{}.wifi_join);
}

TEST(SimMachine, SeededFileGainsNewSeedSectionsFixturesDoNot)
{
    sim::testing::TempDir dir;
    auto seeded = dir.path() / "seeded.json";
    auto fixture_file = dir.path() / "fixture.json";
    (void)sim::testing::machine_in_file(R"({"machine": {"seed_version": 1}, "bluetooth": {"adapter": null}})", seeded);
    (void)sim::testing::machine_in_file(R"({"bluetooth": {"adapter": null}})", fixture_file);
    auto has = [](const std::shared_ptr<sim::Machine>& m, const char* key) {
        return m->query<bool>("test", [&](const sim::Json& s) -> vesk::Result<bool> { return s.contains(key); }).value();
    };
    auto upgraded = sim::Machine::open(seeded, sim::Delays::none()).value();
    EXPECT_TRUE(has(upgraded, "network"));
    // The file's own sections stay as they were.
    EXPECT_EQ(upgraded
                  ->query<bool>("test",
                                [](const sim::Json& s) -> vesk::Result<bool> {
                                    return s["bluetooth"]["adapter"].is_null();
                                })
                  .value(),
              true);
    EXPECT_FALSE(has(sim::Machine::open(fixture_file, sim::Delays::none()).value(), "network"));
}

} // namespace

namespace {

// Workers call into the machine while the user-interface thread does too.
// Another process's write can leave the file's stamp as it was (a reused
// inode, the same size, both writes within one tick of the file clock). A
// change builds on the file as it is, not on the older contents in memory:
// otherwise it writes them back and undoes the other process's change.
TEST(SimMachine, ChangeBuildsOnTheFileEvenWhenItsStampLooksUnchanged)
{
    sim::testing::TempDir dir;
    auto file = dir.path() / "state.json";
    auto machine = sim::testing::machine_in_file(fixture, file);
    ASSERT_EQ(counter(*machine), 1);

    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    auto text = vesk::read_file(file).value();
    // Same length, same inode, same modification time.
    auto at = text.find("\"counter\": 1");
    ASSERT_NE(at, std::string::npos);
    text[at + 11] = '7';
    FILE* out = std::fopen(file.c_str(), "r+");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), out), text.size());
    ASSERT_EQ(std::fclose(out), 0);
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

    ASSERT_TRUE(bump(*machine));
    EXPECT_EQ(counter(*machine), 8);
    ASSERT_TRUE(machine->reload());
    EXPECT_EQ(counter(*machine), 8);
}

TEST(SimMachine, ConcurrentChangesAreNotLost)
{
    sim::testing::TempDir dir;
    auto machine = sim::testing::machine_in_file(fixture, dir.path() / "state.json");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 25; ++i) {
                EXPECT_TRUE(bump(*machine));
                (void)counter(*machine);
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(counter(*machine), 101);
    ASSERT_TRUE(machine->reload());
    EXPECT_EQ(counter(*machine), 101);
}

} // namespace
