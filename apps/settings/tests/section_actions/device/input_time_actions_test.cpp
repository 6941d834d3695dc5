/*
 * Checks the Mouse & Keyboard and Time & Date sections as data: which actions they offer, in what
 * order, with which labels, choices and tags. Each test builds a section from a form document,
 * preferences and a list of installed layouts, then resolves actions and compares the exact JSON
 * payload. The binding tests cover the other side, where a pane's control turns its state into
 * arguments that must use the parameter names the actions expect. Nothing is carried out on the
 * device.
 */
#include "section_actions/device/input_time_actions.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "catalogue/preference_action.hpp"
#include "test_support.hpp"

namespace {

using namespace settings::section_actions::device;
using device_test::action;
using device_test::child_ids;
using device_test::choice;
using device_test::resolve;
using device_test::verbs;
using testing::ElementsAre;
using vesk_actions::ActionArgs;

// The order matters: offered layouts follow it, and a missing add-source argument falls back to
// the first one not yet configured. "xx", used below, is left out so that it counts as
// uninstalled.
const std::vector<InstalledLayout> installed = {
    {"gb", "English (UK)"}, {"us", "English (US)"}, {"de", "German"}, {"se", "Swedish"}};

// The configured sources and the active layout are separate preferences. With an empty list the
// section falls back to the active layout as its single source.
settings::prefs::SettingsPrefs prefs_with(std::vector<std::string> sources, std::string active = "us")
{
    settings::prefs::SettingsPrefs p;
    p.input.keyboard_layouts = std::move(sources);
    p.input.keyboard_layout = std::move(active);
    return p;
}

TEST(InputSection, ActionsInOrderForOneConfiguredSource)
{
    const collab_doc::Document form;
    // No sources are listed, so "us" comes in only as the active layout.
    const auto section = input_section(form, prefs_with({}, "us"), installed);
    EXPECT_EQ(section.id, "settings.section:mouse_keyboard");
    EXPECT_EQ(section.title, "Mouse & Keyboard");
    EXPECT_THAT(verbs(section),
                ElementsAre("touchpad-natural-scroll", "mouse-natural-scroll", "tap-to-click", "tap-drag",
                            "disable-while-typing", "middle-emulation", "left-handed", "touchpad-gestures",
                            "touchpad-speed", "mouse-speed", "key-repeat", "acceleration-profile", "compose-key",
                            "spell-checking", "auto-correct", "active-source", "add-source"));
    // Sorts the actions into three groups: the text toggles, add-source, and the rest, which share
    // one operation id and one set of tags.
    for (const auto& spec : section.actions) {
        SCOPED_TRACE(spec.verb);
        if (spec.verb == "spell-checking" || spec.verb == "auto-correct") {
            // Kind 0 sets these two apart: they write a setting into the form document, while the
            // others start an input operation.
            EXPECT_EQ(spec.kind, 0);
            EXPECT_THAT(spec.contract->tags, ElementsAre("configuration", "system-setting"));
        } else if (spec.verb == "add-source") {
            EXPECT_EQ(spec.operation_id, "settings.keyboard-source-operation");
            EXPECT_THAT(spec.contract->tags, ElementsAre("device-local", "input-source"));
        } else {
            EXPECT_EQ(spec.kind, 1);
            EXPECT_EQ(spec.operation_id, "settings.input-operation");
            EXPECT_THAT(spec.contract->tags, ElementsAre("device-local", "input"));
        }
    }
    const auto& tap = action(section, "tap-to-click");
    EXPECT_EQ(tap.label, "Set tap to click");
    EXPECT_EQ(tap.params[0].label, "Whether this local preference is enabled");
    EXPECT_EQ(device_test::description(tap), "On or off on this device");
    const auto& speed = action(section, "key-repeat");
    EXPECT_EQ(speed.params[0].label, "New local input value");
    EXPECT_EQ(device_test::description(speed), "0.0 – 1.0");
    const auto& compose = action(section, "compose-key");
    EXPECT_EQ(compose.params[0].label, "Device-local input value");
    EXPECT_EQ(device_test::description(compose), "Choose an input preference");
    // Offers configured sources only, by title and not by id.
    EXPECT_THAT(action(section, "active-source").params[0].choices, ElementsAre("English (US)"));
    const auto& add = action(section, "add-source");
    EXPECT_EQ(add.params[0].name, "label");
    EXPECT_EQ(add.params[0].label, "Installed layout");
    // The installed list without the configured "us", in its original order.
    EXPECT_THAT(add.params[0].choices, ElementsAre("English (UK)", "German", "Swedish"));

    // The one source is first and last at once: no actions of its own.
    ASSERT_EQ(section.children.size(), 1u);
    EXPECT_EQ(section.children[0].id, "settings.input-source:us");
    EXPECT_EQ(section.children[0].title, "English (US)");
    EXPECT_TRUE(section.children[0].actions.empty());
}

TEST(InputSection, ResolversClampAndFallBack)
{
    const collab_doc::Document form;
    const auto section = input_section(form, prefs_with({"us", "de"}), installed);
    struct Case {
        const char* verb;
        ActionArgs args;
        // The exact JSON text. Payloads containing "English (US)" or "English (UK)" need the j
        // delimiter, because the closing parenthesis and quote would end a plain raw string.
        const char* payload;
    };
    // Speeds are clamped to 0.0 – 1.0, so 1.7 becomes 1.0 and -3.0 becomes 0.0. Without an
    // argument the toggles tried here give false, the touchpad speed 0.0, and each choice a
    // default; add-source picks "English (UK)", the first installed layout not in use. Unknown
    // choices such as "Nonsense" pass through unchanged, since checking them is not the resolver's
    // task.
    const Case cases[] = {
        {"touchpad-natural-scroll", ActionArgs().with("value", true), R"({"SetTouchpadNaturalScroll":{"enabled":true}})"},
        {"mouse-natural-scroll", ActionArgs(), R"({"SetMouseNaturalScroll":{"enabled":false}})"},
        {"tap-drag", ActionArgs().with("value", true), R"({"SetTapDrag":{"enabled":true}})"},
        {"disable-while-typing", ActionArgs().with("value", true), R"({"SetDisableWhileTyping":{"enabled":true}})"},
        {"middle-emulation", ActionArgs().with("value", true), R"({"SetMiddleEmulation":{"enabled":true}})"},
        {"left-handed", ActionArgs().with("value", true), R"({"SetLeftHanded":{"enabled":true}})"},
        {"touchpad-gestures", ActionArgs(), R"({"SetTouchpadGestures":{"enabled":false}})"},
        {"touchpad-speed", ActionArgs().with("value", 1.7), R"({"SetTouchpadPointerSpeed":{"value":1.0}})"},
        {"touchpad-speed", ActionArgs().with("value", -3.0), R"({"SetTouchpadPointerSpeed":{"value":0.0}})"},
        {"touchpad-speed", ActionArgs(), R"({"SetTouchpadPointerSpeed":{"value":0.0}})"},
        {"mouse-speed", ActionArgs().with("value", 0.25), R"({"SetMousePointerSpeed":{"value":0.25}})"},
        {"key-repeat", ActionArgs().with("value", 0.5), R"({"SetKeyRepeat":{"value":0.5}})"},
        {"compose-key", ActionArgs(), R"({"SetComposeKey":{"key":"Disabled"}})"},
        {"compose-key", choice("Menu"), R"({"SetComposeKey":{"key":"Menu"}})"},
        {"acceleration-profile", ActionArgs(), R"({"SetAccelerationProfile":{"profile":"Adaptive"}})"},
        {"acceleration-profile", choice("Nonsense"), R"({"SetAccelerationProfile":{"profile":"Nonsense"}})"},
        {"active-source", ActionArgs(), R"j({"SetActiveSource":{"label":"English (US)"}})j"},
        {"active-source", choice("German"), R"({"SetActiveSource":{"label":"German"}})"},
        {"add-source", ActionArgs(), R"j({"Add":{"label":"English (UK)"}})j"},
        {"add-source", ActionArgs().with("label", std::string("Swedish")), R"({"Add":{"label":"Swedish"}})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolve(action(section, c.verb), c.args), c.payload) << c.verb;
}

TEST(InputSection, SourceItemsAndTheirMoves)
{
    const collab_doc::Document form;
    // "gb" is installed and still unused here, so it is the count of four sources, not a lack of
    // layouts, that removes add-source.
    const auto section = input_section(form, prefs_with({"us", "de", "xx", "se"}), installed);
    // Four sources: nothing more to add; an uninstalled one is titled by id
    // and not offered as active.
    EXPECT_EQ(section.find_action("add-source"), nullptr);
    // "xx" is skipped without disturbing the order of the others.
    EXPECT_THAT(action(section, "active-source").params[0].choices, ElementsAre("English (US)", "German", "Swedish"));
    EXPECT_THAT(child_ids(section), ElementsAre("settings.input-source:us", "settings.input-source:de",
                                                "settings.input-source:xx", "settings.input-source:se"));
    // The first source cannot move up and the last cannot move down; those in between get both
    // moves.
    EXPECT_THAT(verbs(section.children[0]), ElementsAre("move-down", "remove"));
    EXPECT_THAT(verbs(section.children[1]), ElementsAre("move-up", "move-down", "remove"));
    EXPECT_EQ(section.children[2].title, "xx");
    EXPECT_THAT(verbs(section.children[3]), ElementsAre("move-up", "remove"));
    const auto& middle = section.children[1];
    // The index counts from zero and names the source itself, not its destination: "de" is second,
    // so all three operations send 1.
    EXPECT_EQ(resolve(action(middle, "move-up")), R"({"MoveUp":{"index":1}})");
    EXPECT_EQ(resolve(action(middle, "move-down")), R"({"MoveDown":{"index":1}})");
    EXPECT_EQ(resolve(action(middle, "remove")), R"({"Remove":{"index":1}})");
    EXPECT_THAT(action(middle, "remove").contract->tags, ElementsAre("device-local", "input-source"));
    EXPECT_EQ(action(middle, "remove").label, "Remove input source");

    // With nothing installed both choice lists would be empty, and the actions are left out rather
    // than offered without choices.
    const auto none_installed = input_section(form, prefs_with({"xx"}), {});
    EXPECT_EQ(none_installed.find_action("active-source"), nullptr);
    EXPECT_EQ(none_installed.find_action("add-source"), nullptr);
}

// What the spell-checking toggle writes for an invocation.
std::string written(const vesk_actions::ActionSpec& spec, const ActionArgs& args)
{
    // The operation id is checked here, so each caller also confirms that the write goes to the
    // settings document and not to the input operation.
    const auto encoded = spec.resolve(args);
    EXPECT_EQ(encoded.operation_id, "settings.action");
    return encoded.payload;
}

TEST(InputSection, TextAssistanceTogglesWriteTheToggledState)
{
    collab_doc::Document form;
    const auto fresh = input_section(form, prefs_with({}), installed);
    const auto& spelling = action(fresh, "spell-checking");
    // The form is empty, yet the label offers to turn the feature off: an unset value reads as on.
    EXPECT_EQ(spelling.label, "Turn off spell checking while typing");
    EXPECT_EQ(action(fresh, "auto-correct").label, "Turn off automatic spelling correction");
    // Without an argument it flips what was read; a bound switch's state is
    // written as it is, whatever was read.
    EXPECT_EQ(written(spelling, {}), R"({"SetSetting":{"key":"text.check_spelling","value":{"Bool":false}}})");
    EXPECT_EQ(written(spelling, ActionArgs().with("value", true)),
              R"({"SetSetting":{"key":"text.check_spelling","value":{"Bool":true}}})");

    ASSERT_TRUE(form.put(collab_doc::ROOT, "text.auto_correct", false).has_value());
    // Built again after the change to the form, because the label is already fixed in a section
    // built earlier.
    const auto off = input_section(form, prefs_with({}), installed);
    const auto& correct = action(off, "auto-correct");
    EXPECT_EQ(correct.label, "Turn on automatic spelling correction");
    // The form held false, so the flip writes true.
    EXPECT_EQ(written(correct, {}), R"({"SetSetting":{"key":"text.auto_correct","value":{"Bool":true}}})");
    EXPECT_EQ(written(correct, ActionArgs().with("value", false)),
              R"({"SetSetting":{"key":"text.auto_correct","value":{"Bool":false}}})");

    // The bound toggle's producer and the action agree on the argument.
    const auto binding = input_toggle_binding("spell-checking", prefs_with({}), installed);
    ASSERT_TRUE(binding.has_value());
    // The control sends the name that the action's parameter has. If the two drifted apart, the
    // action would miss the argument and flip instead of writing the switch's state.
    EXPECT_EQ(binding->arguments_for(true), R"({"value":true})");
    EXPECT_EQ(binding->spec.params[0].name, "value");
}

TEST(InputBindings, ControlsOfTheMouseAndKeyboardPane)
{
    // Two of the four installed layouts are in use, so both active-source and add-source exist and
    // can be bound.
    const auto prefs = prefs_with({"us", "de"});
    for (const char* verb : {"touchpad-natural-scroll", "mouse-natural-scroll", "tap-to-click", "tap-drag",
                             "disable-while-typing", "touchpad-gestures", "left-handed", "middle-emulation",
                             "spell-checking", "auto-correct"})
        EXPECT_TRUE(input_toggle_binding(verb, prefs, installed).has_value()) << verb;
    for (const char* verb : {"touchpad-speed", "mouse-speed", "key-repeat"}) {
        const auto binding = input_value_binding(verb, prefs, installed);
        ASSERT_TRUE(binding.has_value()) << verb;
        // The control's number is passed as the "value" argument that the speed resolvers read.
        EXPECT_EQ(binding->arguments_for(0.5), R"({"value":0.5})");
    }
    struct ChoiceCase {
        const char* verb;
        const char* argument;
    };
    // Three choices send their text as "choice", but add-source names its argument "label". "X" is
    // offered by none of them, which shows that arguments_for only encodes the text and does not
    // check it.
    for (const auto& c : {ChoiceCase{"acceleration-profile", R"({"choice":"X"})"},
                          ChoiceCase{"compose-key", R"({"choice":"X"})"},
                          ChoiceCase{"active-source", R"({"choice":"X"})"},
                          ChoiceCase{"add-source", R"({"label":"X"})"}}) {
        const auto binding = input_choice_binding(c.verb, prefs, installed);
        ASSERT_TRUE(binding.has_value()) << c.verb;
        EXPECT_EQ(binding->arguments_for(std::string("X")), c.argument) << c.verb;
    }
    // An unknown verb gives no binding rather than an empty one.
    EXPECT_FALSE(input_choice_binding("no-such", prefs, installed).has_value());

    // "us" is the first of two sources, so it can move down but has no move-up to bind.
    const auto down = input_source_binding("us", "move-down", prefs, installed);
    ASSERT_TRUE(down.has_value());
    EXPECT_EQ(down->resource_id, "settings.input-source:us");
    EXPECT_FALSE(input_source_binding("us", "move-up", prefs, installed).has_value());
    // "se" is installed but not configured, so there is no source item on which to bind an action.
    EXPECT_FALSE(input_source_binding("se", "remove", prefs, installed).has_value());
}

TEST(InputSourceLookup, FirstChildWithTheLabel)
{
    std::vector<vesk_actions::Resource> children;
    // The lookup argument is matched against the id after "settings.input-source:", not against
    // the title. Two children share "de", and the earlier one, titled "B", is returned.
    children.push_back(vesk_actions::Resource("settings.input-source:us", "k", "A"));
    children.push_back(vesk_actions::Resource("settings.input-source:de", "k", "B"));
    children.push_back(vesk_actions::Resource("settings.input-source:de", "k", "C"));
    const auto found = find_input_source_resource(children, "de");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->title, "B");
    EXPECT_FALSE(find_input_source_resource(children, "fr").has_value());
    EXPECT_FALSE(find_input_source_resource({}, "us").has_value());
}

TEST(TimeDateSection, ActionsResolversAndBindings)
{
    // Takes neither preferences nor a form, so the section does not depend on any earlier reading.
    const auto section = time_date_section();
    EXPECT_EQ(section.id, "settings.section:time_date");
    EXPECT_EQ(section.title, "Time & Date");
    EXPECT_THAT(verbs(section), ElementsAre("automatic-time", "24-hour", "timezone"));
    EXPECT_THAT(device_test::labels(section), ElementsAre("Set automatic time", "Set 24-hour time", "Set time zone"));
    for (const auto& spec : section.actions) {
        EXPECT_EQ(spec.operation_id, "settings.time-date-operation");
        EXPECT_THAT(spec.contract->tags, ElementsAre("device-local", "time-date"));
    }
    EXPECT_EQ(action(section, "24-hour").params[0].label, "Whether this local time control is enabled");
    const auto& zone = action(section, "timezone");
    EXPECT_EQ(zone.params[0].label, "Time zone");
    // No fixed list of zones: the parameter is open text, so the description has to say what form
    // it takes.
    EXPECT_TRUE(zone.params[0].choices.empty());
    EXPECT_EQ(device_test::description(zone), "IANA time-zone identifier");

    EXPECT_EQ(resolve(action(section, "automatic-time"), ActionArgs().with("value", true)),
              R"({"SetAutomaticTime":{"enabled":true}})");
    // A missing argument counts as false here, which asks for the 12-hour clock.
    EXPECT_EQ(resolve(action(section, "24-hour")), R"({"SetHourCycle":{"h24":false}})");
    // Without a choice the zone falls back to UTC. The next line shows that a name is passed on
    // unchecked, even one for a zone that does not exist.
    EXPECT_EQ(resolve(zone), R"({"SetTimezone":{"timezone":"UTC"}})");
    EXPECT_EQ(resolve(zone, choice("Mars/Olympus")), R"({"SetTimezone":{"timezone":"Mars/Olympus"}})");

    EXPECT_TRUE(time_date_toggle_binding("automatic-time").has_value());
    EXPECT_TRUE(time_date_toggle_binding("24-hour").has_value());
    // The zone is a choice, not a switch, so the toggle binding gives nothing for it and
    // time_zone_binding() is used instead.
    EXPECT_FALSE(time_date_toggle_binding("timezone").has_value());
    const auto zone_binding = time_zone_binding();
    ASSERT_TRUE(zone_binding.has_value());
    // The zone is sent as "choice", the same argument name that the resolver was given above.
    EXPECT_EQ(zone_binding->arguments_for(std::string("Europe/Oslo")), R"({"choice":"Europe/Oslo"})");
}

} // namespace
