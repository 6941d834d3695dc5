// Whether a change of the machine's own state changes anything is decided by
// the job that makes it, on the state it reads from the machine then, never
// on the copy a page read: through the action host, with the page open or
// not, after another program changed the state on the simulated machine
// (through its state file, under its lock, as a second process does), a
// request for what the page read and one for what is in force are each
// answered by the machine's state, and the machine holds what the answer
// says.

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "actions/operation_encoding.hpp"
#include "os_actions/audio.hpp"
#include "os_actions/battery.hpp"
#include "os_actions/dispatcher.hpp"
#include "os_actions/display.hpp"
#include "os_actions/power.hpp"
#include "os_actions/services.hpp"
#include "media/audio.hpp"
#include "media/services.hpp"
#include "sim/machine.hpp"
#include "sim_backend/services.hpp"
#include "test_support.hpp"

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
        return sim_backend::services_over(other_machine_);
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

    testing::AppHarness app;
    std::shared_ptr<sim::Machine> other_machine_;
};

TEST_F(DeviceStateDecisions, TheMachineAsItIsThenDecidesEveryAnswer)
{
    auto other = other_program();
    std::vector<DeviceState> states(std::begin(device_states), std::end(device_states));
    states.push_back(device_choice(true, other));
    states.push_back(device_choice(false, other));
    for (const DeviceState& state : states)
        for (const bool page_open : {true, false})
            for (const AskedValue asked : {AskedValue::PagesCopy, AskedValue::InForce}) {
                SCOPED_TRACE(std::string(state.name) + (page_open ? ", page open" : ", page closed") +
                             (asked == AskedValue::PagesCopy ? ", asking the page's copy" : ", asking the state in force"));
                // The page reads the machine as it is, then another program
                // changes it.
                open("about");
                const double page_copy = state.read(other);
                if (page_open)
                    open(state.slug);
                const double in_force = state.other_than(other, page_copy);
                ASSERT_NE(in_force, page_copy);
                state.set(other, in_force);
                ASSERT_NEAR(state.read(other), in_force, 0.006);

                const double value = asked == AskedValue::PagesCopy ? page_copy : in_force;
                const std::string said = request(state, value);
                if (asked == AskedValue::PagesCopy)
                    EXPECT_EQ(said, "completed: " + state.made(value));
                else
                    EXPECT_EQ(said, "completed: " + state.already(value));
                EXPECT_NEAR(state.read(other), value, 0.006);
            }
}

} // namespace
} // namespace settings
