// The launcher's refusals and the socket's answers, in process.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../src/action_service.hpp"
#include "demo_widgets.hpp"
#include "vesk_ui/action_host.hpp"
#include "vesk_ui/app.hpp"
#include "vesk_ui/launch.hpp"

namespace vesk_ui::launch {
namespace {

std::unique_ptr<Widget> make_demo() { return demo::make_demo_root(); }
// Unlike a descriptor with no factory, this gives one that can be called but yields a null root,
// so the refusal can come only after the call.
std::unique_ptr<Widget> make_nothing() { return nullptr; }
WindowSize usual_size() { return {640, 480}; }
// One zero side is enough for a refusal, even with a usable height; the message prints the pair as
// 0x480.
WindowSize no_size() { return {0, 480}; }

// A single entry is enough to make a reserved list count as filled.
constexpr std::string_view one_name[] = {"x"};

TEST(RunOrExitDeathTest, RefusesDescriptorsItCannotRun)
{
    // In this style the child process runs the test binary afresh up to the death statement
    // instead of continuing from a fork, so the setenv below takes effect in the child too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* what;
        AppDescriptor descriptor;
        const char* message;
    };
    // Each case spoils one thing and keeps the rest usable, so its message can come only from the
    // check it names. Designated initialisers must follow the order in which the fields are
    // declared, hence the reserved fields in the middle.
    const Case cases[] = {
        {"bad identifier", {.application_id = "../x", .factory = make_demo, .default_window_size = usual_size},
         "is not a valid application identifier"},
        {"no factory", {.application_id = "so.vesk.t", .default_window_size = usual_size},
         "the descriptor has no factory"},
        {"no size", {.application_id = "so.vesk.t", .factory = make_demo}, "has no default window size"},
        {"zero size", {.application_id = "so.vesk.t", .factory = make_demo, .default_window_size = no_size},
         "the default window size 0x480 is unusable"},
        {"filled list",
         {.application_id = "so.vesk.t", .reserved_list_3 = one_name, .factory = make_demo,
          .default_window_size = usual_size},
         "descriptor list 3 is not supported"},
        {"filled entry",
         {.application_id = "so.vesk.t", .factory = make_demo, .reserved_entry_9 = "x",
          .default_window_size = usual_size},
         "descriptor entry 9 is not supported"},
        {"empty factory", {.application_id = "so.vesk.t", .factory = make_nothing, .default_window_size = usual_size},
         "so.vesk.t: the factory built no root widget"},
    };
    ::setenv("VESK_UI_A11Y_DUMP", "/dev/null", 1);
    // The message is matched as a regular expression against the child's standard error, and the
    // exit code must be 1 as well.
    for (const auto& c : cases)
        EXPECT_EXIT(run_or_exit(c.descriptor), ::testing::ExitedWithCode(1), c.message) << c.what;
    ::unsetenv("VESK_UI_A11Y_DUMP");
}

TEST(WindowTitle, IsTheNameGivenOrElseTheIdentifier)
{
    EXPECT_EQ(window_title({.application_id = "so.vesk.settings", .title = "Settings"}), "Settings");
    EXPECT_EQ(window_title({.application_id = "so.vesk.t"}), "so.vesk.t");
}

// Puts requests straight to the service, with no socket or running loop. Members are built in the
// order declared and destroyed in reverse: host needs the registry of app, and service is made
// from the four above it, so it stays last.
class ActionServiceTest : public ::testing::Test {
protected:
    nlohmann::json ask(std::string_view line)
    {
        auto answer = service.answer(line, Clock::now());
        // A missing reply fails the test here, and the "null" fallback then keeps the parse from
        // reading an empty optional.
        EXPECT_TRUE(answer.reply) << line;
        return nlohmann::json::parse(answer.reply.value_or("null"));
    }

    app::App app{"so.vesk.t"};
    std::unique_ptr<Widget> root = demo::make_demo_root();
    ActionHost host{&app.action_registry()};
    WakeHandle wake;
    ActionService service{app, *root, host, wake};
};

// Both flags start off, and the service sees each change although it was built earlier.
TEST_F(ActionServiceTest, FlagsOfTheApplicationGuardTheRequests)
{
    const char* list = R"({"op":"list"})";
    const char* start = R"({"op":"start","resource":"demo.box:red","action":"flash"})";
    EXPECT_EQ(ask(list)["error"], "refused: this application does not offer its resources");
    EXPECT_EQ(ask(start)["error"], "refused: this application does not accept operations");
    app.serves_resources = true;
    EXPECT_EQ(ask(list)["ok"], true);
    // Offering resources does not open operations: start needs its own flag.
    EXPECT_EQ(ask(start)["ok"], false);
    app.serves_operations = true;
    EXPECT_EQ(ask(start)["outcome"], "started");
}

TEST_F(ActionServiceTest, OperationsAreStartedPolledAndCancelled)
{
    app.serves_resources = true;
    app.serves_operations = true;
    auto started = ask(R"({"op":"start","resource":"demo.box:blue","action":"flash","id":"a"})");
    ASSERT_EQ(started["outcome"], "started");
    EXPECT_EQ(started["id"], "a");
    std::string handle = started["handle"];
    // The handle is pasted in unescaped, so it must hold no quotes or backslashes. The first poll
    // already finds the flash completed.
    auto done = ask(R"({"op":"poll","handle":")" + handle + R"("})");
    EXPECT_EQ(done["outcome"], "completed");
    EXPECT_EQ(done["message"], "Blue box flashed");
    // Once reported, the handle is unknown: an error, not "still running".
    auto again = ask(R"({"op":"poll","handle":")" + handle + R"("})");
    EXPECT_EQ(again["outcome"], "unknown");
    EXPECT_EQ(again["ok"], false);
    EXPECT_EQ(ask(R"({"op":"poll","handle":"0000000000000000000000000000002a"})")["outcome"], "unknown");

    // A fresh handle, cancelled before any poll, since a poll would report completion and use the
    // handle up.
    auto second = ask(R"({"op":"start","resource":"demo.box:blue","action":"flash"})");
    auto cancelled = ask(R"({"op":"cancel","handle":")" + second["handle"].get<std::string>() + R"("})");
    EXPECT_EQ(cancelled["outcome"], "cancelled");
    // A cancel that takes effect still answers with ok false, so callers must read the outcome to
    // tell it from an error.
    EXPECT_EQ(cancelled["ok"], false);

    auto wrong_type = ask(R"({"op":"start","resource":"demo.box:blue","action":"flash","args":{"times":"two"}})");
    EXPECT_EQ(wrong_type["ok"], false);
    EXPECT_NE(wrong_type["error"].get<std::string>().find("invalid arguments"), std::string::npos) << wrong_type;

    auto resolved = ask(R"({"op":"resolve","resource":"demo.box:green"})");
    EXPECT_EQ(resolved["resource"]["actions"][0]["parameters"][0]["type"], "number");
    EXPECT_EQ(ask(R"({"op":"resolve","resource":"nope"})")["error"], "unknown resource \"nope\"");
}

} // namespace
} // namespace vesk_ui::launch
