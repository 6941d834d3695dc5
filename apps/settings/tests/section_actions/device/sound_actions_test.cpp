/*
 * Checks how an audio graph becomes the sound section: fixed actions, device choices, and one
 * child resource for each output, input, usable card and stream, within fixed limits. Most tests
 * share one hand-built graph whose duplicate names and unavailable profiles exercise the awkward
 * cases. Choices are display texts that resolvers must map back to numeric ids, so many checks
 * build a section and then resolve a label. A counting enumerator shows when the graph is read,
 * and the binding tests build the same kinds of action for single controls without a whole
 * section.
 */
#include "section_actions/device/sound_actions.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test_support.hpp"

namespace {

using namespace settings::section_actions::device;
using device_test::action;
using device_test::child_ids;
using device_test::choice;
using device_test::resolve;
using device_test::verbs;
using media::audio::AudioGraph;
using media::audio::AudioNode;
using testing::ElementsAre;
using vesk_actions::ActionArgs;

// The id is what operations refer to and the name is what the user sees. Names may repeat, ids in
// the fixture do not.
AudioNode node(std::uint32_t id, std::string name)
{
    AudioNode n;
    n.id = id;
    n.name = std::move(name);
    return n;
}

// The playback flag decides whether a stream appears as audio-playback or audio-recording, and
// whether its route choices are sinks or sources.
media::audio::AudioStream stream(std::uint32_t id, bool playback, std::string app)
{
    media::audio::AudioStream s;
    s.id = id;
    s.playback = playback;
    s.app = std::move(app);
    return s;
}

// Two speakers of the same name, a microphone, a card with one profile
// unavailable, a card with none available, a player and a recorder.
AudioGraph sound_graph_fixture()
{
    AudioGraph g;
    g.sinks = {node(40, "Speakers"), node(41, "Headphones"), node(42, "Speakers")};
    g.sources = {node(57, "Yeti")};
    // Each profile holds a name, its index and whether it is available. "Off" has index 2 but
    // becomes the second choice once HDMI is dropped, so a mix-up of position and index would
    // show.
    g.devices = {{7, "Built-in Audio", {{"Analog Stereo", 0, true}, {"HDMI", 1, false}, {"Off", 2, true}}, 0},
                 {8, "Dock", {{"Off", 0, false}}, std::nullopt}};
    g.playback_streams = {stream(90, true, "Player")};
    g.recording_streams = {stream(91, false, "Recorder")};
    return g;
}

TEST(SoundSection, FixedActionsThenDeviceChoices)
{
    const auto section = sound_section_from(sound_graph_fixture());
    EXPECT_EQ(section.id, "settings.section:sound");
    EXPECT_EQ(section.title, "Sound");
    struct Row {
        const char* verb;
        const char* label;
        const char* extra_tag;
        const char* description;  // none for unit actions
    };
    // The two device choices come after the nine fixed actions and are there because the graph has
    // both sinks and sources. A null description marks an action without parameters.
    const Row rows[] = {
        {"muted", "Set output mute", "hardware", "On or off on this device"},
        {"volume", "Set output volume", "hardware", "A value from 0 to 1"},
        {"balance", "Set output balance", "session", "A value from 0 to 1"},
        {"mono", "Set mono output", "session", "On or off on this device"},
        {"input-volume", "Set input volume", "hardware", "A value from 0 to 1"},
        {"diagnostics", "Show or hide speaker diagnostics", "diagnostic", nullptr},
        {"test-left", "Test left speaker", "diagnostic", nullptr},
        {"test-right", "Test right speaker", "diagnostic", nullptr},
        {"microphone-meter", "Start or stop microphone meter", "diagnostic", nullptr},
        {"output-device", "Set output device", "live-device", "Choose a value available on this device"},
        {"input-device", "Set input device", "live-device", "Choose a value available on this device"},
    };
    // Fatal, because the loop indexes section.actions by row.
    ASSERT_EQ(section.actions.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const auto& spec = section.actions[i];
        SCOPED_TRACE(rows[i].verb);
        EXPECT_EQ(spec.verb, rows[i].verb);
        EXPECT_EQ(spec.label, rows[i].label);
        EXPECT_EQ(spec.kind, 1);
        EXPECT_EQ(spec.operation_id, "settings.audio-operation");
        EXPECT_FALSE(spec.is_destructive || spec.is_privileged);
        EXPECT_THAT(spec.contract->tags, ElementsAre("device-local", "audio", rows[i].extra_tag));
        // description() is asked only of actions that have a parameter to describe. For the rest
        // the parameter list must be empty.
        if (rows[i].description != nullptr) {
            EXPECT_EQ(device_test::description(spec), rows[i].description);
        } else {
            EXPECT_TRUE(spec.params.empty());
        }
    }
    // The range is stated in the schema for the caller. The resolver does not enforce it, as the
    // 1.5 and -0.2 cases in the next test show.
    EXPECT_EQ(action(section, "volume").params[0].schema, R"({"minimum":0.0,"maximum":1.0})");
    // Two outputs share a name: each choice names one device.
    EXPECT_THAT(action(section, "output-device").params[0].choices,
                ElementsAre("Speakers (40)", "Headphones", "Speakers (42)"));
    // A name that is unique in its list is shown without its id.
    EXPECT_THAT(action(section, "input-device").params[0].choices, ElementsAre("Yeti"));
}

TEST(SoundSection, ResolversMapArgumentsToOperations)
{
    const auto section = sound_section_from(sound_graph_fixture());
    struct Case {
        const char* verb;
        ActionArgs args;
        const char* payload;
    };
    // Numbers pass through unclamped, and a missing one becomes 0.0. Unit actions ignore
    // arguments: "test-left" keeps left as true although value is false. A device choice must
    // equal an offered label. Plain "Speakers" matches neither "Speakers (40)" nor "Speakers
    // (42)", so like "Gone" or no choice it gives 4294967295, the largest 32-bit unsigned value,
    // instead of picking one of the two.
    const Case cases[] = {
        {"muted", ActionArgs().with("value", true), R"({"SetOutputMuted":{"muted":true}})"},
        {"muted", ActionArgs(), R"({"SetOutputMuted":{"muted":false}})"},
        {"mono", ActionArgs().with("value", true), R"({"SetMono":{"enabled":true}})"},
        {"volume", ActionArgs().with("value", 1.5), R"({"SetOutputVolume":{"value":1.5}})"},
        {"balance", ActionArgs().with("value", -0.2), R"({"SetBalance":{"value":-0.2}})"},
        {"input-volume", ActionArgs(), R"({"SetInputVolume":{"value":0.0}})"},
        {"diagnostics", ActionArgs().with("value", true), R"("ToggleDiagnostics")"},
        {"test-left", ActionArgs().with("value", false), R"({"TestChannel":{"left":true}})"},
        {"test-right", ActionArgs(), R"({"TestChannel":{"left":false}})"},
        {"microphone-meter", ActionArgs(), R"("ToggleMicrophoneMeter")"},
        // Devices of one name are told apart by their numbers.
        {"output-device", choice("Speakers (40)"), R"({"SelectOutput":{"device_id":40}})"},
        {"output-device", choice("Speakers (42)"), R"({"SelectOutput":{"device_id":42}})"},
        {"output-device", choice("Speakers"), R"({"SelectOutput":{"device_id":4294967295}})"},
        {"output-device", choice("Headphones"), R"({"SelectOutput":{"device_id":41}})"},
        {"output-device", choice("Gone"), R"({"SelectOutput":{"device_id":4294967295}})"},
        {"output-device", ActionArgs(), R"({"SelectOutput":{"device_id":4294967295}})"},
        {"input-device", choice("Yeti"), R"({"SelectInput":{"device_id":57}})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolve(action(section, c.verb), c.args), c.payload) << c.verb;
}

TEST(SoundSection, ItemResourcesFollowTheGraph)
{
    const auto section = sound_section_from(sound_graph_fixture());
    // Children come in a fixed order: outputs, inputs, cards, playback streams, recording streams.
    // The Dock card, id 8, is missing because it has no available profile to choose. Sinks of the
    // same name each keep a child, as the id tells them apart.
    EXPECT_THAT(child_ids(section),
                ElementsAre("settings.audio-output:40", "settings.audio-output:41", "settings.audio-output:42",
                            "settings.audio-input:57", "settings.audio-device:7", "settings.audio-playback:90",
                            "settings.audio-recording:91"));
    const auto& output = section.children[1];
    EXPECT_EQ(output.kind, "settings.audio-output");
    EXPECT_EQ(output.title, "Headphones");
    EXPECT_EQ(output.actions[0].label, "Use as output device");
    EXPECT_THAT(output.actions[0].contract->tags, ElementsAre("device-local", "audio", "live-device"));
    // The resource already stands for one device, so its action resolves without a choice.
    EXPECT_EQ(resolve(output.actions[0]), R"({"SelectOutput":{"device_id":41}})");
    EXPECT_EQ(resolve(section.children[3].actions[0]), R"({"SelectInput":{"device_id":57}})");

    // Three outputs and one input come first, which puts the card at index 4.
    const auto& card = section.children[4];
    EXPECT_EQ(card.title, "Built-in Audio");
    const auto& profile = action(card, "profile");
    EXPECT_EQ(profile.label, "Set audio device profile");
    EXPECT_THAT(profile.params[0].choices, ElementsAre("Analog Stereo", "Off"));
    // The operation carries the profile's own index, 2, and not the position of "Off" in the
    // filtered list, which is 1.
    EXPECT_EQ(resolve(profile, choice("Off")), R"({"SetDeviceProfile":{"device_id":7,"profile_index":2}})");
    // HDMI exists on the card but was filtered out as unavailable, so naming it counts as no match
    // and gives the largest 32-bit value.
    EXPECT_EQ(resolve(profile, choice("HDMI")),
              R"({"SetDeviceProfile":{"device_id":7,"profile_index":4294967295}})");

    const auto& player = section.children[5];
    EXPECT_EQ(player.kind, "settings.audio-playback");
    EXPECT_EQ(player.title, "Player");
    EXPECT_THAT(verbs(player), ElementsAre("route", "volume", "muted"));
    // "Default" leads the list and is followed by the same numbered labels as the section's output
    // choice, so two sinks of one name stay distinct here too.
    EXPECT_THAT(action(player, "route").params[0].choices,
                ElementsAre("Default", "Speakers (40)", "Headphones", "Speakers (42)"));
    EXPECT_THAT(action(player, "route").contract->tags, ElementsAre("device-local", "audio", "live-stream"));
    EXPECT_EQ(resolve(action(player, "route"), choice("Headphones")),
              R"({"RouteStream":{"stream_id":90,"playback":true,"device_id":41}})");
    // "Default" becomes a null device_id. It names no device and leaves the stream without a fixed
    // route.
    EXPECT_EQ(resolve(action(player, "route"), choice("Default")),
              R"({"RouteStream":{"stream_id":90,"playback":true,"device_id":null}})");
    EXPECT_EQ(resolve(action(player, "volume"), ActionArgs().with("value", 0.25)),
              R"({"SetStreamVolume":{"stream_id":90,"value":0.25}})");
    EXPECT_EQ(resolve(action(player, "muted"), ActionArgs().with("value", true)),
              R"({"SetStreamMuted":{"stream_id":90,"muted":true}})");

    const auto& recorder = section.children[6];
    // A recording is routed to sources, so its list holds the microphone and none of the sinks.
    EXPECT_THAT(action(recorder, "route").params[0].choices, ElementsAre("Default", "Yeti"));
    // A sink's name is no route for a recording: it falls back to the default.
    EXPECT_EQ(resolve(action(recorder, "route"), choice("Speakers")),
              R"({"RouteStream":{"stream_id":91,"playback":false,"device_id":null}})");
}

TEST(SoundSection, EmptyGraphAndBounds)
{
    const auto empty = sound_section_from(AudioGraph{});
    // Eleven actions less the output and input choices, which are left out when there is nothing
    // to choose from.
    EXPECT_EQ(empty.actions.size(), 9u);
    EXPECT_TRUE(empty.children.empty());

    AudioGraph one_sink;
    one_sink.sinks = {node(1, "Only")};
    const auto single = sound_section_from(one_sink);
    // The two device choices depend on their own lists: a graph with a sink and no source has the
    // one and not the other.
    EXPECT_NE(single.find_action("output-device"), nullptr);
    EXPECT_EQ(single.find_action("input-device"), nullptr);
    EXPECT_THAT(child_ids(single), ElementsAre("settings.audio-output:1"));

    // Every list is made longer than its limit: 300 sinks, 200 profiles, and 200 streams in each
    // direction. The sink names are all different, so no label needs a number.
    AudioGraph big;
    for (std::uint32_t i = 0; i < 300; ++i)
        big.sinks.push_back(node(i, "Sink " + std::to_string(i)));
    media::audio::AudioCard card{3, "Card", {}, std::nullopt};
    for (std::uint32_t i = 0; i < 200; ++i)
        card.profiles.push_back({"P" + std::to_string(i), i, true});
    big.devices = {card};
    for (std::uint32_t i = 0; i < 200; ++i) {
        // Playback ids start at 1000 and recording ids at 2000, so the two ranges cannot overlap.
        big.playback_streams.push_back(stream(1000 + i, true, "A"));
        big.recording_streams.push_back(stream(2000 + i, false, "B"));
    }
    const auto section = sound_section_from(big);
    // A choice list is cut at 128 entries, which is less than the 256 outputs that still get a
    // child resource. A sink can thus be listed as a child without being offered here.
    EXPECT_EQ(action(section, "output-device").params[0].choices.size(), 128u);
    std::size_t outputs = 0;
    std::size_t streams = 0;
    for (const auto& child : section.children) {
        // The comparison yields a bool, which adds 0 or 1 to the count.
        outputs += child.kind == "settings.audio-output";
        streams += child.kind == "settings.audio-playback" || child.kind == "settings.audio-recording";
        if (child.kind == "settings.audio-device") {
            EXPECT_EQ(action(child, "profile").params[0].choices.size(), 128u);
        }
        if (child.kind == "settings.audio-playback") {
            EXPECT_EQ(action(child, "route").params[0].choices.size(), 128u);  // "Default" and 127 sinks
        }
    }
    EXPECT_EQ(outputs, 256u);
    // The limit is shared by both directions: 200 playback and 200 recording streams make 400, of
    // which 256 remain. Separate limits of 256 would have let all 400 through.
    EXPECT_EQ(streams, 256u);
}

// Stands in for the system's audio source. The graph is public so that a test can change it
// between builds, and the counter shows how often it was read.
class CountingEnumerator final : public media::audio::AudioEnumerator {
public:
    AudioGraph graph;
    int calls = 0;
    AudioGraph enumerate() override
    {
        ++calls;
        // Returned by value, so a section works on its own copy and later edits to the member show
        // only after another enumerate().
        return graph;
    }
};

TEST(SoundSection, ReadsTheGraphOncePerBuildAndFollowsIt)
{
    CountingEnumerator enumerator;
    enumerator.graph = sound_graph_fixture();
    // The same seven children as in ItemResourcesFollowTheGraph, this time obtained through the
    // enumerator.
    EXPECT_EQ(sound_section(enumerator).children.size(), 7u);
    // One read per build matters for consistency: choices and children then come from the same
    // state of the graph.
    EXPECT_EQ(enumerator.calls, 1);
    // Drops the player, id 90, and the last sink, id 42. Both must be gone from the next section
    // while the other ids stay in order.
    enumerator.graph.playback_streams.clear();
    enumerator.graph.sinks.pop_back();
    const auto later = sound_section(enumerator);
    // Exactly one more read, so the second build did not reuse the first graph.
    EXPECT_EQ(enumerator.calls, 2);
    EXPECT_THAT(child_ids(later), ElementsAre("settings.audio-output:40", "settings.audio-output:41",
                                              "settings.audio-input:57", "settings.audio-device:7",
                                              "settings.audio-recording:91"));
}

TEST(SoundBindings, FixedControlsBindOnTheSoundSection)
{
    // Controls are bound by the type of their value: switches here, levels next, and buttons
    // without a value last.
    for (const char* verb : {"muted", "mono"}) {
        const auto binding = audio_switch_binding(verb);
        ASSERT_TRUE(binding.has_value()) << verb;
        EXPECT_EQ(binding->resource_id, "settings.section:sound");
        EXPECT_EQ(binding->arguments_for(true), R"({"value":true})");
    }
    for (const char* verb : {"volume", "input-volume", "balance"}) {
        const auto binding = audio_level_binding(verb);
        ASSERT_TRUE(binding.has_value()) << verb;
        EXPECT_EQ(binding->arguments_for(0.25), R"({"value":0.25})");
    }
    // Each function refuses verbs of the other type, so a switch cannot be bound to a level or the
    // reverse.
    EXPECT_FALSE(audio_switch_binding("volume").has_value());
    EXPECT_FALSE(audio_level_binding("muted").has_value());
    for (const char* verb : {"diagnostics", "test-left", "test-right", "microphone-meter"}) {
        // These four actions do not depend on any device, so an empty graph is enough to bind
        // them.
        const auto binding = sound_unit_binding(verb, AudioGraph{});
        ASSERT_TRUE(binding.has_value()) << verb;
        EXPECT_EQ(binding->arguments_for({}), "{}");
    }
    EXPECT_FALSE(sound_unit_binding("volume", AudioGraph{}).has_value());
}

TEST(SoundBindings, ListBindingsCutLongListsAndLeaveEmptyOnesUnbound)
{
    // Each entry pairs a label with the number that goes into the operation.
    const AudioChoices two = {{"Speakers", 40}, {"Headphones", 41}};
    const auto output = audio_device_binding("output-device", two);
    ASSERT_TRUE(output.has_value());
    EXPECT_EQ(output->spec.label, "Set output device");
    EXPECT_EQ(resolve(output->spec, choice("Headphones")), R"({"SelectOutput":{"device_id":41}})");
    const auto input = audio_device_binding("input-device", two);
    ASSERT_TRUE(input.has_value());
    EXPECT_EQ(input->spec.label, "Set input device");
    EXPECT_EQ(resolve(input->spec, choice("Speakers")), R"({"SelectInput":{"device_id":40}})");
    // With nothing to choose from there is no binding at all, matching the section, which leaves
    // the action out for an empty list.
    EXPECT_FALSE(audio_device_binding("output-device", {}).has_value());
    // Only the section's own device choices are bound here. A route belongs to a stream and needs
    // its id, so it has a separate function.
    EXPECT_FALSE(audio_device_binding("route", two).has_value());

    AudioChoices many;
    for (std::uint32_t i = 0; i < 300; ++i)
        many.emplace_back("D" + std::to_string(i), i);
    const auto cut = audio_device_binding("output-device", many);
    ASSERT_TRUE(cut.has_value());
    // Bindings apply the same 128-entry limit as the section built from a graph.
    EXPECT_EQ(cut->spec.params[0].choices.size(), 128u);

    // The same list serves again, with its numbers now read as profile indexes: "D5" lies within
    // the first 128 entries and resolves to index 5 on card 7.
    const auto profile = audio_profile_binding(7, many);
    ASSERT_TRUE(profile.has_value());
    EXPECT_EQ(profile->resource_id, "settings.audio-device:7");
    EXPECT_EQ(profile->spec.params[0].choices.size(), 128u);
    EXPECT_EQ(resolve(profile->spec, choice("D5")), R"({"SetDeviceProfile":{"device_id":7,"profile_index":5}})");
    EXPECT_FALSE(audio_profile_binding(7, {}).has_value());

    const auto route = stream_route_binding(90, true, "Player", many);
    ASSERT_TRUE(route.has_value());
    EXPECT_EQ(route->resource_id, "settings.audio-playback:90");
    // "Default" counts towards the limit, which leaves room for 127 devices.
    EXPECT_EQ(route->spec.params[0].choices.size(), 128u);
    EXPECT_EQ(route->arguments_for(std::string("Default")), R"({"choice":"Default"})");
    // Unlike the device and profile bindings, a route binds even with no devices, because
    // "Default" is still a valid choice.
    const auto no_devices = stream_route_binding(91, false, "Recorder", {});
    ASSERT_TRUE(no_devices.has_value());
    EXPECT_THAT(no_devices->spec.params[0].choices, ElementsAre("Default"));

    const auto volume = stream_volume_binding(91, false, "Recorder");
    ASSERT_TRUE(volume.has_value());
    // The false playback flag gives the id its "audio-recording" prefix. With true, the route
    // binding above gets "audio-playback".
    EXPECT_EQ(volume->resource_id, "settings.audio-recording:91");
    EXPECT_EQ(resolve(volume->spec, ActionArgs().with("value", 0.5)),
              R"({"SetStreamVolume":{"stream_id":91,"value":0.5}})");
    const auto mute = stream_mute_binding(90, true, "Player");
    ASSERT_TRUE(mute.has_value());
    EXPECT_EQ(mute->arguments_for(false), R"({"value":false})");
}

TEST(SoundResources, WrappersCarryTheirIdsKindsAndTitles)
{
    // One made-up action is put through both wrappers, which shows that id, kind and title come
    // from the wrapper and its arguments and not from the action inside.
    auto resource = wrap_in_sound_section(*audio_unit_spec("x", "X", settings::actions::AudioOperation::ToggleDiagnostics{}, "diagnostic"));
    EXPECT_EQ(resource.id, "settings.section:sound");
    EXPECT_EQ(resource.kind, "settings.section");
    const auto stream_item = audio_stream_resource(5, false, "Mic app", resource.actions[0]);
    EXPECT_EQ(stream_item.id, "settings.audio-recording:5");
    EXPECT_EQ(stream_item.kind, "settings.audio-recording");
    EXPECT_EQ(stream_item.title, "Mic app");
    // The profile binding's card is titled by number, the catalogue's by name.
    const auto profile = audio_profile_binding(7, {{"Off", 2}});
    ASSERT_TRUE(profile.has_value());
    EXPECT_EQ(profile->resource_id, "settings.audio-device:7");
}

} // namespace
