// Whether a change of the machine's own state changes anything is decided by
// the job that makes it, on the state it reads from the machine then, never
// on the copy a page read: through the action host, with the page open or
// not, after another program changed the state on the simulated machine
// (through its state file, under its lock, as a second process does), a
// request for what the page read and one for what is in force are each
// answered by the machine's state, and the machine holds what the answer
// says.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "actions/operation_encoding.hpp"
#include "areas/users/local_users.hpp"
#include "executor/immediate.hpp"
#include "os_actions/audio.hpp"
#include "os_actions/battery.hpp"
#include "os_actions/bluez.hpp"
#include "os_actions/dispatcher.hpp"
#include "os_actions/display.hpp"
#include "os_actions/network.hpp"
#include "os_actions/power.hpp"
#include "os_actions/services.hpp"
#include "os_actions/time.hpp"
#include "os_actions/users.hpp"
#include "panes/updates/update_backend.hpp"
#include "prefs/prefs.hpp"
#include "media/audio.hpp"
#include "media/services.hpp"
#include "sim/machine.hpp"
#include "sim_backend/services.hpp"
#include "test_support.hpp"
#include "vesk_actions/args.hpp"

namespace settings {
namespace {

using os_actions::power::PowerProfile;

// One state of the machine a page shows and changes: how to read it, how
// another program sets it, how a request asks for a value, and what a change
// and a request for the value in force say. Values are kept as numbers
// (a level, a profile, a percentage, 0 or 1).
struct DeviceState {
    std::string_view name;
    std::string_view slug;
    std::string_view action_id;
    std::function<double(os_actions::Services&)> read;
    std::function<void(os_actions::Services&, double)> set;
    // Another value than the one given, for the other program to set.
    std::function<double(os_actions::Services&, double)> other_than;
    std::function<std::string(double)> asking;
    std::function<std::string(double)> made;
    std::function<std::string(double)> already;
};

std::string level_percent(double fraction) { return std::to_string(std::lround(fraction * 100.0)); }

// The default output or input of the audio graph, by number.
double default_device(os_actions::Services& s, bool output)
{
    const auto graph = s.media->enumerator->read().value();
    const auto* node = output ? graph.default_sink() : graph.default_source();
    return node != nullptr ? static_cast<double>(node->id) : -1.0;
}

void set_default_device(os_actions::Services& s, bool output, double id)
{
    auto& graph = *s.media->graph_control;
    const auto number = static_cast<std::uint32_t>(id);
    ASSERT_TRUE(output ? graph.set_default_sink(number) : graph.set_default_source(number));
}

double other_device(os_actions::Services& s, bool output, double id)
{
    const auto graph = s.media->enumerator->read().value();
    for (const auto& node : output ? graph.sinks : graph.sources)
        if (static_cast<double>(node.id) != id)
            return static_cast<double>(node.id);
    return id;
}

// The device's name as the page says it; the seed's names are all apart.
std::string device_named(os_actions::Services& s, bool output, double id)
{
    const auto graph = s.media->enumerator->read().value();
    const auto number = static_cast<std::uint32_t>(id);
    const auto* node = output ? graph.sink_by_id(number) : graph.source_by_id(number);
    return node != nullptr ? node->name : "?";
}

// The default input's level, as its number reads it.
double input_level(os_actions::Services& s)
{
    const auto source = static_cast<std::uint32_t>(default_device(s, false));
    return static_cast<double>(s.audio->get_volume_state_of(source).value().volume);
}

// A stream and a card of the seed, as another program reads and changes
// them through the audio graph: the music stream (playing on the headphones)
// and the built-in card (on its duplex profile).
constexpr std::uint32_t music_stream = 93;
constexpr std::uint32_t built_in_card = 42;
constexpr std::array<std::string_view, 3> built_in_profiles{"Off", "Analog Stereo Duplex", "Analog Stereo Output"};

media::audio::AudioStream stream_of(os_actions::Services& s, std::uint32_t id)
{
    const auto graph = s.media->enumerator->read().value();
    for (const auto& stream : graph.playback_streams)
        if (stream.id == id)
            return stream;
    ADD_FAILURE() << "no stream " << id;
    return {};
}

double active_profile(os_actions::Services& s, std::uint32_t card_id)
{
    const auto graph = s.media->enumerator->read().value();
    for (const auto& card : graph.devices)
        if (card.id == card_id && card.active_profile)
            return static_cast<double>(*card.active_profile);
    return -1.0;
}

void route_to(os_actions::Services& s, std::uint32_t stream, double device)
{
    const auto graph = s.media->enumerator->read().value();
    const auto* node = graph.sink_by_id(static_cast<std::uint32_t>(device));
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(s.media->graph_control->route_stream(stream, node->route_target));
}

std::string profile_named(double value)
{
    return std::string(os_actions::power::label(static_cast<PowerProfile>(static_cast<int>(value))));
}

const DeviceState device_states[] = {
    {"brightness", "displays", actions::display_operation_id,
     [](os_actions::Services& s) { return static_cast<double>(s.display->get_brightness().value()); },
     [](os_actions::Services& s, double v) { ASSERT_TRUE(s.display->set_brightness(static_cast<float>(v * 100.0))); },
     [](os_actions::Services&, double v) { return v > 0.5 ? 0.3 : 0.8; },
     [](double v) { return R"({"SetBrightness":{"value":)" + std::to_string(v) + "}}"; },
     [](double v) { return "Brightness set to " + level_percent(v) + "%."; },
     [](double v) { return "Brightness is already " + level_percent(v) + "%."; }},
    {"power profile", "power", actions::power_operation_id,
     [](os_actions::Services& s) { return static_cast<double>(static_cast<int>(s.power->get_power_profile().value())); },
     [](os_actions::Services& s, double v) {
         ASSERT_TRUE(s.dispatcher->set_power_profile(static_cast<PowerProfile>(static_cast<int>(v))));
     },
     [](os_actions::Services& s, double v) {
         const auto profiles = s.power->available_power_profiles().value();
         for (auto profile : profiles)
             if (static_cast<int>(profile) != static_cast<int>(v))
                 return static_cast<double>(static_cast<int>(profile));
         return v;
     },
     [](double v) { return R"({"SetProfile":{"profile":")" + profile_named(v) + R"("}})"; },
     [](double v) { return profile_named(v) + " is now active."; },
     [](double v) { return profile_named(v) + " is already active."; }},
    {"charge cap", "power", actions::power_operation_id,
     [](os_actions::Services& s) { return static_cast<double>(s.battery->charge_capability().value()->current); },
     [](os_actions::Services& s, double v) {
         ASSERT_TRUE(s.battery->set_charge_limit_checked(static_cast<std::uint32_t>(v)));
     },
     [](os_actions::Services& s, double v) {
         const auto capability = s.battery->charge_capability().value().value();
         for (auto supported : capability.supported)
             if (supported != static_cast<std::uint32_t>(v))
                 return static_cast<double>(supported);
         return v;
     },
     [](double v) { return R"({"SetChargeLimit":{"percent":)" + std::to_string(std::lround(v)) + "}}"; },
     [](double v) { return "hardware confirmed a " + std::to_string(std::lround(v)) + "% charge cap"; },
     [](double v) { return "The charge cap is already " + std::to_string(std::lround(v)) + "%."; }},
    {"output volume", "sound", actions::audio_operation_id,
     [](os_actions::Services& s) { return static_cast<double>(s.audio->get_volume_state().value().volume); },
     [](os_actions::Services& s, double v) { ASSERT_TRUE(s.audio->set_volume(static_cast<float>(v * 100.0))); },
     [](os_actions::Services&, double v) { return v > 0.5 ? 0.35 : 0.75; },
     [](double v) { return R"({"SetOutputVolume":{"value":)" + std::to_string(v) + "}}"; },
     [](double v) { return "Output volume set to " + level_percent(v) + "%."; },
     [](double v) { return "Output volume is already " + level_percent(v) + "%."; }},
    {"output mute", "sound", actions::audio_operation_id,
     [](os_actions::Services& s) { return s.audio->get_volume_state().value().muted ? 1.0 : 0.0; },
     [](os_actions::Services& s, double v) { ASSERT_TRUE(s.audio->set_mute(v > 0.5)); },
     [](os_actions::Services&, double v) { return v > 0.5 ? 0.0 : 1.0; },
     [](double v) { return std::string(R"({"SetOutputMuted":{"muted":)") + (v > 0.5 ? "true" : "false") + "}}"; },
     [](double v) { return std::string(v > 0.5 ? "Output muted." : "Output unmuted."); },
     [](double v) { return std::string(v > 0.5 ? "Output is already muted." : "Output is already unmuted."); }},
    {"input level", "sound", actions::audio_operation_id, input_level,
     [](os_actions::Services& s, double v) {
         const auto source = static_cast<std::uint32_t>(default_device(s, false));
         ASSERT_TRUE(s.audio->set_volume_of(source, static_cast<float>(v * 100.0)));
     },
     [](os_actions::Services&, double v) { return v > 0.5 ? 0.35 : 0.9; },
     [](double v) { return R"({"SetInputVolume":{"value":)" + std::to_string(v) + "}}"; },
     [](double v) { return "Input level set to " + level_percent(v) + "%."; },
     [](double v) { return "Input level is already " + level_percent(v) + "%."; }},
    {"stream volume", "sound", actions::audio_operation_id,
     [](os_actions::Services& s) { return static_cast<double>(stream_of(s, music_stream).volume.value_or(-1.0f)); },
     [](os_actions::Services& s, double v) {
         ASSERT_TRUE(s.media->graph_control->set_node_volume(music_stream, static_cast<float>(v)));
     },
     [](os_actions::Services&, double v) { return v > 0.5 ? 0.3 : 0.8; },
     [](double v) {
         return R"({"SetStreamVolume":{"stream_id":)" + std::to_string(music_stream) + R"(,"value":)" +
                std::to_string(v) + "}}";
     },
     [](double) { return std::string("Audio stream volume changed."); },
     [](double v) { return "Audio stream volume is already " + level_percent(v) + "%."; }},
    {"stream mute", "sound", actions::audio_operation_id,
     [](os_actions::Services& s) { return stream_of(s, music_stream).muted ? 1.0 : 0.0; },
     [](os_actions::Services& s, double v) { ASSERT_TRUE(s.media->graph_control->set_node_mute(music_stream, v > 0.5)); },
     [](os_actions::Services&, double v) { return v > 0.5 ? 0.0 : 1.0; },
     [](double v) {
         return R"({"SetStreamMuted":{"stream_id":)" + std::to_string(music_stream) + R"(,"muted":)" +
                (v > 0.5 ? "true" : "false") + "}}";
     },
     [](double) { return std::string("Audio stream mute changed."); },
     [](double v) { return std::string(v > 0.5 ? "Audio stream is already muted." : "Audio stream is already unmuted."); }},
    // The stream's route by the number of the output it plays on.
    {"stream route", "sound", actions::audio_operation_id,
     [](os_actions::Services& s) { return static_cast<double>(stream_of(s, music_stream).target.value_or(0)); },
     [](os_actions::Services& s, double v) { route_to(s, music_stream, v); },
     [](os_actions::Services& s, double v) { return other_device(s, true, v); },
     [](double v) {
         return R"({"RouteStream":{"stream_id":)" + std::to_string(music_stream) + R"(,"playback":true,"device_id":)" +
                std::to_string(std::lround(v)) + "}}";
     },
     [](double) { return std::string("Audio stream route changed."); },
     [](double v) { return std::string("The stream already uses ") + (std::lround(v) == 48 ? "Speakers." : "Headphones."); }},
    {"card profile", "sound", actions::audio_operation_id,
     [](os_actions::Services& s) { return active_profile(s, built_in_card); },
     [](os_actions::Services& s, double v) {
         ASSERT_TRUE(s.media->graph_control->set_device_profile(built_in_card, static_cast<std::uint32_t>(v)));
     },
     [](os_actions::Services&, double v) { return v > 1.5 ? 1.0 : 2.0; },
     [](double v) {
         return R"({"SetDeviceProfile":{"device_id":)" + std::to_string(built_in_card) + R"(,"profile_index":)" +
                std::to_string(std::lround(v)) + "}}";
     },
     [](double) { return std::string("Audio device profile changed."); },
     [](double v) {
         return "Built-in Audio already uses the " + std::string(built_in_profiles[static_cast<std::size_t>(v)]) +
                " profile.";
     }},
    {"Bluetooth power", "bluetooth", actions::bluetooth_operation_id,
     [](os_actions::Services& s) { return s.bluez->is_powered().value() ? 1.0 : 0.0; },
     [](os_actions::Services& s, double v) { ASSERT_TRUE(s.bluez->set_powered(v > 0.5)); },
     [](os_actions::Services&, double v) { return v > 0.5 ? 0.0 : 1.0; },
     [](double v) { return std::string(R"({"SetPowered":{"enabled":)") + (v > 0.5 ? "true" : "false") + "}}"; },
     [](double v) { return std::string(v > 0.5 ? "Bluetooth enabled." : "Bluetooth disabled."); },
     [](double v) { return std::string(v > 0.5 ? "Bluetooth is already on." : "Bluetooth is already off."); }},
    {"Wi-Fi", "network", actions::network_operation_id,
     [](os_actions::Services& s) { return s.network->get_wifi().value() ? 1.0 : 0.0; },
     [](os_actions::Services& s, double v) { ASSERT_TRUE(s.dispatcher->set_wifi(v > 0.5)); },
     [](os_actions::Services&, double v) { return v > 0.5 ? 0.0 : 1.0; },
     [](double v) { return std::string(R"({"SetWifiEnabled":{"enabled":)") + (v > 0.5 ? "true" : "false") + "}}"; },
     [](double v) { return std::string(v > 0.5 ? "Wi-Fi enabled." : "Wi-Fi disabled."); },
     [](double v) { return std::string(v > 0.5 ? "Wi-Fi is already on." : "Wi-Fi is already off."); }},
    // Last: airplane mode turns the radios above off with it.
    {"airplane mode", "network", actions::network_operation_id,
     [](os_actions::Services& s) { return s.network->get_radio_state().value().airplane_mode ? 1.0 : 0.0; },
     [](os_actions::Services& s, double v) { ASSERT_TRUE(s.dispatcher->set_airplane_mode(v > 0.5)); },
     [](os_actions::Services&, double v) { return v > 0.5 ? 0.0 : 1.0; },
     [](double v) { return std::string(R"({"SetAirplaneMode":{"enabled":)") + (v > 0.5 ? "true" : "false") + "}}"; },
     [](double v) { return std::string(v > 0.5 ? "Airplane mode enabled." : "Airplane mode disabled."); },
     [](double v) { return std::string(v > 0.5 ? "Airplane mode is already on." : "Airplane mode is already off."); }},
};

std::string on_off(double v) { return v > 0.5 ? "on" : "off"; }
std::string json_bool(double v) { return v > 0.5 ? "true" : "false"; }

// settings.json as another program changes it: under its lock, only the
// member named.
std::filesystem::path settings_file() { return *prefs::settings_path(); }
template <typename Section, typename Member, typename Value>
void store(Member Section::*member, Value value)
{
    ASSERT_TRUE(prefs::write_members(settings_file(), prefs::MemberChanges<Section>{}.set(member, std::move(value))));
}

// Two zones the simulated machine accepts, by number.
constexpr std::array<std::string_view, 2> zones{"Europe/London", "Europe/Berlin"};
// Two keyboard sources, both active on the device, by number.
constexpr std::array<std::string_view, 2> sources{"us", "de"};
std::string source_label(double v)
{
    for (const auto& layout : executor::installed_keyboard_layouts())
        if (layout.id == sources[static_cast<std::size_t>(v)])
            return layout.label;
    ADD_FAILURE() << "no installed layout " << sources[static_cast<std::size_t>(v)];
    return {};
}

// Whether the account files say sam is an administrator, as the Users
// page reads them.
bool sam_is_administrator()
{
    auto users = areas::users::read_local_users(areas::users::LocalUserSources::from_environment(nullptr));
    EXPECT_TRUE(users.has_value());
    for (const auto& user : users ? users->users : std::vector<areas::users::LocalUser>{})
        if (user.username == "sam")
            return user.administrator;
    ADD_FAILURE() << "no sam";
    return false;
}

// The states that Time & Date, Mouse & Keyboard and Users change: the
// machine's own (automatic time, the zone, an account's role and automatic
// login) and those kept in settings.json.
const DeviceState system_states[] = {
    {"automatic time", "time_date", actions::time_date_operation_id,
     [](os_actions::Services& s) { return s.time->get_ntp().value() ? 1.0 : 0.0; },
     [](os_actions::Services& s, double v) { ASSERT_TRUE(s.time->set_ntp(v > 0.5)); },
     [](os_actions::Services&, double v) { return 1.0 - v; },
     [](double v) { return R"({"SetAutomaticTime":{"enabled":)" + json_bool(v) + "}}"; },
     [](double) { return std::string("Automatic time updated."); },
     [](double v) { return "Automatic time is already " + on_off(v) + "."; }},
    {"time zone", "time_date", actions::time_date_operation_id,
     [](os_actions::Services& s) {
         return s.time->get_time_sync_status().zone == std::string(zones[1]) ? 1.0 : 0.0;
     },
     [](os_actions::Services& s, double v) {
         ASSERT_TRUE(s.time->set_timezone(std::string(zones[static_cast<std::size_t>(v)])));
     },
     [](os_actions::Services&, double v) { return 1.0 - v; },
     [](double v) {
         return R"({"SetTimezone":{"timezone":")" + std::string(zones[static_cast<std::size_t>(v)]) + R"("}})";
     },
     [](double) { return std::string("Time zone updated."); },
     [](double v) { return "The time zone is already " + std::string(zones[static_cast<std::size_t>(v)]) + "."; }},
    {"hour cycle", "time_date", actions::time_date_operation_id,
     [](os_actions::Services&) {
         return prefs::load_locale_at(settings_file()).time_format == prefs::HourCycle::H24 ? 1.0 : 0.0;
     },
     [](os_actions::Services&, double v) {
         store(&prefs::Locale::time_format, v > 0.5 ? prefs::HourCycle::H24 : prefs::HourCycle::H12);
     },
     [](os_actions::Services&, double v) { return 1.0 - v; },
     [](double v) { return R"({"SetHourCycle":{"h24":)" + json_bool(v) + "}}"; },
     [](double) { return std::string("Clock format updated."); },
     [](double v) { return std::string("The clock is already ") + (v > 0.5 ? "24-hour." : "12-hour."); }},
    {"tap to click", "mouse_keyboard", actions::input_operation_id,
     [](os_actions::Services&) { return prefs::load_at(settings_file()).input.tap_to_click ? 1.0 : 0.0; },
     [](os_actions::Services&, double v) { store(&prefs::InputPrefs::tap_to_click, v > 0.5); },
     [](os_actions::Services&, double v) { return 1.0 - v; },
     [](double v) { return R"({"SetTapToClick":{"enabled":)" + json_bool(v) + "}}"; },
     [](double) { return std::string("Tap to click updated."); },
     [](double v) { return "Tap to click is already " + on_off(v) + "."; }},
    {"disable while typing", "mouse_keyboard", actions::input_operation_id,
     [](os_actions::Services&) { return prefs::load_at(settings_file()).input.disable_while_typing ? 1.0 : 0.0; },
     [](os_actions::Services&, double v) { store(&prefs::InputPrefs::disable_while_typing, v > 0.5); },
     [](os_actions::Services&, double v) { return 1.0 - v; },
     [](double v) { return R"({"SetDisableWhileTyping":{"enabled":)" + json_bool(v) + "}}"; },
     [](double) { return std::string("Disable while typing updated."); },
     [](double v) { return "Disable while typing is already " + on_off(v) + "."; }},
    {"active input source", "mouse_keyboard", actions::input_operation_id,
     [](os_actions::Services&) {
         return prefs::load_at(settings_file()).input.keyboard_layout == sources[1] ? 1.0 : 0.0;
     },
     [](os_actions::Services&, double v) {
         store(&prefs::InputPrefs::keyboard_layout, std::string(sources[static_cast<std::size_t>(v)]));
     },
     [](os_actions::Services&, double v) { return 1.0 - v; },
     [](double v) { return R"({"SetActiveSource":{"label":")" + source_label(v) + R"("}})"; },
     [](double) { return std::string("Active keyboard source updated."); },
     [](double v) { return source_label(v) + " is already the active input source."; }},
    {"account role", "users", actions::user_operation_id,
     [](os_actions::Services&) { return sam_is_administrator() ? 1.0 : 0.0; },
     [](os_actions::Services& s, double v) { ASSERT_TRUE(s.users->set_role("sam", v > 0.5)); },
     [](os_actions::Services&, double v) { return 1.0 - v; },
     [](double v) { return R"({"SetAdmin":{"username":"sam","admin":)" + json_bool(v) + "}}"; },
     [](double v) {
         return std::string("User account updated. sam is now ") + (v > 0.5 ? "an administrator." : "a standard user.");
     },
     [](double v) {
         return std::string("Nothing changed: sam is already ") + (v > 0.5 ? "an administrator." : "a standard user.");
     }},
    {"automatic login", "users", actions::user_operation_id,
     [](os_actions::Services& s) { return s.users->automatic_login("sam").value() ? 1.0 : 0.0; },
     [](os_actions::Services& s, double v) { ASSERT_TRUE(s.users->set_automatic_login("sam", v > 0.5)); },
     [](os_actions::Services&, double v) { return 1.0 - v; },
     [](double v) { return R"({"SetAutologin":{"username":"sam","enabled":)" + json_bool(v) + "}}"; },
     [](double v) { return "User account updated. Automatic login is now " + on_off(v) + " for sam."; },
     [](double v) { return "Nothing changed: automatic login is already " + on_off(v) + " for sam."; }},
};

// The update machinery as another program drives it: "systemctl" (the
// machine's stand-in) for the timer and the policy unit, the policy file of
// the simulated system root for the policy in force.
panes::updates::SystemUpdateBackend update_machinery()
{
    return panes::updates::SystemUpdateBackend(nullptr, vesk::SystemPaths::from_environment());
}

double schedule_index(std::string_view label)
{
    const auto& labels = panes::updates::schedule_labels;
    return static_cast<double>(std::ranges::find(labels, label) - std::begin(labels));
}

std::string schedule_named(double v) { return std::string(panes::updates::schedule_labels[static_cast<std::size_t>(v)]); }

// The Updates page's states; the schedule by its place among the three.
const DeviceState update_states[] = {
    {"automatic updates", "updates", actions::update_operation_id,
     [](os_actions::Services&) {
         return update_machinery().automatic_updates_state() == panes::updates::TriState::On ? 1.0 : 0.0;
     },
     [](os_actions::Services&, double v) { ASSERT_TRUE(update_machinery().set_automatic_updates(v > 0.5)); },
     [](os_actions::Services&, double v) { return 1.0 - v; },
     [](double v) { return R"({"SetAutomatic":{"enabled":)" + json_bool(v) + "}}"; },
     [](double) { return std::string("Automatic-update timer changed."); },
     [](double) { return std::string("The automatic-update timer was already selected."); }},
    {"update schedule", "updates", actions::update_operation_id,
     [](os_actions::Services&) { return schedule_index(update_machinery().update_schedule()); },
     [](os_actions::Services&, double v) { ASSERT_TRUE(update_machinery().set_update_schedule(schedule_named(v))); },
     [](os_actions::Services&, double v) { return v > 1.5 ? 1.0 : 2.0; },
     [](double v) { return R"({"SetSchedule":{"schedule":")" + schedule_named(v) + R"("}})"; },
     [](double) { return std::string("Update schedule changed."); },
     [](double) { return std::string("The update schedule was already selected."); }},
    {"metered downloads", "updates", actions::update_operation_id,
     [](os_actions::Services&) { return update_machinery().metered_downloads_allowed() ? 1.0 : 0.0; },
     [](os_actions::Services&, double v) { ASSERT_TRUE(update_machinery().set_metered_downloads(v > 0.5)); },
     [](os_actions::Services&, double v) { return 1.0 - v; },
     [](double v) { return R"({"SetMetered":{"allowed":)" + json_bool(v) + "}}"; },
     [](double) { return std::string("Metered-network policy changed."); },
     [](double) { return std::string("The metered-network policy was already selected."); }},
};

// The choice of the default output or input; `other` names the devices
// for the sentences.
DeviceState device_choice(bool output, os_actions::Services& other)
{
    return {output ? "output device" : "input device", "sound", actions::audio_operation_id,
            [output](os_actions::Services& s) { return default_device(s, output); },
            [output](os_actions::Services& s, double v) { set_default_device(s, output, v); },
            [output](os_actions::Services& s, double v) { return other_device(s, output, v); },
            [output](double v) {
                return std::string(output ? R"({"SelectOutput":{"device_id":)" : R"({"SelectInput":{"device_id":)") +
                       std::to_string(std::lround(v)) + "}}";
            },
            [output](double) { return std::string(output ? "Audio output device changed." : "Audio input device changed."); },
            [output, &other](double v) {
                return device_named(other, output, v) + " is already the " + (output ? "output" : "input") +
                       " device.";
            }};
}

// Which value the request asks for.
enum class AskedValue { PagesCopy, InForce };

class DeviceStateDecisions : public ::testing::Test {
protected:
    // Another program: the simulated machine opened a second time over the
    // same state file, whose every change takes the file's lock.
    os_actions::Services other_program()
    {
        const char* state_file = std::getenv("VESK_SIM_STATE");
        EXPECT_NE(state_file, nullptr);
        auto machine = sim::Machine::open(state_file);
        EXPECT_TRUE(machine.has_value()) << (machine ? "" : machine.error().text);
        other_machine_ = *machine;
        // Its changes of the accounts reach the account files too.
        EXPECT_TRUE(other_machine_->publish_system_root(app.machine.root()));
        return sim_backend::services_over(other_machine_);
    }

    // Page open or closed, the machine changed by another program since the
    // page read it, a request for the page's copy or for the state in force:
    // the answer and what the machine holds after it.
    void decide_every_case(std::span<const DeviceState> states)
    {
        auto other = other_program();
        decide_every_case(states, other);
    }

    void decide_every_case(std::span<const DeviceState> states, os_actions::Services& other)
    {
        for (const DeviceState& state : states)
            for (const bool page_open : {true, false})
                for (const AskedValue asked : {AskedValue::PagesCopy, AskedValue::InForce})
                    decide(other, state, page_open, asked);
    }

    void decide(os_actions::Services& other, const DeviceState& state, bool page_open, AskedValue asked)
    {
        SCOPED_TRACE(std::string(state.name) + (page_open ? ", page open" : ", page closed") +
                     (asked == AskedValue::PagesCopy ? ", asking the page's copy" : ", asking the state in force"));
        // The page reads the machine as it is, then another program
        // changes it.
        open("about");
        const double page_copy = read_stored(state, other);
        if (page_open)
            open(state.slug);
        const double in_force = state.other_than(other, page_copy);
        ASSERT_NE(in_force, page_copy);
        state.set(other, in_force);
        ASSERT_NEAR(read_stored(state, other), in_force, 0.006);

        const double value = asked == AskedValue::PagesCopy ? page_copy : in_force;
        const std::string said = request(state, value);
        if (asked == AskedValue::PagesCopy)
            EXPECT_EQ(said, "completed: " + state.made(value));
        else
            EXPECT_EQ(said, "completed: " + state.already(value));
        EXPECT_NEAR(read_stored(state, other), value, 0.006);
    }

    // The other program's reading of the machine as stored now: a reader
    // that finds the file's lock held reads what it followed last, so the
    // file is read again first.
    double read_stored(const DeviceState& state, os_actions::Services& other)
    {
        if (other_machine_) {
            EXPECT_TRUE(other_machine_->reload());
        }
        return state.read(other);
    }

    void open(std::string_view slug)
    {
        ASSERT_TRUE(app.harness.start_action("settings.section:" + std::string(slug), "open").has_value());
        ASSERT_TRUE(testing::settle_executor(app.harness, *app.app));
    }

    std::string request(const DeviceState& state, double value)
    {
        auto started = app.harness.start_operation(1, state.action_id, state.asking(value));
        return testing::ended_in_words(app.harness, started);
    }

    static const DeviceState& state_named(std::string_view name)
    {
        const auto found = std::ranges::find(device_states, name, &DeviceState::name);
        EXPECT_NE(found, std::end(device_states)) << name;
        return *found;
    }

    testing::AppHarness app;
    std::shared_ptr<sim::Machine> other_machine_;
};

TEST_F(DeviceStateDecisions, TheMachineAsItIsThenDecidesEveryAnswer)
{
    // The output and input device choices read the device lists through the
    // same other program.
    auto other = other_program();
    std::vector<DeviceState> states(std::begin(device_states), std::end(device_states));
    states.push_back(device_choice(true, other));
    states.push_back(device_choice(false, other));
    decide_every_case(states, other);
}

// The same for the automatic-update timer and the update policy.
TEST_F(DeviceStateDecisions, TheMachineAsItIsThenDecidesUpdateAnswers)
{
    decide_every_case(update_states);
}

// A request for the profile the page still shows, after another program
// switched the card, is sent to the card and ends; the device-local request
// asked right after it is taken, not refused as waiting behind it.
TEST_F(DeviceStateDecisions, ARequestForTheProfileThePageShowsEndsAndFreesTheWay)
{
    auto other = other_program();
    open("sound");
    // The page has read the card (its profile picker shows) before the
    // other program switches it.
    ASSERT_TRUE(app.harness.run_until([&] { return app.harness.find_by_id("audio.profile.42") != nullptr; }));
    ASSERT_EQ(active_profile(other, built_in_card), 1.0);
    ASSERT_TRUE(other.media->graph_control->set_device_profile(built_in_card, 2));

    const DeviceState& brightness = state_named("brightness");
    auto profile = app.harness.start_operation(1, actions::audio_operation_id,
                                               R"({"SetDeviceProfile":{"device_id":42,"profile_index":1}})");
    EXPECT_EQ(testing::ended_in_words(app.harness, profile), "completed: Audio device profile changed.");
    EXPECT_EQ(read_stored(state_named("card profile"), other), 1.0);

    const double level = read_stored(brightness, other) > 0.5 ? 0.3 : 0.8;
    EXPECT_EQ(request(brightness, level), "completed: " + brightness.made(level));
}

// The same for Time & Date, Mouse & Keyboard and Users; the two keyboard
// sources are both active on the device first.
TEST_F(DeviceStateDecisions, TheStateInForceThenDecidesTimeInputAndAccountAnswers)
{
    store(&prefs::InputPrefs::keyboard_layouts, std::vector<std::string>(sources.begin(), sources.end()));
    decide_every_case(system_states);
}

// The account toggles of the catalogue take the way the caller means. The
// caller reads the listing, then another program turns the account the other
// way: asking for the way the listing's label named is answered "already",
// asking for the way the caller first saw changes it back, and asking for no
// way turns it from what it holds then, saying which way it went.
TEST_F(DeviceStateDecisions, AccountTogglesTakeTheWayTheCallerMeans)
{
    struct Toggle {
        std::string_view state;
        std::string_view verb;
    };
    constexpr Toggle toggles[] = {{"account role", "set-admin"}, {"automatic login", "set-autologin"}};
    enum class Asked { LabelsWay, FirstSeen, NoWay };
    auto other = other_program();
    for (const auto& toggle : toggles) {
        const auto* state = std::ranges::find(system_states, toggle.state, &DeviceState::name);
        ASSERT_NE(state, std::end(system_states));
        for (const bool page_open : {true, false})
            for (const Asked asked : {Asked::LabelsWay, Asked::FirstSeen, Asked::NoWay}) {
                SCOPED_TRACE(std::string(toggle.verb) + (page_open ? ", page open" : ", page closed") +
                             ", asking " + std::to_string(static_cast<int>(asked)));
                open(page_open ? state->slug : "about");
                const double seen = read_stored(*state, other);
                ASSERT_TRUE(app.harness.resolve("settings.user:sam"));
                const double in_force = state->other_than(other, seen);
                state->set(other, in_force);
                ASSERT_NEAR(read_stored(*state, other), in_force, 0.006);

                vesk_actions::ActionArgs args;
                if (asked != Asked::NoWay)
                    args.set("value", (asked == Asked::LabelsWay ? in_force : seen) > 0.5);
                auto started = app.harness.start_action("settings.user:sam", toggle.verb, args);
                ASSERT_TRUE(started.has_value()) << started.error().text;
                const std::string said = testing::ended_in_words(app.harness, *started);
                if (asked == Asked::LabelsWay)
                    EXPECT_EQ(said, "completed: " + state->already(in_force));
                else
                    EXPECT_EQ(said, "completed: " + state->made(seen));
                EXPECT_NEAR(read_stored(*state, other), asked == Asked::LabelsWay ? in_force : seen, 0.006);
            }
    }
}

} // namespace
} // namespace settings
