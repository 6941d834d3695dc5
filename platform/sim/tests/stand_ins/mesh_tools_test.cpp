/*
 * Runs the simulated machine's pairing, relay and privileged helper programs as child processes
 * and checks what they leave behind. Each test builds its own StandInMachine; the tools change its
 * saved state and the files under its root, which the test then reads through the mesh and relay
 * libraries or as plain JSON. Conditions such as an unreachable peer or a denied approval are set
 * directly with machine().change(). The node ids below have to match the seed's, since discovery,
 * approval and administration all identify a device by them.
 */
#include <array>
#include <fmt/format.h>
#include <fstream>
#include <gtest/gtest.h>

#include "base/read_file.hpp"
#include <nlohmann/json.hpp>

#include "fixture.hpp"
#include "base/testing/temp_dir.hpp"
#include "mesh/device_fleet.hpp"
#include "mesh/ed25519.hpp"
#include "mesh/home_peer.hpp"
#include "mesh/mesh_status.hpp"
#include "mesh/persist.hpp"
#include "mesh/relay_config.hpp"

namespace {

using stand_in_testing::StandInMachine;

// Node ids of the seed machine.
const std::string attic_device = "73e4088ed86f523b2779c6b87945a6b4bfb1617bae5c70c83383f23688206cfa";
const std::string attic_service = "e5ffacb5840d23257316d2ec5f101e2a171692fb9d5f1c43f07e1d196e29932a";
const std::string nas_device = "9ad7c0f9958c6ca87bbe3a699b7c0d66c126077a6278d45d7d650006c3e299cf";
const std::string nas_service = "ff87456e51b07bda2261a1bd443e9f1016a360f4579576afbe3eae3f9359b4e3";
const std::string tablet_device = "eb7396de6081353ccb7b23a0e42e3f90ca745acffacffda3d4d73b33817ef1e7";
const std::string tablet_service = "82ebd63a30fa905bc2109c73ddd1262f734093bf897676d03de7868c10dba9ae";
const std::string control = "/usr/libexec/vesk-home-peer-control";

// The full path on the host, because run() moves only the program name under the root and passes
// arguments on unchanged.
std::string identity_root(const StandInMachine& m) { return (m.root() / "var/lib/vesk").string(); }

// Read from disk on each call, since tools in other processes change the file. An unreadable file
// comes back as empty text, on which parse throws and fails the test.
nlohmann::json home_peers(const StandInMachine& m) { return nlohmann::json::parse(m.file("/var/lib/vesk/home-peers.json")); }

TEST(MeshFiles, TheSystemRootHoldsTheRelayConfigurationAndTheIdentityRoot)
{
    StandInMachine m;
    // Loaded with the relay's own parser, so the written file must be one the relay accepts and
    // not merely contain the right words.
    auto config = vesk_relay::RelayConfig::load(m.root() / "etc/vesk/relay.toml");
    ASSERT_TRUE(config) << config.error().text;
    EXPECT_EQ(config->role, vesk_relay::DeviceRole::Hybrid);
    ASSERT_EQ(config->bindings.size(), 2u);
    EXPECT_EQ(config->bindings[0].workspace_id, 42u);

    auto key = vesk_user_identity::persist::read_device_key(m.root() / "var/lib/vesk/device-private/keypair.bin");
    ASSERT_TRUE(key) << key.error().text;
    EXPECT_TRUE(std::filesystem::is_directory(m.root() / "var/lib/vesk/device"));

    auto peers = home_peers(m);
    ASSERT_EQ(peers.size(), 1u);
    EXPECT_EQ(peers[0]["label"], "Attic Server");
}

TEST(MeshFiles, TheSeedsFleetIsSignedAndTheToolsOwnItOnceWritten)
{
    StandInMachine m;
    // The identity root also holds the machine's signing identity, as the
    // application's start-up points the identity directory there.
    const device_mesh::MeshFolders folders{identity_root(m), identity_root(m)};
    auto devices = device_mesh::load_personal_devices(folders);
    ASSERT_TRUE(devices) << devices.error().text;
    // Stops the test here if the number is wrong, since both entries are indexed below. This
    // device comes first in the list.
    ASSERT_EQ(devices->devices.size(), 2u);
    EXPECT_TRUE(devices->refused.empty());
    EXPECT_EQ(devices->devices[0].label, "Ada's Laptop");
    EXPECT_TRUE(devices->devices[0].this_device);
    EXPECT_EQ(devices->devices[1].label, "Ada's Phone");
    EXPECT_TRUE(devices->devices[1].certificate_problem.empty()) << devices->devices[1].certificate_problem;

    // A revocation written by the tools survives the next change of the
    // machine: the root is not rewritten from the seed over it.
    ASSERT_EQ(device_mesh::revoke_device(folders, devices->devices[1].device_public_key,
                                         device_mesh::RevocationReason::Lost),
              device_mesh::RevokeOutcome::Revoked);
    // Any change would do: the metric has nothing to do with the fleet and only gives the machine
    // a reason to bring its root up to date.
    ASSERT_TRUE(m.machine().change("test.touch", [](sim::Json& state) -> vesk::Status {
        state["mesh"]["metrics"]["connected_peers"] = 3;
        return {};
    }));
    // The devices are loaded again from disk; the earlier list was read before the revocation and
    // could not show it.
    EXPECT_TRUE(device_mesh::load_personal_devices(folders)->devices.at(1).revoked);
}

// The public key an Ed25519 seed given in hex derives.
std::string public_hex_of_seed(std::string_view seed_hex)
{
    // Two hex digits make one byte: index i takes digits 2i and 2i+1, so a text starting "06f2"
    // gives 6 and then 242. The text must have 64 digits; with fewer, substr or stoi throws and
    // the test fails.
    std::array<std::uint8_t, 32> seed{};
    for (std::size_t i = 0; i < seed.size(); ++i)
        seed[i] = static_cast<std::uint8_t>(std::stoi(std::string(seed_hex.substr(2 * i, 2)), nullptr, 16));
    auto key = vesk_user_identity::Ed25519SigningKey::from_seed(seed).value();
    std::string out;
    for (auto byte : key.public_key())
        out += fmt::format("{:02x}", byte);
    return out;
}

std::string device_public_hex(const StandInMachine& m)
{
    // Turns the stored key file into the same form public_hex_of_seed() returns, so the two can be
    // compared as text. The 02 in the format keeps leading zeros, writing 6 as "06". An unreadable
    // key gives an empty string, which equals no derived key.
    auto key = vesk_user_identity::persist::read_device_key(m.root() / "var/lib/vesk/device-private/keypair.bin");
    if (!key)
        return {};
    std::string out;
    for (auto byte : key->public_key())
        out += fmt::format("{:02x}", byte);
    return out;
}

std::string identity_public_hex(const StandInMachine& m)
{
    // With false as the last argument, parse returns a discarded value for bad text and does not
    // throw. That value is not an object, so a missing, broken or incomplete record gives an empty
    // string and the comparison in the test fails.
    auto record = nlohmann::json::parse(m.file("/var/lib/vesk/identities/ada/identity.json"), nullptr, false);
    return record.is_object() ? record.value("public_key", "") : "";
}

// Key files are derived from the machine's seeds only when something must
// be (a start does not start OpenSSL for keys already on file), yet every
// missing file, missing fleet or changed seed is derived and signed again.
TEST(MeshFiles, KeyFilesAndTheFleetAreDerivedAgainWhenMissingOrTheirSeedChanged)
{
    // The first two must equal the key seeds in the machine's seed document, because the expected
    // public keys are derived from them. The new ones differ from them in the first byte alone,
    // which is enough to give entirely different keys.
    const std::string seed_device = "06f2093d1efb4094414086a2b2cff8e30502f1ffb8c9878153dba4fe6c0241c4";
    const std::string seed_user = "5a1c0e7d93b24f6e8a0d17c4b3e92f58c6a4d1e07b39f2a85c6e0d4b17f3a928";
    const std::string new_device = "11f2093d1efb4094414086a2b2cff8e30502f1ffb8c9878153dba4fe6c0241c4";
    const std::string new_user = "221c0e7d93b24f6e8a0d17c4b3e92f58c6a4d1e07b39f2a85c6e0d4b17f3a928";
    struct Case {
        const char* name;
        std::vector<const char*> removed; // under the identity root
        bool foreign_signing_key;         // a signing key on file that is not the seed's
        bool new_seeds;
    };
    // The last case removes the fleet but leaves the old key files in place, so the machine has to
    // notice that existing files no longer belong to its seeds; looking only for missing files
    // would keep the old keys.
    const Case cases[] = {
        {"the key files and the fleet removed",
         {"device-private/keypair.bin", "identities/ada/identity.json", "identities/ada/signing.key", "fleets/ada.json"},
         false,
         false},
        {"only the fleet removed", {"fleets/ada.json"}, false, false},
        {"a signing key that is not the seed's", {}, true, false},
        {"new seeds", {"fleets/ada.json"}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new machine for each case, so that files removed or replaced in one case cannot
        // influence the next. Its root is already written at this point, and the damage below is
        // done to finished files.
        StandInMachine m;
        const auto identity_root = m.root() / "var/lib/vesk";
        for (const char* file : c.removed)
            std::filesystem::remove(identity_root / file);
        if (c.foreign_signing_key) {
            // The foreign key has the 32 bytes of an Ed25519 seed, so its length does not give it
            // away, and the record written next to it names a public key that is not the seed's
            // either.
            std::ofstream(identity_root / "identities/ada/signing.key", std::ios::binary) << std::string(32, 'x');
            std::ofstream(identity_root / "identities/ada/identity.json") << R"({"public_key": "00"})";
        }
        // This change is what makes the machine look at its key files again. The metric is altered
        // in every case, so there is a real change even when the seeds stay as they are.
        ASSERT_TRUE(m.machine().change("test.keys", [&](sim::Json& state) -> vesk::Status {
            state["mesh"]["metrics"]["connected_peers"] = 4;
            if (c.new_seeds) {
                state["mesh"]["device_key_seed"] = new_device;
                state["mesh"]["user_key_seed"] = new_user;
            }
            return {};
        }));
        // The expected key is worked out from the seed independently of the files, so both a key
        // left over from before and one derived from the wrong seed would show here.
        EXPECT_EQ(device_public_hex(m), public_hex_of_seed(c.new_seeds ? new_device : seed_device));
        EXPECT_EQ(identity_public_hex(m), public_hex_of_seed(c.new_seeds ? new_user : seed_user));
        // The fleet is signed by the identity's key and lists this device.
        const device_mesh::MeshFolders folders{identity_root.string(), identity_root.string()};
        auto devices = device_mesh::load_personal_devices(folders);
        ASSERT_TRUE(devices) << devices.error().text;
        ASSERT_EQ(devices->devices.size(), 2u);
        // An empty problem text means that the device's certificate was accepted. A fleet still
        // signed with a replaced user key would be reported here.
        for (const auto& device : devices->devices)
            EXPECT_TRUE(device.certificate_problem.empty()) << device.label << ": " << device.certificate_problem;
        EXPECT_TRUE(devices->devices[0].this_device);
    }
}

TEST(MeshFiles, TheRelayMetricsStayFreshWhileTheMachineRuns)
{
    StandInMachine m;
    const vesk::SystemPaths paths(m.root());
    auto config = vesk_relay::RelayConfig::load(m.root() / "etc/vesk/relay.toml").value();
    EXPECT_EQ(device_mesh::relay_metrics(config, paths, std::chrono::system_clock::now()), device_mesh::RelayHealth::Online);

    const auto metrics = m.root() / "var/lib/vesk/relay/metrics.json";
    // Makes the metrics look a minute old, which is past the age relay_metrics() accepts, so the
    // test needs no real waiting.
    std::filesystem::last_write_time(metrics, std::filesystem::file_time_type::clock::now() - std::chrono::minutes(1));
    // Checked before the tool runs: only then does Online afterwards prove that the run refreshed
    // the file, even for a command that just asks for a peer's status.
    EXPECT_EQ(device_mesh::relay_metrics(config, paths, std::chrono::system_clock::now()), device_mesh::RelayHealth::Offline);
    // Any run of a tool brings the root up to date, and the relay with it.
    auto status = m.run("/usr/bin/vesk-relay-admin", {"home-peer-status", "--identity-root", identity_root(m), "--device",
                                                      attic_device, "--service", attic_service});
    ASSERT_EQ(status.exit_status, 0) << status.stderr_bytes;
    EXPECT_EQ(device_mesh::relay_metrics(config, paths, std::chrono::system_clock::now()), device_mesh::RelayHealth::Online);
}

TEST(MeshTools, PairAHomeServerThroughDiscoveryAndApproval)
{
    StandInMachine m;
    // Discovery only reports the waiting candidate. Nothing is added to the home peers until the
    // approval below names the same two ids.
    auto found = m.run("/usr/bin/vesk-enroll", {"discover", "--timeout", "15"});
    ASSERT_EQ(found.exit_status, 0) << found.stderr_bytes;
    auto candidate = nlohmann::json::parse(found.stdout_bytes);
    EXPECT_EQ(candidate, (nlohmann::json{{"device_node_id", nas_device},
                                         {"relay_service_node_id", nas_service},
                                         {"label", "Basement NAS"},
                                         {"verification_code", "482 913"}}));

    // --workspace-id is repeated, once for each workspace the new peer relays. The ids arrive as
    // text and must be stored as numbers, which the check for 42 and 7310 below relies on.
    auto approved = m.run("pkexec", {control, "approve-enrollment", "--identity-root", identity_root(m), "--expected-device",
                                     nas_device, "--expected-service", nas_service, "--workspace-id", "42",
                                     "--workspace-id", "7310"});
    ASSERT_EQ(approved.exit_status, 0) << approved.stderr_bytes;
    auto peers = home_peers(m);
    // The seed already has one home peer, so the approved one is the second, at index 1.
    ASSERT_EQ(peers.size(), 2u);
    EXPECT_EQ(peers[1]["label"], "Basement NAS");
    EXPECT_EQ(peers[1]["relay_workspace_ids"], nlohmann::json::array({42, 7310}));
    // The registration reads as the relay library's record.
    auto registration = vesk::json::decode<vesk_relay::home_peer::HomePeerRegistration>(peers[1].dump());
    ASSERT_TRUE(registration) << registration.error().text;
    EXPECT_EQ(registration->device_node_id, nas_device);

    // The candidate was taken: approving it again finds nothing waiting.
    auto again = m.run("pkexec", {control, "approve-enrollment", "--identity-root", identity_root(m), "--expected-device",
                                  nas_device, "--expected-service", nas_service});
    // Status 1 stands for a well-formed request that could not be carried out; malformed command
    // lines give 2 in these tools.
    EXPECT_EQ(again.exit_status, 1);
    EXPECT_NE(again.stderr_bytes.find("no device waiting to pair"), std::string::npos) << again.stderr_bytes;
}

TEST(MeshTools, PairAPersonalDevice)
{
    StandInMachine m;
    auto found = m.run("/usr/bin/vesk-enroll", {"discover-device", "--timeout", "15"});
    ASSERT_EQ(found.exit_status, 0) << found.stderr_bytes;
    EXPECT_EQ(nlohmann::json::parse(found.stdout_bytes)["label"], "Ada's Tablet");
    auto approved = m.run("pkexec", {control, "approve-device", "--identity-root", identity_root(m), "--identity-dir",
                                     "/home/ada/.local/share/vesk", "--expected-device", tablet_device,
                                     "--expected-service", tablet_service});
    ASSERT_EQ(approved.exit_status, 0) << approved.stderr_bytes;
    // The approval took the only waiting device, so the same command now has nothing to find. The
    // reason goes to stderr and stdout stays empty, so a reader expecting JSON gets no partial
    // answer.
    auto nothing = m.run("/usr/bin/vesk-enroll", {"discover-device", "--timeout", "15"});
    EXPECT_EQ(nothing.exit_status, 1);
    EXPECT_EQ(nothing.stdout_bytes, "");
    // A machine that does not wait claims no time it did not listen.
    EXPECT_NE(nothing.stderr_bytes.find("no device answered"), std::string::npos) << nothing.stderr_bytes;
    EXPECT_EQ(nothing.stderr_bytes.find("within"), std::string::npos) << nothing.stderr_bytes;
}

TEST(MeshTools, AnApprovedDeviceIsCertifiedInTheUsersFleetAndCanBeRevoked)
{
    StandInMachine m;
    // The user's identity folder of the simulated machine, inside its root.
    const auto identities = m.root() / "home/ada/.local/share/vesk";
    // The identity has to exist and be active before the approval, which certifies the new device
    // in that user's fleet.
    ASSERT_TRUE(runtime_identity::unix::create_identity(identities, "personal", "Ada"));
    ASSERT_TRUE(runtime_identity::unix::set_active_identity(identities, "personal"));
    auto approved = m.run("pkexec", {control, "approve-device", "--identity-root", identity_root(m), "--identity-dir",
                                     identities.string(), "--expected-device", tablet_device,
                                     "--expected-service", tablet_service});
    ASSERT_EQ(approved.exit_status, 0) << approved.stderr_bytes;

    // The identity directory is the user's own folder here, not the identity root as in the tests
    // above, so the seed's fleet of two devices is not the one loaded. The new fleet holds the
    // tablet alone.
    const device_mesh::MeshFolders folders{identity_root(m), identities, m.root()};
    auto devices = device_mesh::load_personal_devices(folders);
    ASSERT_TRUE(devices) << devices.error().text;
    ASSERT_EQ(devices->devices.size(), 1u);
    const auto& tablet = devices->devices[0];
    EXPECT_EQ(tablet.label, "Ada's Tablet");
    // A device's node id is its public key written out, so the certified key must turn back into
    // the id that was approved.
    EXPECT_EQ(vesk_endpoint::EndpointId{tablet.device_public_key}.to_string(), tablet_device);
    EXPECT_TRUE(tablet.certificate_problem.empty());
    EXPECT_FALSE(tablet.this_device);

    EXPECT_EQ(device_mesh::revoke_device(folders, tablet.device_public_key, device_mesh::RevocationReason::Retired),
              device_mesh::RevokeOutcome::Revoked);
    EXPECT_TRUE(device_mesh::load_personal_devices(folders)->devices.at(0).revoked);
}

// The machine writes a fleet only inside its own root: an identity folder
// elsewhere, or one reached through a link made after start that leads out
// of the root, is refused and nothing is written there.
TEST(MeshTools, AFleetIsNeverWrittenOutsideTheSimulatedRoot)
{
    namespace fs = std::filesystem;
    StandInMachine m;
    vesk::testing::TempDir elsewhere;
    ASSERT_TRUE(runtime_identity::unix::create_identity(elsewhere.path(), "personal", "Ada"));
    ASSERT_TRUE(runtime_identity::unix::set_active_identity(elsewhere.path(), "personal"));
    const auto inside = m.root() / "home/ada/.local/share/vesk";
    fs::create_directories(inside.parent_path());
    // Both folders hold the same valid, active identity, so the location is the only thing left
    // for the helper to refuse.
    fs::copy(elsewhere.path(), inside, fs::copy_options::recursive);
    // Moving home out and linking to it from the old place gives a path that still reads as inside
    // the root but leads elsewhere once links are followed. The rename needs both temporary
    // folders on one file system.
    vesk::testing::TempDir outside;
    // The link is made once the machine runs.
    fs::rename(m.root() / "home", outside.path() / "home");
    fs::create_symlink(outside.path() / "home", m.root() / "home");

    for (const auto& dir : {elsewhere.path(), inside}) {
        SCOPED_TRACE(dir.string());
        auto approved = m.run("pkexec", {control, "approve-device", "--identity-root", identity_root(m),
                                         "--identity-dir", dir.string(), "--expected-device", tablet_device,
                                         "--expected-service", tablet_service});
        EXPECT_EQ(approved.exit_status, 1);
        // The two messages show which check refused: the first folder lies outside the root by its
        // very path, while the linked one is caught only when the path is resolved.
        EXPECT_NE(approved.stderr_bytes.find(dir == inside ? "leads out of" : "outside the simulated system root"),
                  std::string::npos)
            << approved.stderr_bytes;
    }
    // Looks at the real locations and not through the link, so a fleet written by either route
    // would be found.
    EXPECT_FALSE(fs::exists(elsewhere.path() / "fleets"));
    EXPECT_FALSE(fs::exists(outside.path() / "home/ada/.local/share/vesk/fleets"));
    // Refused, the device is still waiting to be approved.
    auto found = m.run("/usr/bin/vesk-enroll", {"discover-device", "--timeout", "15"});
    EXPECT_EQ(found.exit_status, 0) << found.stderr_bytes;
}

TEST(MeshTools, ApplyChangesTheRelayConfiguration)
{
    StandInMachine m;
    // A complete setup that the helper accepts, later used as the base for the refused ones. The
    // braces around 42 make a JSON array with one element.
    nlohmann::ordered_json setup = {{"identity_root", identity_root(m)},
                                    {"role", "always-on"},
                                    {"workspace_ids", {42}},
                                    {"replication", "full"},
                                    {"inbound_relay", true},
                                    {"remote_control_relay", true},
                                    {"app_serving", false},
                                    {"compute", true}};
    auto applied = m.run("pkexec", {control, "apply", setup.dump()});
    ASSERT_EQ(applied.exit_status, 0) << applied.stderr_bytes;
    auto config = vesk_relay::RelayConfig::load(m.root() / "etc/vesk/relay.toml").value();
    EXPECT_EQ(config.role, vesk_relay::DeviceRole::AlwaysOn);
    EXPECT_TRUE(config.remote_control_relay);
    EXPECT_TRUE(config.compute);
    // The seed's configuration has two bindings and the setup lists one workspace, so the list is
    // replaced, not merged.
    ASSERT_EQ(config.bindings.size(), 1u);
    EXPECT_EQ(config.bindings[0].policy, vesk_relay::ReplicationPolicy::Full);

    struct Case {
        std::string_view what;
        nlohmann::ordered_json change;
        std::string_view error;
    };
    // Each case alters or adds one key of the accepted setup, so that key is the only possible
    // reason for the refusal, and the error text must point to it.
    const Case cases[] = {
        {"another root", {{"identity_root", "/home/ada/.ssh"}}, "is not this device's identity root"},
        {"relative root", {{"identity_root", "var/lib/vesk"}}, "must be an absolute path"},
        {"unknown role", {{"role", "server"}}, "unknown variant for `role`"},
        {"negative id", {{"workspace_ids", {-1}}}, "invalid value in `workspace_ids`"},
        {"extra key", {{"shell", "/bin/sh"}}, "unknown field `shell`"},
    };
    for (const auto& c : cases) {
        auto bad = setup;
        for (const auto& [key, value] : c.change.items())
            bad[key] = value;
        auto out = m.run("pkexec", {control, "apply", bad.dump()});
        EXPECT_EQ(out.exit_status, 1) << c.what;
        EXPECT_NE(out.stderr_bytes.find(c.error), std::string::npos) << c.what << ": " << out.stderr_bytes;
    }
    // Compared as a whole after all the refusals: a setup refused halfway must not have changed
    // part of the configuration.
    EXPECT_EQ(vesk_relay::RelayConfig::load(m.root() / "etc/vesk/relay.toml").value(), config);
}

TEST(MeshTools, ApplyKeepsEachWorkspacesOwnPolicy)
{
    StandInMachine m;
    // The setup names one replication for everything and another for each workspace. The entry for
    // 7310 has to win over the general "full", which the second binding shows.
    nlohmann::ordered_json setup = {{"identity_root", identity_root(m)},
                                    {"role", "hybrid"},
                                    {"workspace_ids", {42, 7310}},
                                    {"replication", "full"},
                                    {"inbound_relay", true},
                                    {"remote_control_relay", false},
                                    {"app_serving", false},
                                    {"compute", false},
                                    {"workspaces", {{{"id", 42}, {"replication", "full"}},
                                                    {{"id", 7310}, {"replication", "workspace-only"}}}}};
    auto applied = m.run("pkexec", {control, "apply", setup.dump()});
    ASSERT_EQ(applied.exit_status, 0) << applied.stderr_bytes;
    auto config = vesk_relay::RelayConfig::load(m.root() / "etc/vesk/relay.toml").value();
    ASSERT_EQ(config.bindings.size(), 2u);
    EXPECT_EQ(config.bindings[0].policy, vesk_relay::ReplicationPolicy::Full);
    EXPECT_EQ(config.bindings[1].policy, vesk_relay::ReplicationPolicy::WorkspaceOnly);
    // Workspace 7310 is not replicated in full, so the general flag must be false even though the
    // setup's own replication says "full".
    EXPECT_FALSE(config.full_content_replication);
    EXPECT_TRUE(config.always_reachable);

    // Three ways for the list to be wrong: 7310 has no entry although workspace_ids names it, the
    // entries carry no replication, and one uses a word that is not a policy. None may fall back
    // silently to the general setting.
    for (auto bad : {R"([{"id": 42, "replication": "full"}])", R"([{"id": 42}, {"id": 7310}])",
                     R"([{"id": 42, "replication": "all"}, {"id": 7310, "replication": "full"}])"}) {
        auto changed = setup;
        changed["workspaces"] = nlohmann::ordered_json::parse(bad);
        auto out = m.run("pkexec", {control, "apply", changed.dump()});
        EXPECT_EQ(out.exit_status, 1) << bad;
    }
    EXPECT_EQ(vesk_relay::RelayConfig::load(m.root() / "etc/vesk/relay.toml").value(), config);
}

// A workspace entry another program added members to keeps them when the
// setup is applied again; an entry of a workspace no longer listed goes.
TEST(MeshTools, ApplyKeepsWhatElseAWorkspaceEntryHolds)
{
    StandInMachine m;
    nlohmann::ordered_json setup = {{"identity_root", identity_root(m)},
                                    {"role", "hybrid"},
                                    {"workspace_ids", {42, 7310}},
                                    {"replication", "full"},
                                    {"inbound_relay", true},
                                    {"remote_control_relay", false},
                                    {"app_serving", false},
                                    {"compute", false}};
    ASSERT_EQ(m.run("pkexec", {control, "apply", setup.dump()}).exit_status, 0);
    // Each entry gets its own id as the foreign value, so that the check at the end can tell a
    // member kept with its entry from one moved over from another: for workspace 7310 it must be
    // 7310, not 42.
    ASSERT_TRUE(m.machine().change("test.foreign_member", [](sim::Json& state) -> vesk::Status {
        for (auto& entry : state["mesh"]["relay"]["workspaces"])
            entry["zz.other.program"] = entry["id"];
        return {};
    }));

    setup["replication"] = "on-demand";
    // Dropping 42 tests both halves at once: its entry has to go, while the entry for 7310 is
    // updated in place. The braces again make an array.
    setup["workspace_ids"] = {7310};
    auto applied = m.run("pkexec", {control, "apply", setup.dump()});
    ASSERT_EQ(applied.exit_status, 0) << applied.stderr_bytes;
    // The tool ran as a separate process, so the result is read from the state file it shares with
    // this one.
    const auto stored = nlohmann::ordered_json::parse(vesk::read_file(m.state_file()).value());
    const auto& workspaces = stored["mesh"]["relay"]["workspaces"];
    ASSERT_EQ(workspaces.size(), 1u);
    EXPECT_EQ(workspaces[0]["id"], 7310);
    // A setup's "replication" is stored under "policy" in the workspace's entry.
    EXPECT_EQ(workspaces[0]["policy"], "on-demand");
    // If the member was lost, value() returns null, which does not equal 7310, so the check fails
    // without throwing.
    EXPECT_EQ(workspaces[0].value("zz.other.program", nlohmann::ordered_json()), 7310);
}

TEST(MeshTools, AdministerAHomePeer)
{
    StandInMachine m;
    // The three commands name the peer by the same options, and anything specific to one is
    // appended after them.
    auto peer = [&](std::string verb, std::vector<std::string> more = {}) {
        std::vector<std::string> args = {verb, "--identity-root", identity_root(m), "--device", attic_device, "--service",
                                         attic_service};
        args.insert(args.end(), more.begin(), more.end());
        return m.run("/usr/bin/vesk-relay-admin", args);
    };
    auto status = peer("home-peer-status");
    ASSERT_EQ(status.exit_status, 0) << status.stderr_bytes;
    // Parsed before comparing, so the order of members and the spacing of the output do not
    // matter.
    EXPECT_EQ(nlohmann::json::parse(status.stdout_bytes),
              (nlohmann::json{{"files_ready", true}, {"decommissioned", false}}));
    ASSERT_EQ(peer("home-peer-rename", {"--label", "Loft Server"}).exit_status, 0);
    EXPECT_EQ(home_peers(m)[0]["label"], "Loft Server");
    // The peer was renamed just before, and removal still finds it: the two ids identify a peer,
    // its label does not.
    auto removed = peer("home-peer-remove");
    ASSERT_EQ(removed.exit_status, 0) << removed.stderr_bytes;
    EXPECT_EQ(nlohmann::json::parse(removed.stdout_bytes)["decommissioned"], true);
    EXPECT_TRUE(home_peers(m).empty());
}

TEST(MeshTools, AnUnreachablePeersRemovalWaitsForTheRetry)
{
    StandInMachine m;
    // The peer's reachability is part of the saved state, so the tool, a process of its own, sees
    // it as offline.
    ASSERT_TRUE(m.machine().change("test.offline", [](sim::Json& state) -> vesk::Status {
        state["mesh"]["peer_status"][attic_device]["reachable"] = false;
        return {};
    }));
    auto removal = m.run("/usr/bin/vesk-relay-admin", {"home-peer-remove", "--identity-root", identity_root(m), "--device",
                                                        attic_device, "--service", attic_service});
    // A failed removal is not forgotten: it exits with 1 but leaves an entry in the pending list.
    // The retry command therefore takes no peer, only the identity root, and works from that list.
    EXPECT_EQ(removal.exit_status, 1);
    EXPECT_EQ(nlohmann::json::parse(m.file("/var/lib/vesk/pending-home-peer-decommissions.json")).size(), 1u);
    auto retry = m.run("/usr/bin/vesk-relay-admin", {"home-peer-retry-removals", "--identity-root", identity_root(m)});
    // With the peer still offline the retry fails too, and the entry must survive it, since the
    // successful retry below has nothing else to go by.
    EXPECT_EQ(retry.exit_status, 1);

    ASSERT_TRUE(m.machine().change("test.online", [](sim::Json& state) -> vesk::Status {
        state["mesh"]["peer_status"][attic_device]["reachable"] = true;
        return {};
    }));
    retry = m.run("/usr/bin/vesk-relay-admin", {"home-peer-retry-removals", "--identity-root", identity_root(m)});
    ASSERT_EQ(retry.exit_status, 0) << retry.stderr_bytes;
    EXPECT_TRUE(home_peers(m).empty());
    // A finished removal clears both the peer and its pending entry; otherwise later retries would
    // go on working on a peer that is gone.
    EXPECT_TRUE(nlohmann::json::parse(m.file("/var/lib/vesk/pending-home-peer-decommissions.json")).empty());
}

TEST(MeshTools, PkexecRunsOnlyTheKnownHelperAndOnlyWhenApproved)
{
    StandInMachine m;
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string_view error_starts;
    };
    // The first three are refused because the program is not exactly the helper's path: another
    // program, the bare name, and a path that uses "..". The fourth is an option pkexec does not
    // take. The last gets through pkexec and fails in the helper itself, whose own status 2 is
    // passed on.
    const Case cases[] = {
        {{"/bin/sh", "-c", "id"}, 127, "Error executing command as another user: Not authorized"},
        {{"vesk-home-peer-control", "apply", "{}"}, 127, "Error executing command as another user: Not authorized"},
        {{"/usr/libexec/../bin/sh"}, 127, "Error executing command as another user: Not authorized"},
        {{"--user", "root", control}, 127, "pkexec: option '--user'"},
        {{control, "frobnicate"}, 2, "error: unrecognized subcommand 'frobnicate'"},
    };
    for (const auto& c : cases) {
        auto out = m.run("pkexec", c.args);
        EXPECT_EQ(out.exit_status, c.status) << c.args[0];
        EXPECT_TRUE(out.stderr_bytes.starts_with(c.error_starts)) << c.args[0] << ": " << out.stderr_bytes;
    }

    // Approval is a setting of the machine, as nobody is there to answer a prompt. The command
    // below is one that succeeds when it is granted.
    ASSERT_TRUE(m.machine().change("test.deny", [](sim::Json& state) -> vesk::Status {
        state["mesh"]["admin_approval"] = "deny";
        return {};
    }));
    auto denied = m.run("pkexec", {control, "approve-enrollment", "--identity-root", identity_root(m), "--expected-device",
                                   nas_device, "--expected-service", nas_service});
    // A dismissed request gives 126, while one that pkexec will not run gives 127, so a caller can
    // tell a person's refusal from a wrong command.
    EXPECT_EQ(denied.exit_status, 126);
    EXPECT_EQ(denied.stderr_bytes, "Error executing command as another user: Request dismissed\n");
    // Only the seed's own peer is left, so the helper did nothing before the refusal.
    EXPECT_EQ(home_peers(m).size(), 1u);
}

TEST(MeshTools, RefuseMalformedIdsAndOptions)
{
    StandInMachine m;
    struct Case {
        std::string program;
        std::vector<std::string> args;
        std::string_view error;
    };
    // Values are taken exactly as given: the right id with one space after it is refused, not
    // trimmed, and so is a label with spaces around it.
    const Case cases[] = {
        {"/usr/bin/vesk-relay-admin",
         {"home-peer-status", "--identity-root", identity_root(m), "--device", attic_device + " ", "--service", attic_service},
         "invalid value"},
        {"/usr/bin/vesk-relay-admin",
         {"home-peer-status", "--identity-root", identity_root(m), "--device", "peer one", "--service", attic_service},
         "invalid value 'peer one' for '--device'"},
        {"/usr/bin/vesk-relay-admin",
         {"home-peer-rename", "--identity-root", identity_root(m), "--device", attic_device, "--service", attic_service,
          "--label", " padded "},
         "a home peer's label"},
        {"/usr/bin/vesk-relay-admin", {"home-peer-status", "--identity-root", identity_root(m)}, "the required argument"},
        {"/usr/bin/vesk-relay-admin", {"home-peer-wipe"}, "unrecognized subcommand 'home-peer-wipe'"},
        {"/usr/bin/vesk-enroll", {"discover", "--timeout", "forever"}, "--timeout takes a whole number"},
        {"/usr/bin/vesk-enroll", {"discover", "--verbose", "1"}, "unexpected argument '--verbose'"},
        {control,
         {"approve-enrollment", "--identity-root", identity_root(m), "--expected-device", nas_device, "--expected-service",
          nas_service, "--workspace-id", "4x"},
         "invalid value '4x' for '--workspace-id'"},
    };
    for (const auto& c : cases) {
        auto out = m.run(c.program, c.args);
        // All of these are mistakes in the command line itself and give 2. The well-formed command
        // after the loop, which names the wrong identity root, gives 1.
        EXPECT_EQ(out.exit_status, 2) << c.program << " " << c.args[0];
        EXPECT_NE(out.stderr_bytes.find(c.error), std::string::npos) << c.program << ": " << out.stderr_bytes;
    }
    auto wrong_root = m.run("/usr/bin/vesk-relay-admin", {"home-peer-status", "--identity-root", "/tmp", "--device",
                                                           attic_device, "--service", attic_service});
    EXPECT_EQ(wrong_root.exit_status, 1);
    EXPECT_NE(wrong_root.stderr_bytes.find("is not this device's identity root"), std::string::npos);
}

} // namespace
