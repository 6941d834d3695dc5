// The pure pieces of the Devices & Sync pane: the tools' command lines (and
// the node ids they refuse), the system-setup document, the texts made from
// tool output, and the Continuity record with its audit list.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <ctime>
#include <fstream>
#include <sstream>

#include "base/read_file.hpp"
#include "base/testing/scoped_env.hpp"
#include "base/testing/temp_dir.hpp"

#include "panes/devices_sync/continuity.hpp"
#include "panes/devices_sync/mesh_commands.hpp"
#include "panes/devices_sync/mesh_view.hpp"

namespace {

namespace dm = settings::panes::device_mesh;
using Json = nlohmann::ordered_json;

// These tests feed fixed strings, ids and records to the functions behind the pane and compare the
// exact text, argument list or record that comes back; no tool is run. Input that cannot be used
// is expected to give a fallback text or an empty result, so the tests assert success before they
// look inside. The Continuity tests go from parsing a record to changing it in a settings file in
// a temporary directory. They read that file again as JSON or raw text, because the returned
// record does not show what was kept for other programs.
constexpr std::string_view good_device = "73e4088ed86f523b2779c6b87945a6b4bfb1617bae5c70c83383f23688206cfa";
constexpr std::string_view good_service = "e5ffacb5840d23257316d2ec5f101e2a171692fb9d5f1c43f07e1d196e29932a";

TEST(MeshCommandTexts, OutputTextIsOneCleanLine)
{
    // Control characters are dropped, not replaced, so "a\tb\x1b[31mc\x7f" loses the tab, the
    // escape and the delete but keeps the printable "[31m". A byte that is not valid UTF-8 becomes
    // U+FFFD, while a valid two-byte character passes through. In "vesk-enroll: " nothing follows
    // the tool's name, so the name stays and only the outer space is trimmed.
    struct Case {
        std::string bytes;
        std::string expected;
    } cases[] = {
        {"", "fallback"},
        {"  \n\t ", "fallback"},
        {"  refused by policy\n", "refused by policy"},
        {"a\tb\x1b[31mc\x7f", "ab[31mc"},
        {"bad \xff byte", "bad \xEF\xBF\xBD byte"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        // The tool's own name before its message is not shown.
        {"vesk-enroll: no device answered within 15 seconds.\n", "no device answered within 15 seconds."},
        {"vesk-relay-admin: the home server is not reachable", "the home server is not reachable"},
        {"vesk-enroll: ", "vesk-enroll:"},
        {"other-tool: refused", "other-tool: refused"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dm::command_output_text(c.bytes, "fallback"), c.expected) << c.bytes;

    // The flood is 3000 bytes, of which 1000 are printable. The limit of 512 must apply to the
    // cleaned text: cutting the raw bytes at 512 first would leave only 171 x's.
    std::string flood;
    for (int i = 0; i < 1000; ++i)
        flood += "x\t\x1b";
    auto text = dm::command_output_text(flood, "fallback");
    EXPECT_EQ(text, std::string(512, 'x'));
}

TEST(MeshCommandTexts, LastSeenLabels)
{
    // The clock value is larger than each age below, so the unsigned subtraction in the loop
    // cannot wrap.
    constexpr std::uint64_t now = 10'000'000'000;
    // Ages are rounded down to whole units: 59 s is not yet a minute, 61 s is 1 min, and 90
    // minutes is 1 h rather than 2.
    struct Case {
        std::uint64_t age_ms;
        std::string expected;
    } cases[] = {
        {59'000, "Offline \u00b7 Last seen just now"},
        {61'000, "Offline \u00b7 Last seen 1 min ago"},
        {90 * 60'000, "Offline \u00b7 Last seen 1 h ago"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dm::last_seen_label(now - c.age_ms, now), c.expected);
    // A moment 5 s in the future, as clocks that disagree can give, counts as just now. A plain
    // unsigned now minus seen would wrap to an enormous age.
    EXPECT_EQ(dm::last_seen_label(now + 5000, now), "Offline \u00b7 Last seen just now");
}

TEST(MeshCommandTexts, PeerStatusFromToolOutput)
{
    // Removal outranks readiness: this device also reports its files as ready, yet only "Removed"
    // is shown.
    EXPECT_EQ(dm::peer_status_from_output(R"({"files_ready":true,"decommissioned":true})"), "Removed");
    EXPECT_EQ(dm::peer_status_from_output(R"({"files_ready":true})"), "Online \u00b7 Files ready");
    // Only the boolean true counts as ready. The string "yes" still leaves a readable status, so
    // the answer is syncing and not an empty result.
    EXPECT_EQ(dm::peer_status_from_output(R"({"files_ready":"yes"})"), "Online \u00b7 Syncing files");
    // Output that does not parse gives no status at all, which a caller must tell apart from a
    // device that is syncing.
    EXPECT_EQ(dm::peer_status_from_output("not json"), std::nullopt);
}

TEST(MeshCommands, SetupDocumentCarriesEveryBindingsPolicy)
{
    vesk_relay::RelayConfig config;
    config.role = vesk_relay::DeviceRole::Hybrid;
    config.inbound_relay = true;
    // The ids 7, 42 and 9 are out of numeric order on purpose of the check below: the document has
    // to list them in binding order, and a sorted list would fail.
    config.bindings = {{vesk_relay::ReplicationPolicy::WorkspaceOnly, {}, 7, true},
                       {vesk_relay::ReplicationPolicy::Full, {}, 42, true},
                       {vesk_relay::ReplicationPolicy::Pinned, {}, 9, true}};
    auto text = dm::system_setup_json("/var/lib/vesk", config);
    ASSERT_TRUE(text);
    // Json is the ordered variant, which keeps keys as written. The default nlohmann type sorts
    // them, and "compute" would then come first whatever order the document had.
    auto json = Json::parse(*text);
    EXPECT_EQ(json["identity_root"], "/var/lib/vesk");
    EXPECT_EQ(json["role"], "hybrid");
    EXPECT_EQ(json["workspace_ids"], Json::parse("[7,42,9]"));
    // The single top-level policy equals that of the first binding here; the policy of each
    // workspace stands in the list checked next.
    EXPECT_EQ(json["replication"], "workspace-only");
    // The Pinned policy is spelt "on-demand" in the document, so the enum's name cannot be used as
    // the written value.
    EXPECT_EQ(json["workspaces"], Json::parse(R"([{"id":7,"replication":"workspace-only"},)"
                                              R"({"id":42,"replication":"full"},{"id":9,"replication":"on-demand"}])"));
    EXPECT_EQ(json["inbound_relay"], true);
    EXPECT_EQ(json["compute"], false);
    // The document's first keys stay in their order for the tool.
    EXPECT_EQ(json.begin().key(), "identity_root");

    // JSON text has to be valid UTF-8, and a lone 0xFF byte is not. The path is refused with an
    // empty result instead of being altered to fit.
    EXPECT_FALSE(dm::system_setup_json(std::string("/var/lib/\xff"), config));
}

TEST(MeshCommands, NodeIdsThatAreNotEndpointIdsNeverReachACommandLine)
{
    const vesk::SystemPaths paths("/");
    // The fourth id has the right length, a dash and 63 hex digits, so a length check alone would
    // let it through. With its leading dash, a tool could take it for an option, like the third
    // one. The others hold a space, hold quotes or are empty.
    const std::string bad_ids[] = {
        "73e4088ed86f523b2779c6b87945a6b4bfb1617bae5c70c83383f23688206cf a",
        "\"73e4088ed86f523b2779c6b87945a6b4bfb1617bae5c70c83383f23688206cf\"",
        "--identity-root=/tmp/elsewhere",
        "-73e4088ed86f523b2779c6b87945a6b4bfb1617bae5c70c83383f23688206cf",
        "",
    };
    for (const auto& bad : bad_ids) {
        ::device_mesh::PairCandidate candidate{bad, std::string(good_service), "NAS", "123 456"};
        EXPECT_FALSE(dm::approval_command(paths, dm::PairingKind::HomeServer, "/var/lib/vesk", std::nullopt, candidate,
                                          {}))
            << bad;
        // The same bad id now stands in the service field beside a good device id, so each field
        // has to be checked by itself.
        candidate = {std::string(good_device), bad, "NAS", "123 456"};
        EXPECT_FALSE(dm::approval_command(paths, dm::PairingKind::HomeServer, "/var/lib/vesk", std::nullopt, candidate,
                                          {}))
            << bad;
        // The service id is good here, so a refusal can only come from the device id.
        vesk_relay::home_peer::HomePeerRegistration peer;
        peer.device_node_id = bad;
        peer.relay_service_node_id = std::string(good_service);
        EXPECT_FALSE(dm::relay_admin_command(paths, "home-peer-status", "/var/lib/vesk", peer, std::nullopt)) << bad;
    }
}

TEST(MeshCommands, CommandLinesByAbsolutePath)
{
    // With the root "/sim" the program to start gets the prefix, while the helper's path among the
    // arguments below stays as it is without it.
    const vesk::SystemPaths paths("/sim");
    ::device_mesh::PairCandidate candidate{std::string(good_device), std::string(good_service), "NAS", "1"};
    // Each workspace id gets its own "--workspace-id" flag, so {7, 42} adds four arguments.
    auto home = dm::approval_command(paths, dm::PairingKind::HomeServer, "/var/lib/vesk", std::nullopt, candidate, {7, 42});
    ASSERT_TRUE(home);
    EXPECT_EQ(home->program, "/sim/usr/bin/pkexec");
    EXPECT_EQ(home->args, (std::vector<std::string>{"/usr/libexec/vesk-home-peer-control", "approve-enrollment",
                                                    "--identity-root", "/var/lib/vesk", "--expected-device",
                                                    std::string(good_device), "--expected-service",
                                                    std::string(good_service), "--workspace-id", "7", "--workspace-id",
                                                    "42"}));
    auto device = dm::approval_command(paths, dm::PairingKind::PersonalDevice, "/var/lib/vesk", "/home/ada/.vesk",
                                       candidate, {});
    ASSERT_TRUE(device);
    // The program is pkexec, so argument 0 is the helper it runs and the subcommand comes second.
    EXPECT_EQ(device->args[1], "approve-device");
    EXPECT_EQ(std::ranges::count(device->args, "--workspace-id"), 0);
    // Discovery has no helper path in front: its arguments start with the subcommand.
    EXPECT_EQ(dm::discovery_command(paths, dm::PairingKind::PersonalDevice).args,
              (std::vector<std::string>{"discover-device", "--timeout", "15"}));
}

TEST(ContinuityRecord, ReadingRules)
{
    // Json::parse throws on text that is not JSON, so the cases here are about the shape of valid
    // JSON only.
    auto read = [](std::string_view text) { return dm::continuity_from_json(Json::parse(text)); };

    auto master_only = read(R"({"enabled": true})");
    ASSERT_TRUE(master_only);
    EXPECT_TRUE(master_only->enabled);
    // The master switch grants nothing by itself: each of the nine capabilities stays off until it
    // is named.
    EXPECT_EQ(master_only->allowed, (std::array<bool, 9>{}));
    EXPECT_TRUE(master_only->audit.empty());

    // A member of another program (or one misspelled) is passed over, and
    // kept by the writer.
    auto foreign = read(R"({"enabled": true, "clipbaord": true})");
    ASSERT_TRUE(foreign);
    EXPECT_FALSE(foreign->allows(dm::ContinuityCapability::Clipboard));
    // One known member of the wrong type refuses the whole record; it is not read as off. The next
    // two show the same for an audit entry with an unknown capability and for one without a time.
    EXPECT_FALSE(read(R"({"media": "yes"})"));
    EXPECT_FALSE(read(R"({"audit": [{"recorded_at_secs": 5, "capability": "toaster", "enabled": true}]})"));
    EXPECT_FALSE(read(R"({"audit": [{"capability": null, "enabled": true}]})"));

    // A null capability and an absent one both mean the master switch. An entry may also be a list
    // in the order time, capability, enabled, as the third one is.
    auto masters = read(R"({"audit": [{"recorded_at_secs": 5, "capability": null, "enabled": true},
                                      {"recorded_at_secs": 6, "enabled": false}, [7, "media", true]]})");
    ASSERT_TRUE(masters);
    ASSERT_EQ(masters->audit.size(), 3u);
    // The moment as a date in the local zone, not as seconds.
    vesk::testing::ScopedEnv zone{"TZ", "UTC"};
    ::tzset();
    // The entries are 5, 6 and 7 seconds after the epoch, and the label stops at minutes, so all
    // three show 00:00. The expected text holds only in UTC, which is why the zone is set and
    // tzset called first.
    EXPECT_EQ(dm::audit_entry_text(masters->audit[0]), "All Continuity allowed \u00b7 local record 1 Jan 1970, 00:00");
    EXPECT_EQ(dm::audit_entry_text(masters->audit[1]), "All Continuity stopped \u00b7 local record 1 Jan 1970, 00:00");
    EXPECT_EQ(dm::audit_entry_text(masters->audit[2]), "Media allowed \u00b7 local record 1 Jan 1970, 00:00");

    // In the list form the master switch comes first and the capabilities follow by position:
    // index 1 is the clipboard and index 2 notifications. Values left off the end count as off.
    auto as_array = read(R"([true, false, true])");
    ASSERT_TRUE(as_array);
    EXPECT_TRUE(as_array->allows(dm::ContinuityCapability::Notifications));
    // The list has twelve values, one more than the master switch, nine capabilities and the audit
    // list make, and is refused.
    EXPECT_FALSE(read(R"([true, false, true, false, false, false, false, false, false, false, [], 1])"));

    // The written form reads back as it was.
    auto back = dm::continuity_from_json(dm::continuity_to_json(*masters));
    ASSERT_TRUE(back);
    // The comparison takes in the audit entries, so the three spellings read above must come back
    // as equal entries from the one form the writer uses.
    EXPECT_EQ(*back, *masters);
}

// A change is merged into the section as stored: every member of another
// program stays where it is, in the section and beside it. A section of ours
// that does not read is refused and left byte for byte.
TEST(ContinuityRecord, AChangeIsMergedIntoTheStoredSection)
{
    vesk::testing::TempDir dir;
    const auto file = dir.path() / "settings.json";
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the next call reads the file. Opening it also empties what an earlier step left.
    auto write = [&](std::string_view text) { std::ofstream(file) << text; };
    auto stored_text = [&] {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    auto allow_media = [](dm::ContinuityPrivacy& record) { record.set(dm::ContinuityCapability::Media, true); };

    // Foreign members stand before, inside and after our section, in an order that sorting would
    // change: "audio" would then come first.
    write(R"({"zz_top": 1, "continuity": {"zz_foreign": "keep-me", "clipboard": true}, "audio": {"mono_output": true}})");
    auto changed = dm::change_continuity(file, allow_media);
    ASSERT_TRUE(changed) << changed.error().text;
    EXPECT_TRUE(changed->allows(dm::ContinuityCapability::Clipboard));
    EXPECT_TRUE(changed->allows(dm::ContinuityCapability::Media));
    // Being const, the parsed document cannot gain a member through operator[] while it is being
    // checked.
    const auto stored = Json::parse(stored_text());
    std::vector<std::string> top;
    for (const auto& [name, value] : stored.items())
        top.push_back(name);
    EXPECT_EQ(top, (std::vector<std::string>{"zz_top", "continuity", "audio"}));
    EXPECT_EQ(stored["continuity"].begin().key(), "zz_foreign");
    EXPECT_EQ(stored["continuity"]["zz_foreign"], "keep-me");
    EXPECT_EQ(stored["continuity"]["media"], true);
    EXPECT_EQ(stored["audio"], Json::parse(R"({"mono_output": true})"));

    // The older list form is all ours: written back as an object.
    write(R"({"continuity": [true, true]})");
    changed = dm::change_continuity(file, allow_media);
    ASSERT_TRUE(changed) << changed.error().text;
    EXPECT_TRUE(changed->enabled && changed->allows(dm::ContinuityCapability::Clipboard));
    // Looking up "media" by name works only on an object; a section still stored as a list would
    // throw here.
    EXPECT_EQ(Json::parse(stored_text())["continuity"]["media"], true);

    // The three are refused for different reasons: a known member of the wrong type, a section
    // that is neither object nor list, and a file that is not JSON at all.
    for (std::string_view unreadable :
         {R"({"continuity": {"media": "yes", "zz_foreign": 1}})", R"({"continuity": "on"})", R"({"continuity": {)"}) {
        SCOPED_TRACE(unreadable);
        write(unreadable);
        auto refused = dm::change_continuity(file, allow_media);
        ASSERT_FALSE(refused);
        EXPECT_NE(refused.error().text.find("settings.json"), std::string::npos) << refused.error().text;
        EXPECT_EQ(stored_text(), unreadable);
        // Reading fails on the same files as changing does, so a damaged record is not shown as if
        // everything were off.
        EXPECT_FALSE(dm::read_continuity(file));
    }
}

// An audit entry another program added a member to still reads, and keeps
// the member when a change adds an entry after it.
TEST(ContinuityRecord, AnAuditEntryKeepsAnotherProgramsMember)
{
    vesk::testing::TempDir dir;
    const auto file = dir.path() / "settings.json";
    std::ofstream(file) << R"({"continuity": {"audit": [{"recorded_at_secs": 5, "capability": "media",
        "enabled": true, "zz_foreign": "keep-me"}]}})";
    // The callback makes both edits, the switch and its audit entry, with the time 9 passed in so
    // that the stored value can be checked.
    auto changed = dm::change_continuity(file, [](dm::ContinuityPrivacy& record) {
        record.set(dm::ContinuityCapability::Clipboard, true);
        dm::push_audit_entry(record.audit, dm::ContinuityCapability::Clipboard, true, 9);
    });
    ASSERT_TRUE(changed) << changed.error().text;
    ASSERT_EQ(changed->audit.size(), 2u);
    // The foreign member can be checked only in the file, so the stored text is parsed again.
    const auto audit = Json::parse(vesk::read_file(file).value())["continuity"]["audit"];
    ASSERT_EQ(audit.size(), 2u);
    EXPECT_EQ(audit[0]["zz_foreign"], "keep-me");
    EXPECT_EQ(audit[0]["recorded_at_secs"], 5);
    EXPECT_EQ(audit[1]["recorded_at_secs"], 9);
    // What another program added belongs to its own entry and must not be copied to the new one.
    EXPECT_FALSE(audit[1].contains("zz_foreign"));
}

TEST(ContinuityRecord, AuditKeepsTheNewest24)
{
    Json stored = Json::object();
    stored["audit"] = Json::array();
    // The entries carry the times 0 to 25, oldest first. Reading drops the two oldest to get down
    // to 24, which leaves time 2 at the front.
    for (int i = 0; i < 26; ++i)
        stored["audit"].push_back(Json{{"recorded_at_secs", static_cast<std::uint64_t>(i)}, {"capability", "clipboard"}, {"enabled", true}});
    auto record = dm::continuity_from_json(stored);
    ASSERT_TRUE(record);
    ASSERT_EQ(record->audit.size(), 24u);
    EXPECT_EQ(record->audit.front().recorded_at_secs, 2u);

    // Adding to a full list drops from the front and appends at the back: time 2 goes, 3 becomes
    // the oldest and 100 the newest.
    dm::push_audit_entry(record->audit, std::nullopt, false, 100);
    ASSERT_EQ(record->audit.size(), 24u);
    EXPECT_EQ(record->audit.front().recorded_at_secs, 3u);
    EXPECT_EQ(record->audit.back().recorded_at_secs, 100u);
}

TEST(RoamingLines, ResolvedAgainstManySources)
{
    using settings_store::roaming_provenance::Source;
    Source source{"Ada's Laptop", 12};
    EXPECT_EQ(dm::roaming_provenance_line(source, {}), "From Ada's Laptop \u00b7 revision 12");
    // Three differing sources are named and the rest only counted, so five give A, B, C and "2
    // more".
    std::vector<Source> differing = {{"A", 1}, {"B", 2}, {"C", 3}, {"D", 4}, {"E", 5}};
    EXPECT_EQ(dm::roaming_provenance_line(source, differing),
              "Resolved to Ada's Laptop \u00b7 revision 12; differs from A \u00b7 revision 1, B \u00b7 revision 2, "
              "C \u00b7 revision 3 and 2 more");
}

} // namespace
