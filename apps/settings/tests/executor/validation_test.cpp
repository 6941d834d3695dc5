// Device-local requests checked against the seed machine: accepted ones are
// handed to their pane with the pending key, refused ones leave every cell
// as it was.

#include <gtest/gtest.h>

#include <string>

#include "actions/operation_encoding.hpp"
#include "base/testing/scoped_env.hpp"
#include "base/testing/temp_dir.hpp"
#include "executor/validation.hpp"
#include "fixture.hpp"
#include "sim_backend/services.hpp"

namespace settings::executor {
namespace {

using testing::ExecutorFixture;
using testing::failure_text;
using testing::started;

// Sends a table of requests through the executor over the seed machine and compares what reaches
// the cells with what the row expects. An accepted request must leave a pending key and one
// command for its pane; a refused one must give its exact text and leave the cells empty. The
// refusal may come from the start or, when the device has to be read, from the worker through a
// poll, so the tests settle before looking. Further tests break one device service at a time with
// fail_call, and the last ones check the level range and the live sources without an executor.
struct Case {
    std::string_view action_id;
    // Owns its text, because some rows build their payload at run time and a view of such a
    // temporary would dangle.
    std::string payload;
    // Empty: accepted.
    std::string refusal;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of Case. It
// makes a failing row print its request.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.action_id << " " << c.payload;
}

// The three devices cover the states that matter: Connect needs a paired device that is not
// connected, Disconnect a connected one, Pair an unpaired one and Forget a paired one. They are
// defined above the table because its rows read them while it is being initialised.
const std::string headset = "/org/bluez/hci0/dev_38_18_4C_5E_21_A7";  // paired, connected
const std::string mouse = "/org/bluez/hci0/dev_E4_17_D8_90_3B_02";    // paired, not connected
const std::string speaker = "/org/bluez/hci0/dev_7C_04_D0_A1_55_C3";  // not paired

// Builds the request by joining text: bt("Pair", speaker) gives
// {"Pair":{"path":"/org/bluez/..."}}. Nothing is escaped, so a path must not hold quotes or
// backslashes.
std::string bt(std::string_view variant, const std::string& path)
{
    return "{\"" + std::string(variant) + "\":{\"path\":\"" + path + "\"}}";
}

// Neighbouring rows mostly differ in one detail, which shows where a rule turns. Profile "nope"
// with "2 hours" is refused for the timeout and with "1 hour" for the profile, so the label is
// checked first. A position label of 160 characters passes and one of 161 does not. Audio device
// 57 can be selected as input but not as output. Model identifiers may hold a slash, as in
// "meta-llama/Llama-3.1-8B", but not begin with one, begin with a hyphen or contain "..". Changing
// the seed machine can change which rows are accepted.
const Case cases[] = {
    // Updates
    {actions::update_operation_id, R"({"SetSchedule":{"schedule":"Daily"}})", ""},
    {actions::update_operation_id, R"({"SetSchedule":{"schedule":"Hourly"}})", "unsupported update schedule"},
    {actions::update_operation_id, R"("Check")", ""},
    // Power
    {actions::power_operation_id, R"({"SetChargeLimit":{"percent":80}})", ""},
    {actions::power_operation_id, R"({"SetChargeLimit":{"percent":85}})",
     "battery charge-cap control is unavailable on this device"},
    {actions::power_operation_id, R"({"SetProfile":{"profile":"Balanced"}})", ""},
    {actions::power_operation_id, R"({"SetProfile":{"profile":"Turbo"}})", "unsupported power profile"},
    {actions::power_operation_id, R"({"SetBlankTimeout":{"label":"45 minutes"}})", "unsupported screen blank timeout"},
    {actions::power_operation_id, R"({"SetLockTimeout":{"label":"1 minute"}})", ""},
    {actions::power_operation_id, R"({"SetLockTimeout":{"label":"45 minutes"}})", "unsupported automatic lock timeout"},
    {actions::power_operation_id, R"({"SetSuspendTimeout":{"profile":"nope","label":"2 hours"}})",
     "unsupported suspend timeout"},
    {actions::power_operation_id, R"({"SetSuspendTimeout":{"profile":"nope","label":"1 hour"}})",
     "unsupported power profile timeout"},
    {actions::power_operation_id, R"({"SetSuspendTimeout":{"profile":"saver","label":"45 minutes"}})", ""},
    {actions::power_operation_id, R"({"SetLidAction":{"action":"Hibernate"}})", "unsupported power action"},
    {actions::power_operation_id, R"({"SetCriticalAction":{"action":"Do nothing"}})", ""},
    // Network
    {actions::network_operation_id, R"({"SetWiredEnabled":{"enabled":false}})", ""},
    {actions::network_operation_id, R"({"SetWifiEnabled":{"enabled":false}})", ""},
    // Bluetooth
    {actions::bluetooth_operation_id, bt("Connect", mouse), ""},
    {actions::bluetooth_operation_id, bt("Connect", headset), "Bluetooth device state changed; refresh and try again"},
    {actions::bluetooth_operation_id, bt("Pair", speaker), ""},
    {actions::bluetooth_operation_id, bt("Pair", headset), "Bluetooth device state changed; refresh and try again"},
    {actions::bluetooth_operation_id, bt("Disconnect", headset), ""},
    {actions::bluetooth_operation_id, bt("Disconnect", mouse), "Bluetooth device state changed; refresh and try again"},
    {actions::bluetooth_operation_id, bt("Forget", speaker), "Bluetooth device state changed; refresh and try again"},
    {actions::bluetooth_operation_id, bt("Forget", "/org/bluez/hci0/dev_00_00_00_00_00_00"),
     "Bluetooth device is no longer available"},
    {actions::bluetooth_operation_id, R"("StartScan")", ""},
    // Printers
    {actions::printer_operation_id, R"({"SetDefault":{"name":"Home_Inkjet"}})", ""},
    {actions::printer_operation_id, R"({"Remove":{"name":"Basement"}})", "printer queue is no longer available"},
    {actions::printer_operation_id, R"({"SetEnabled":{"name":"Office_Laser","enabled":true}})",
     "printer queue state changed; refresh and try again"},
    {actions::printer_operation_id, R"({"SetEnabled":{"name":"Office_Laser","enabled":false}})", ""},
    {actions::printer_operation_id, R"({"CancelJob":{"id":"Office_Laser-112"}})", ""},
    {actions::printer_operation_id, R"({"RetryJob":{"id":"Office_Laser-999"}})", "print job is no longer available"},
    // Sound
    {actions::audio_operation_id, R"({"SetOutputVolume":{"value":1.0}})", ""},
    {actions::audio_operation_id, R"({"SetOutputVolume":{"value":-0.0}})", ""},
    {actions::audio_operation_id, R"({"SetOutputVolume":{"value":1.0000001}})", "output volume must be between 0 and 1"},
    {actions::audio_operation_id, R"({"SetInputVolume":{"value":-0.5}})", "input volume must be between 0 and 1"},
    {actions::audio_operation_id, R"({"SetBalance":{"value":2}})", "output balance must be between 0 and 1"},
    {actions::audio_operation_id, R"({"SetDeviceProfile":{"device_id":42,"profile_index":2}})", ""},
    {actions::audio_operation_id, R"({"SetDeviceProfile":{"device_id":42,"profile_index":3}})",
     "audio profile is no longer available"},
    {actions::audio_operation_id, R"({"SetDeviceProfile":{"device_id":99,"profile_index":0}})",
     "audio hardware is no longer available"},
    {actions::audio_operation_id, R"({"RouteStream":{"stream_id":90,"playback":true,"device_id":51}})", ""},
    {actions::audio_operation_id, R"({"RouteStream":{"stream_id":96,"playback":true,"device_id":null}})",
     "audio stream is no longer available"},
    {actions::audio_operation_id, R"({"RouteStream":{"stream_id":90,"playback":true,"device_id":57}})",
     "audio route is no longer available"},
    {actions::audio_operation_id, R"({"SetStreamVolume":{"stream_id":90,"value":2.0}})",
     "stream volume must be between 0 and 1"},
    {actions::audio_operation_id, R"({"SetStreamMuted":{"stream_id":999,"muted":true}})",
     "audio stream is no longer available"},
    {actions::audio_operation_id, R"({"SelectOutput":{"device_id":57}})", "audio output device is no longer available"},
    {actions::audio_operation_id, R"({"SelectInput":{"device_id":57}})", ""},
    {actions::audio_operation_id, R"({"RoutePlayback":{"stream_id":96,"device_id":48}})",
     "playback stream is no longer available"},
    {actions::audio_operation_id, R"({"RouteRecording":{"stream_id":96,"device_id":48}})",
     "audio input device is no longer available"},
    // Displays
    {actions::display_operation_id, R"({"SetBrightness":{"value":1.0000001}})", "display brightness must be between 0 and 1"},
    {actions::display_operation_id, R"({"SetNightLightTemperature":{"label":"Warm · 3700 K"}})", ""},
    {actions::display_operation_id, R"({"SetNightLightTemperature":{"label":"Warm - 3700 K"}})", "unsupported Night Light warmth"},
    {actions::display_operation_id, R"({"SetScale":{"label":"110%"}})", "unsupported display scale"},
    {actions::display_operation_id, R"({"SetPrimary":{"connector":"HDMI-A-9","primary":true}})",
     "display output is no longer available"},
    {actions::display_operation_id, R"({"SetOutputScale":{"connector":"eDP-1","label":"300%"}})", "unsupported output scale"},
    {actions::display_operation_id, R"({"SetPosition":{"connector":"eDP-1","label":")" + std::string(160, 'x') + "\"}}",
     ""},
    {actions::display_operation_id, R"({"SetPosition":{"connector":"eDP-1","label":")" + std::string(161, 'x') + "\"}}",
     "display position label is too long"},
    {actions::display_operation_id, R"({"SetMirror":{"connector":"eDP-1","label":")" + std::string(161, 'x') + "\"}}",
     "display mirror label is too long"},
    {actions::display_operation_id,
     R"({"SetMode":{"connector":"eDP-1","mode":{"width":1920,"height":1200,"refresh_mhz":60000}}})", ""},
    {actions::display_operation_id,
     R"({"SetMode":{"connector":"eDP-1","mode":{"width":1024,"height":768,"refresh_mhz":60000}}})",
     "display mode is no longer supported by that output"},
    {actions::display_operation_id, R"({"SetModeLabel":{"connector":"eDP-1","label":"800 x 600"}})",
     "display mode is no longer supported by that output"},
    {actions::display_operation_id, R"({"SetTransformLabel":{"connector":"eDP-1","label":"Sideways"}})",
     "unsupported display orientation"},
    {actions::display_operation_id, R"({"SetColorProfileLabel":{"connector":"eDP-1","label":"System default"}})", ""},
    {actions::display_operation_id, R"({"SetColorProfileLabel":{"connector":"eDP-1","label":"Standard RGB · srgb"}})", ""},
    {actions::display_operation_id, R"({"SetColorProfileLabel":{"connector":"eDP-1","label":"Standard RGB"}})",
     "colour profile is no longer available for that output"},
    {actions::display_operation_id, R"({"SetColorProfile":{"connector":"eDP-1","profile":"adobe"}})",
     "colour profile is no longer available for that output"},
    {actions::display_operation_id, R"({"SetColorProfile":{"connector":"eDP-1","profile":"srgb"}})", ""},
    // Listed but without a name: not offered, so not chosen either.
    {actions::display_operation_id, R"({"SetColorProfile":{"connector":"eDP-1","profile":"raw"}})",
     "colour profile is no longer available for that output"},
    {actions::display_operation_id, R"({"SetHdr":{"connector":"eDP-1","enabled":true}})", "HDR is not available for that output"},
    {actions::display_operation_id, R"({"SetVrr":{"connector":"eDP-1","enabled":true}})", ""},
    {actions::display_operation_id, R"("Apply")", ""},
    // Users
    {actions::user_operation_id, R"({"SetAdmin":{"username":"sam","admin":true}})", ""},
    {actions::user_operation_id, R"({"SetAutologin":{"username":"mallory","enabled":true}})",
     "user account is no longer available"},
    {actions::user_operation_id, R"({"Remove":{"username":"root","remove_files":true}})", "user account is no longer available"},
    {actions::user_operation_id, R"({"Remove":{"username":"ada","remove_files":false}})", "the signed-in user cannot be removed"},
    {actions::user_operation_id, R"({"Remove":{"username":"sam","remove_files":false}})", ""},
    {actions::user_operation_id, R"({"Remove":{"username":"../sam","remove_files":true}})", "that is not a valid user name"},
    {actions::user_operation_id, R"({"SetAdmin":{"username":"-sam","admin":true}})", "that is not a valid user name"},
    // Agent models
    {actions::agent_model_operation_id, R"({"Install":{"id":"llama-3.1-8b","revision":"main"}})", ""},
    {actions::agent_model_operation_id, R"({"Start":{"id":"-rf"}})", "agent model identifier is not valid"},
    {actions::agent_model_operation_id, R"({"Stop":{"id":"a b"}})", "agent model identifier is not valid"},
    {actions::agent_model_operation_id, R"({"Start":{"id":"meta-llama/Llama-3.1-8B"}})", ""},
    {actions::agent_model_operation_id, R"({"Remove":{"id":"models/../../home"}})", "agent model identifier is not valid"},
    {actions::agent_model_operation_id, R"({"Remove":{"id":"/etc"}})", "agent model identifier is not valid"},
    {actions::agent_model_operation_id, R"({"Retry":{"id":"llama","revision":"--force"}})", "agent model revision is not valid"},
    // Storage and the device mesh have nothing to check
    {actions::storage_operation_id, R"("CleanupCaches")", ""},
    {actions::device_mesh_operation_id, R"({"SetRole":{"role":"server"}})", ""},
};

// Each row gets a fixture of its own, with a new machine, executor and cells, so a row that leaves
// its operation pending does not block the next.
class Validation : public ExecutorFixture, public ::testing::WithParamInterface<Case> {};

TEST_P(Validation, AcceptsOrRefusesWithItsText)
{
    const Case& c = GetParam();
    // Uses the default kind 1, the one for device-local effect operations.
    auto outcome = start(c.action_id, c.payload);
    if (c.refusal.empty()) {
        // Being started is not yet acceptance: a check on the worker may still refuse, which is
        // why the cells are compared after settling.
        ASSERT_TRUE(started(outcome)) << failure_text(outcome);
        // A check that reads the device answers from the worker.
        settle();
        auto key = actions::device_local_operation_key(c.action_id, c.payload);
        // Stops here if the request has no key, since the comparisons below dereference it.
        ASSERT_TRUE(key);
        EXPECT_EQ(cells.status.get(), OperationStatus::pending(*key));
        EXPECT_EQ(executor->pending_operation_key(), *key);
        // No pane answers in this test, so an accepted operation has to be still running at the
        // end.
        EXPECT_TRUE(executor->operation_running());
        // Mesh commands travel in a cell of their own. Exactly one of the two command cells may be
        // filled: the mesh cell for a mesh request, the device-local cell for the others.
        const bool mesh = c.action_id == actions::device_mesh_operation_id;
        EXPECT_EQ(cells.device_mesh_command.get().has_value(), mesh);
        EXPECT_EQ(cells.device_local_command.get().tag() != DeviceLocalCommand::Tag::None, !mesh);
    } else {
        // refusal_of takes the text from the start or, failing that, settles and polls. A request
        // accepted by mistake comes back as "<not a failure>", which matches no row.
        EXPECT_EQ(refusal_of(outcome), c.refusal);
        EXPECT_EQ(cells.status.get(), OperationStatus::idle());
        EXPECT_EQ(cells.device_local_command.get(), DeviceLocalCommand::none());
        EXPECT_FALSE(cells.device_mesh_command.get().has_value());
        // A refusal that came through the worker had taken the slot for a while; the poll inside
        // refusal_of must have given it back.
        EXPECT_FALSE(executor->operation_running());
        EXPECT_FALSE(executor->pending_operation_key());
        // The owning section is shown even for a refused request.
        EXPECT_TRUE(host.last_selected().has_value());
    }
}

// A new row needs nothing but an entry in the table. The names carry the row's position, so
// inserting a row in the middle renames those after it.
INSTANTIATE_TEST_SUITE_P(EveryArea, Validation, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // "settings.power-operation" -> "power"
                             std::string_view area = info.param.action_id;
                             // The dot in "settings.power-operation" is at position 8, so nine
                             // characters go and "power-operation" is left. Without a dot, find
                             // gives npos, adding one makes 0 and nothing is removed.
                             area.remove_prefix(area.find('.') + 1);
                             // Searches from the end and cuts at position 5, leaving "power". An
                             // area without the suffix is kept whole, because substr takes npos as
                             // the rest of the text.
                             area = area.substr(0, area.rfind("-operation"));
                             // The charge limit of 80 is row 3 and becomes
                             // "3_power_SetChargeLimit". The number is needed because several rows
                             // share an area and a variant, and gtest wants unique names.
                             return testing::case_name(info.index, info.param.payload, area);
                         });

// The table above checks just that some command is there; this looks inside one, at its pane and
// at the name it carries.
TEST_F(ExecutorFixture, CommandCarriesTheDecodedOperationForItsPane)
{
    ASSERT_TRUE(started(start(actions::printer_operation_id, R"({"SetDefault":{"name":"Home_Inkjet"}})")));
    settle();
    auto command = cells.device_local_command.get();
    EXPECT_EQ(command.tag(), DeviceLocalCommand::Tag::Printers);
    // get_if gives null when the command holds another operation, so this has to be fatal before
    // the pointer is dereferenced below.
    ASSERT_NE(command.get_if<actions::PrinterOperation>(), nullptr);
    EXPECT_EQ(*command.get_if<actions::PrinterOperation>(),
              actions::PrinterOperation(actions::PrinterOperation::SetDefault{"Home_Inkjet"}));
    EXPECT_EQ(host.last_selected(), settings::sections::printers);
}

TEST_F(ExecutorFixture, WiredRequestsNeedAWiredDevice)
{
    // The service's own error is expected word for word as the refusal, without a text of the
    // executor's in front of it.
    machine->fail_call("network.get_wired", "network service is not running");
    EXPECT_EQ(refusal_of(start(actions::network_operation_id, R"({"SetWiredEnabled":{"enabled":true}})")),
              "network service is not running");
    // The section is selected although the check failed, so the user is taken to the place the
    // error is about.
    EXPECT_EQ(host.last_selected(), settings::sections::network);
    EXPECT_EQ(cells.status.get(), OperationStatus::idle());
}

// A Users check reads who exists from the account files. Only a change of
// automatic login asks the accounts service, and only for its own account:
// a service that cannot answer refuses that change with its reason and
// holds up no other.
TEST_F(ExecutorFixture, OnlyAChangeOfAutomaticLoginAsksTheAccountsService)
{
    const std::string stuck = "The accounts service did not answer in time";
    // The last argument allows for a single failure. It works as a marker: whoever asks first uses
    // it up, so finding it unused at the end shows that the check did not ask.
    machine->fail_call("users.automatic_login", stuck, 1);
    ASSERT_TRUE(started(start(actions::user_operation_id, R"({"SetAdmin":{"username":"sam","admin":true}})")));
    // The worker has to be finished before the marker is looked at, or a question still on its way
    // would be missed.
    settle();
    EXPECT_TRUE(executor->operation_running());
    // The one failure the service was given is still there: nobody asked.
    EXPECT_EQ(services->users->automatic_login("sam").error().text, stuck);
}

TEST_F(ExecutorFixture, AChangeOfAutomaticLoginIsRefusedWhenTheServiceCannotSay)
{
    const std::string stuck = "The accounts service did not answer in time";
    // This time the check itself is meant to use up the single failure. Had it not asked, the
    // direct question at the end would be the one to fail.
    machine->fail_call("users.automatic_login", stuck, 1);
    EXPECT_EQ(refusal_of(start(actions::user_operation_id, R"({"SetAutologin":{"username":"sam","enabled":true}})")),
              stuck);
    // A refusal found on the worker must not have handed the pane a command beforehand.
    EXPECT_EQ(cells.device_local_command.get(), DeviceLocalCommand::none());
    // Asked once, for that account.
    EXPECT_TRUE(services->users->automatic_login("sam"));
}

TEST_F(ExecutorFixture, DisplayRequestsWithoutASnapshotAreRefused)
{
    // The fixture's snapshot source reads this member each time it is called, so clearing it works
    // on the executor that already exists.
    displays.reset();
    // The same request is accepted in the table, so the missing snapshot is the sole reason for
    // the refusal. The poll inside refusal_of also frees the slot for the next start.
    EXPECT_EQ(refusal_of(start(actions::display_operation_id, R"({"SetVrr":{"connector":"eDP-1","enabled":true}})")),
              "live display capabilities are unavailable");
    // Requests that need no output still pass.
    EXPECT_TRUE(started(start(actions::display_operation_id, R"({"SetScale":{"label":"125%"}})")));
}

// Both ends belong to the range, and negative zero passes because it compares equal to zero. The
// table sends some of the same values through the whole executor.
TEST(ValidationLevels, EdgesOfTheUnitInterval)
{
    EXPECT_TRUE(is_level(0.0));
    EXPECT_TRUE(is_level(-0.0));
    EXPECT_TRUE(is_level(1.0));
    EXPECT_FALSE(is_level(1.0000001));
    // A negative number far too small to matter to a volume is still refused: there is no
    // tolerance and no rounding towards zero.
    EXPECT_FALSE(is_level(-1e-300));
    // Comparisons with NaN are false, so a check that merely refuses values below 0 or above 1
    // would let it through. The test has to be that the value lies inside the range.
    EXPECT_FALSE(is_level(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(is_level(std::numeric_limits<double>::infinity()));
}

} // namespace
} // namespace settings::executor

namespace settings::executor {
namespace {

// Reads the live state without the fixture or an executor, first over the machine's services and
// then over none, to fix what a missing service looks like to the checks.
TEST(LiveSources, OverTheMachineReadUsersAndTheAudioGraph)
{
    auto machine = sim::testing::machine_from(sim::Machine::seed_text());
    auto services = std::make_shared<const os_actions::Services>(sim_backend::services_over(machine));
    vesk::testing::TempDir root;
    // The account files must exist before the users are read, and the variable set next has to
    // point at the folder they were written to.
    ASSERT_TRUE(machine->publish_system_root(root.path()));
    vesk::testing::ScopedEnv system_root{"VESK_SYSTEM_ROOT", root.path().string()};
    // The session user is taken from the environment and not from the machine. Both variables stay
    // set until the test ends.
    vesk::testing::ScopedEnv user{"USER", "ada"};
    // Here live_sources_of puts the sources together from the services alone, where the fixture
    // fills each source by hand.
    ServicesLiveState live(live_sources_of(services));
    auto users = live.local_users();
    ASSERT_TRUE(users);
    EXPECT_EQ(users->session_user, "ada");
    // Looks for one known account and leaves the rest of the seed's list open, so adding users
    // there does not break this.
    EXPECT_TRUE(std::any_of(users->users.begin(), users->users.end(), [](const auto& u) { return u.name == "sam"; }));
    ASSERT_TRUE(live.audio_graph());
    EXPECT_FALSE(live.audio_graph()->sinks.empty());

    // Null services are a permitted input. The system root is still set and readable here, so the
    // missing user list below comes from the absent services and not from absent files.
    ServicesLiveState without_services(live_sources_of(nullptr));
    auto none = without_services.local_users();
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().text, "the list of users cannot be read");
    // The two sources differ without services: the list of users is an error, while the audio
    // graph is read successfully and is empty. A caller therefore sees no sinks and not a failed
    // read.
    ASSERT_TRUE(without_services.audio_graph());
    EXPECT_TRUE(without_services.audio_graph()->sinks.empty());
}

} // namespace
} // namespace settings::executor
