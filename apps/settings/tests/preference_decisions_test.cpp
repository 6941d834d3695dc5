// Whether a preference change changes anything is decided on settings.json
// as it is stored when the change is written, never on the copy a page read
// when it was built: through the action host, with the page open or not,
// after another program changed the member, with the document cut short and
// with the member of the wrong kind, a request equal to what is stored, to
// what the page read, or to the default is answered by what the file held,
// and the file holds what the answer says.

#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <variant>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "actions/operation_encoding.hpp"
#include "base/read_file.hpp"
#include "settings_store/settings_store.hpp"
#include "test_support.hpp"
#include "panes/displays/display_pane.hpp"
#include "panes/sound/audio_pane.hpp"
#include "vesk_ui/widgets/dropdown.hpp"
#include "vesk_ui/widgets/slider.hpp"

namespace settings {
namespace {

// One preference of one page: its section and member, and how each value is
// asked for and answered.
struct Preference {
    std::string_view name{};
    std::string_view slug{};
    std::string_view action_id{};
    std::string_view section{};
    std::string_view member{};
    // The stored value (JSON) for each of the three values a case uses.
    std::string_view page_copy{};
    std::string_view other_writer{};
    std::string_view built_in{};
    // The operation asking for a stored value, as JSON.
    std::string (*asking)(std::string_view stored) = nullptr;
    // What a change to the value says, and what a request for the value the
    // file holds says.
    std::string (*made)(std::string_view stored) = nullptr;
    std::string (*already)(std::string_view stored) = nullptr;
};

std::string lid_label(std::string_view stored)
{
    return stored == R"("lock")" ? "Lock screen" : stored == R"("ignore")" ? "Do nothing" : "Suspend";
}

std::string on_off(std::string_view stored) { return stored == "true" ? "on" : "off"; }

const Preference preferences[] = {
    {"power lid", "power", actions::power_operation_id, "power", "lid_close_action", R"("lock")", R"("ignore")",
     R"("suspend")",
     [](std::string_view stored) { return R"({"SetLidAction":{"action":")" + lid_label(stored) + R"("}})"; },
     [](std::string_view) { return std::string("Lid-close action saved."); },
     [](std::string_view stored) { return "The lid-close action is already " + lid_label(stored) + "."; }},
    {"night light", "displays", actions::display_operation_id, "display", "night_light", "true", "false", "false",
     [](std::string_view stored) { return R"({"SetNightLight":{"enabled":)" + std::string(stored) + "}}"; },
     [](std::string_view stored) { return "Night Light turned " + on_off(stored) + "."; },
     [](std::string_view stored) { return "Night Light is already " + on_off(stored) + "."; }},
    // Mono says what the output does when it was written, and that it was
    // so already when the file held it.
    {"mono", "sound", actions::audio_operation_id, "audio", "mono_output", "true", "false", "false",
     [](std::string_view stored) { return R"({"SetMono":{"enabled":)" + std::string(stored) + "}}"; },
     [](std::string_view stored) {
         return std::string(stored == "true" ? "Mono output enabled." : "Mono output disabled.");
     },
     [](std::string_view stored) { return "Mono output is already " + on_off(stored) + "."; }},
};

// What the document holds when the request comes.
enum class Stored { ChangedByAnotherWriter, CutShort, WrongKind };
// Which value the request asks for.
enum class Asked { WhatIsStored, PagesCopy, BuiltIn };

class PreferenceDecisions : public ::testing::Test {
protected:
    std::filesystem::path settings_file() const { return app.home.path() / "config" / "vesk" / "settings.json"; }

    void write(const std::string& text)
    {
        std::filesystem::create_directories(settings_file().parent_path());
        std::ofstream(settings_file(), std::ios::trunc) << text;
    }
    std::string text() const { return vesk::read_file(settings_file()).value_or(""); }

    // Another program sets the member, as such programs do: under the
    // document's lock, keeping everything else.
    void other_writer_sets(const Preference& preference, std::string_view value)
    {
        auto written = settings_store::modify_section_at(
            settings_file(), preference.section,
            [&](const nlohmann::ordered_json& stored) -> vesk::Result<std::optional<nlohmann::ordered_json>> {
                nlohmann::ordered_json section = stored.is_object() ? stored : nlohmann::ordered_json::object();
                section[std::string(preference.member)] = nlohmann::ordered_json::parse(value);
                return std::optional<nlohmann::ordered_json>(std::move(section));
            });
        ASSERT_TRUE(written.has_value()) << written.error().text;
    }

    std::string stored_member(const Preference& preference) const
    {
        auto document = nlohmann::ordered_json::parse(text(), nullptr, false);
        return document[std::string(preference.section)][std::string(preference.member)].dump();
    }

    void open(std::string_view slug)
    {
        ASSERT_TRUE(app.harness.start_action("settings.section:" + std::string(slug), "open").has_value());
        ASSERT_TRUE(testing::settle_executor(app.harness, *app.app));
    }

    std::string request(const Preference& preference, std::string_view value)
    {
        auto started = app.harness.start_operation(1, preference.action_id, preference.asking(value));
        return testing::ended_in_words(app.harness, started);
    }

    testing::AppHarness app;
};

TEST_F(PreferenceDecisions, TheStoredDocumentDecidesEveryAnswer)
{
    for (const Preference& preference : preferences)
        for (const bool page_open : {true, false})
            for (const Stored stored : {Stored::ChangedByAnotherWriter, Stored::CutShort, Stored::WrongKind})
                for (const Asked asked : {Asked::WhatIsStored, Asked::PagesCopy, Asked::BuiltIn}) {
                    SCOPED_TRACE(std::string(preference.name) + (page_open ? ", page open" : ", page closed") +
                                 ", stored " + std::to_string(static_cast<int>(stored)) + ", asked " +
                                 std::to_string(static_cast<int>(asked)));
                    // The page reads its copy from the document as it was.
                    open("about");
                    write(R"({"version":1,")" + std::string(preference.section) + R"(":{")" +
                          std::string(preference.member) + R"(":)" + std::string(preference.page_copy) +
                          R"(},"zz_other":{"kept":true}})");
                    if (page_open)
                        open(preference.slug);

                    std::string_view in_file;
                    if (stored == Stored::ChangedByAnotherWriter) {
                        other_writer_sets(preference, preference.other_writer);
                        in_file = preference.other_writer;
                    } else if (stored == Stored::CutShort) {
                        write(text().substr(0, text().size() / 2));
                    } else {
                        other_writer_sets(preference, R"({"not":"a value"})");
                    }
                    const std::string before = text();

                    const std::string_view value = asked == Asked::WhatIsStored ? in_file
                                                   : asked == Asked::PagesCopy  ? preference.page_copy
                                                                                : preference.built_in;
                    if (stored == Stored::ChangedByAnotherWriter) {
                        const std::string answer = request(preference, value);
                        if (value == in_file) {
                            EXPECT_EQ(answer, "completed: " + preference.already(value));
                            EXPECT_EQ(text(), before);
                        } else {
                            EXPECT_EQ(answer, "completed: " + preference.made(value));
                            EXPECT_EQ(stored_member(preference), value);
                            EXPECT_NE(text().find(R"("zz_other")"), std::string::npos) << "another member was lost";
                        }
                    } else {
                        // Nothing read, nothing decided: every request is
                        // refused in words naming settings.json, the default
                        // included, and the file is left as it is.
                        if (value.empty())
                            continue;
                        const std::string answer = request(preference, value);
                        EXPECT_TRUE(answer.starts_with("failed: ")) << answer;
                        EXPECT_NE(answer.find("settings.json"), std::string::npos) << answer;
                        EXPECT_EQ(text(), before);
                    }
                }
}

// The Power page read its section when it was built; another program then
// changed a member of it. A change of another member writes that member
// alone: the other program's value is kept, and the page shows it.
TEST_F(PreferenceDecisions, AChangeWritesOnlyTheMemberItNames)
{
    write(R"({"version":1,"power":{"lock_minutes":5,"blank_minutes":10}})");
    open("power");
    Preference power = preferences[0];
    power.member = "lock_minutes";
    other_writer_sets(power, "1");
    power.member = "zz_dimming";
    other_writer_sets(power, R"("gentle")");

    auto started = app.harness.start_operation(1, actions::power_operation_id,
                                                R"({"SetBlankTimeout":{"label":"15 minutes"}})");
    EXPECT_EQ(testing::ended_in_words(app.harness, started), "completed: Screen blank timeout saved.");
    const auto document = nlohmann::ordered_json::parse(text());
    EXPECT_EQ(document["power"]["blank_minutes"], 15);
    EXPECT_EQ(document["power"]["lock_minutes"], 1);
    EXPECT_EQ(document["power"]["zz_dimming"], "gentle");
    auto* lock = dynamic_cast<vesk_ui::Dropdown*>(app.harness.find_by_id("power.lock"));
    ASSERT_NE(lock, nullptr);
    ASSERT_LT(lock->selected(), lock->options().size());
    EXPECT_EQ(lock->options().at(lock->selected()), "1 minute");
}

// A page left open follows the file: what another program stored shows on
// it once the window has read the file, and a later change of another
// setting writes that one alone, never what the page showed before.
TEST_F(PreferenceDecisions, AnOpenPageShowsWhatAnotherProgramStored)
{
    const auto until = [&](const std::function<bool()>& done) {
        return app.harness.run_until(done, std::chrono::seconds(60));
    };
    write(R"({"version":1,"power":{"blank_minutes":15},"audio":{"balance":0.2,"mono_output":false},)"
          R"("display":{"night_light":false,"night_light_temperature":3700}})");

    open("power");
    other_writer_sets({.section = "power", .member = "blank_minutes"}, "1");
    EXPECT_TRUE(until([&] {
        auto* blank = dynamic_cast<vesk_ui::Dropdown*>(app.harness.find_by_id("power.blank"));
        return blank != nullptr && blank->selected() < blank->options().size() &&
               blank->options().at(blank->selected()) == "1 minute";
    })) << "Power still shows the blank timeout it read when it opened";

    open("sound");
    other_writer_sets({.section = "audio", .member = "balance"}, "0.9");
    other_writer_sets({.section = "audio", .member = "mono_output"}, "true");
    const auto sound = [&]() -> const panes::AudioPane* {
        auto found = app.harness.find_by_type("AudioPane");
        return found.empty() ? nullptr : dynamic_cast<const panes::AudioPane*>(found.front());
    };
    EXPECT_TRUE(until([&] {
        return sound() != nullptr && std::abs(sound()->model().applied_balance() - 0.9f) < 1e-4 &&
               sound()->model().mono();
    })) << "Sound still shows the balance and mono it read when it opened";
    if (auto* balance = dynamic_cast<vesk_ui::Slider*>(app.harness.find_by_id("audio.balance"))) {
        EXPECT_NEAR(balance->value(), 0.9, 1e-4);
    }
    // Asked again, each is said to be so already, and nothing is written.
    const std::string before = text();
    auto again = app.harness.start_operation(1, actions::audio_operation_id, R"({"SetBalance":{"value":0.9}})");
    EXPECT_EQ(testing::ended_in_words(app.harness, again), "completed: Output balance is already 90%.");
    EXPECT_EQ(text(), before);

    open("displays");
    other_writer_sets({.section = "display", .member = "night_light_temperature"}, "4500");
    auto night = app.harness.start_operation(1, actions::display_operation_id, R"({"SetNightLight":{"enabled":true}})");
    EXPECT_EQ(testing::ended_in_words(app.harness, night), "completed: Night Light turned on.");
    ASSERT_TRUE(testing::settle_executor(app.harness, *app.app));
    app.harness.run_until_settled(20);
    const auto document = nlohmann::ordered_json::parse(text());
    EXPECT_EQ(document["display"]["night_light"], true);
    EXPECT_EQ(document["display"]["night_light_temperature"], 4500) << "the page wrote back the warmth it read";
}

// Night Light's warmth and the scale may hold values between the page's
// choices, stored by another program. A change of one member writes that
// member alone, answered from what the file holds; the others keep their
// values, and the page shows the warmth as it is stored.
TEST_F(PreferenceDecisions, AValueBetweenThePagesChoicesIsKeptAndShownAsStored)
{
    const struct {
        std::string_view name;
        std::string_view stored;
        std::string_view operation;
        std::string_view answer;
        // The members as the file holds them after the answer.
        std::string_view after;
    } cases[] = {
        {"night light on beside 4000 K and 1.1",
         R"({"night_light":false,"auto_brightness":false,"night_light_temperature":4000,"scale":1.1})",
         R"({"SetNightLight":{"enabled":true}})", "Night Light turned on.",
         R"({"night_light":true,"auto_brightness":false,"night_light_temperature":4000,"scale":1.1})"},
        {"automatic brightness already off beside 5000 K",
         R"({"night_light":true,"auto_brightness":false,"night_light_temperature":5000})",
         R"({"SetAutoBrightness":{"enabled":false}})", "Automatic brightness is already off.",
         R"({"night_light":true,"auto_brightness":false,"night_light_temperature":5000})"},
        {"a scale chosen beside 4000 K",
         R"({"night_light":true,"auto_brightness":false,"night_light_temperature":4000,"scale":1.1})",
         R"({"SetScale":{"label":"125%"}})", "Display scale set to 125%.",
         R"({"night_light":true,"auto_brightness":false,"night_light_temperature":4000,"scale":1.25})"},
        {"a warmth chosen beside 1.1",
         R"({"night_light":true,"auto_brightness":false,"night_light_temperature":4000,"scale":1.1})",
         R"({"SetNightLightTemperature":{"label":"Warm \u00b7 3700 K"}})", "Night Light warmth set to Warm \u00b7 3700 K.",
         R"({"night_light":true,"auto_brightness":false,"night_light_temperature":3700,"scale":1.1})"},
    };
    for (const auto& c : cases)
        for (const bool page_open : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (page_open ? ", page open" : ", page closed"));
            open("about");
            write(R"({"version":1,"display":)" + std::string(c.stored) + "}");
            if (page_open)
                open("displays");
            auto started = app.harness.start_operation(1, actions::display_operation_id, std::string(c.operation));
            EXPECT_EQ(testing::ended_in_words(app.harness, started), "completed: " + std::string(c.answer));
            EXPECT_EQ(nlohmann::ordered_json::parse(text())["display"], nlohmann::ordered_json::parse(c.after));
        }

    // The page shows the stored warmth as it is, not as the nearest choice.
    write(R"({"version":1,"display":{"night_light":true,"night_light_temperature":4000}})");
    open("about");
    open("displays");
    EXPECT_TRUE(app.harness.run_until(
        [&] {
            auto* warmth = dynamic_cast<vesk_ui::Dropdown*>(app.harness.find_by_id("display.night_light_temperature"));
            return warmth != nullptr && warmth->selected() < warmth->options().size() &&
                   warmth->options().at(warmth->selected()) == "4000 K";
        },
        std::chrono::seconds(60)));
}

// Input sources another program stored, in a notation of its own, are the
// list a change is decided on: kept when a source is added or another member
// changes, and never taken for the page's list.
TEST_F(PreferenceDecisions, InputSourcesAreDecidedOnTheListAsStored)
{
    const struct {
        std::string_view name;
        std::string_view stored;
        std::string_view action_id;
        std::string_view operation;
        std::string_view answer;
        std::string_view after;
    } cases[] = {
        {"a source added", R"j({"keyboard_layouts":["us","de(neo)"],"keyboard_layout":"de(neo)"})j",
         actions::keyboard_source_operation_id, R"j({"Add":{"label":"German"}})j", "Keyboard input source added.",
         R"j({"keyboard_layouts":["us","de(neo)","de"],"keyboard_layout":"de(neo)"})j"},
        {"a source the page never read", R"j({"keyboard_layouts":["us","de"],"keyboard_layout":"us"})j",
         actions::keyboard_source_operation_id, R"j({"Add":{"label":"German"}})j", "German is already an input source.",
         R"j({"keyboard_layouts":["us","de"],"keyboard_layout":"us"})j"},
        {"the active source changed", R"j({"keyboard_layouts":["us","de(neo)"],"keyboard_layout":"de(neo)"})j",
         actions::input_operation_id, R"j({"SetActiveSource":{"label":"English (US)"}})j",
         "Active keyboard source updated.", R"j({"keyboard_layouts":["us","de(neo)"],"keyboard_layout":"us"})j"},
        {"another member changed", R"j({"keyboard_layouts":["us","de(neo)"],"keyboard_layout":"de(neo)"})j",
         actions::input_operation_id, R"j({"SetTapToClick":{"enabled":false}})j", "Tap to click updated.",
         R"j({"keyboard_layouts":["us","de(neo)"],"keyboard_layout":"de(neo)","tap_to_click":false})j"},
    };
    for (const auto& c : cases)
        for (const bool page_open : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (page_open ? ", page open" : ", page closed"));
            // The page read the built-in list before another program wrote.
            open("about");
            write(R"({"version":1,"input":{"keyboard_layouts":["us"],"keyboard_layout":"us"}})");
            if (page_open)
                open("mouse_keyboard");
            write(R"({"version":1,"input":)" + std::string(c.stored) + "}");
            auto started = app.harness.start_operation(1, c.action_id, std::string(c.operation));
            EXPECT_EQ(testing::ended_in_words(app.harness, started), "completed: " + std::string(c.answer));
            auto input = nlohmann::ordered_json::parse(text())["input"];
            const auto after = nlohmann::ordered_json::parse(c.after);
            for (const auto& [member, value] : after.items())
                EXPECT_EQ(input[member], value) << member;
        }
}

// The 24-hour clock is kept in the same section as Region & Formats: a
// locale that does not read is refused on both pages, in the same words,
// and left as it is.
TEST_F(PreferenceDecisions, TheClockFormatTakesTheLocalesOneCheck)
{
    const std::string stored = R"({"version":1,"locale":{"currency":"GBP","date_format":"us"}})";
    write(stored);
    auto clock = app.harness.start_operation(1, actions::time_date_operation_id, R"({"SetHourCycle":{"h24":false}})");
    const std::string said = testing::ended_in_words(app.harness, clock);
    EXPECT_TRUE(said.starts_with("failed: could not persist clock format: settings.json holds \u201clocale\u201d as a "
                                 "value Settings cannot read"))
        << said;
    auto region = app.harness.start_action("settings.section:region_formats", "currency",
                                           vesk_actions::ActionArgs().with("choice", std::string("EUR")));
    ASSERT_TRUE(region.has_value()) << region.error().text;
    const std::string refused = testing::ended_in_words(app.harness, *region);
    EXPECT_TRUE(refused.starts_with("failed: settings.json holds \u201clocale\u201d as a value Settings cannot read"))
        << refused;
    EXPECT_EQ(text(), stored);
}

} // namespace
} // namespace settings
