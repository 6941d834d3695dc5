// The model manager as a bounded command: the command lines, how exit status
// and output become results, and a stop that ends a command at once. A small
// fake program on PATH stands in for the manager.

#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "base/read_file.hpp"
#include "base/testing/scoped_env.hpp"
#include "base/testing/temp_dir.hpp"
#include "areas/agent_models/background_call.hpp"
#include "areas/agent_models/model_service.hpp"

namespace {

namespace fs = std::filesystem;
using namespace settings::areas::agent_models;

// A fake manager that records its arguments (one per line) and answers with
// the given script body.
class FakeManager {
public:
    // The fake's directory comes first on PATH, so it is found before an installed manager. The
    // system directories stay for the commands the script bodies use, such as touch and sleep.
    explicit FakeManager(std::string_view body)
        : path_("PATH", (dir_.path() / "bin").string() + ":/usr/bin:/bin")
    {
        fs::create_directories(dir_.path() / "bin");
        const auto program = dir_.path() / "bin" / "vesk-model-manager";
        std::ofstream out(program);
        // The arguments are written before the body runs, so they are recorded even when the body
        // fails or never ends. Each call overwrites the file, which therefore holds the last call
        // only.
        out << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << args_file().string() << "'\n" << body << "\n";
        // Closed before anything runs it: the text has to be flushed, and Linux can refuse to
        // execute a file that is open for writing.
        out.close();
        fs::permissions(program, fs::perms::owner_all);
    }
    fs::path args_file() const { return dir_.path() / "args"; }
    // Empty when the fake was never run.
    std::string args() const { return vesk::read_file(args_file()).value_or(""); }
    fs::path dir() const { return dir_.path(); }

private:
    // Must stay before path_, whose initializer reads the directory's path.
    vesk::testing::TempDir dir_;
    vesk::testing::ScopedEnv path_;
};

TEST(ModelManagerService, SnapshotOutputBecomesADocumentOrAnError)
{
    struct Case {
        std::string_view body;
        std::string_view error; // empty: success
    };
    // No output at all is an invalid document, and a complete document does not count when the
    // exit status is 1. The line ending of the error output is trimmed.
    const Case cases[] = {
        {R"(echo '{"hardware":{"fit":"tight","memory_gib":8,"accelerator":"none","reason":"r"}}')", ""},
        {"exit 0", "model service returned invalid status: "},
        {"exit 3", ""},
        {R"(printf 'manager is busy\r\n' >&2; exit 1)", "manager is busy"},
        {R"(echo '{"hardware":{"fit":"good","memory_gib":1,"accelerator":"a","reason":"r"}}'; echo no >&2; exit 1)",
         "no"},
    };
    for (const auto& c : cases) {
        FakeManager fake(c.body);
        auto snapshot = ModelManagerService().snapshot({});
        // An empty error means success only for a body that starts with echo. "exit 3" has one
        // too, and there the call must fail with an empty text. An expected error that ends in ":
        // " is compared as a prefix, because the reader's own message follows it.
        if (c.body.starts_with("echo") && c.error.empty()) {
            ASSERT_TRUE(snapshot) << snapshot.error().text;
            EXPECT_EQ(snapshot->hardware.fit, HardwareFit::Tight);
        } else {
            ASSERT_FALSE(snapshot) << c.body;
            if (c.error.empty())
                EXPECT_EQ(snapshot.error().text, "") << c.body;
            else if (c.error.ends_with(": "))
                EXPECT_TRUE(snapshot.error().text.starts_with(c.error)) << snapshot.error().text;
            else
                EXPECT_EQ(snapshot.error().text, c.error) << c.body;
        }
        EXPECT_EQ(fake.args(), "snapshot\n--format\njson\n");
    }
}

TEST(ModelManagerService, LongStandardErrorIsCutAndCleaned)
{
    // The script prints an escape character, 600 letters, a space and a newline. Exactly 512
    // letters must remain, so the dropped escape character does not count towards the limit.
    FakeManager fake("{ printf '\\033'; i=0; while [ $i -lt 600 ]; do printf a; i=$((i+1)); done; printf ' \\n'; } >&2; exit 1");
    auto snapshot = ModelManagerService().snapshot({});
    ASSERT_FALSE(snapshot);
    EXPECT_EQ(snapshot.error().text, std::string(512, 'a'));
}

TEST(ModelManagerService, RequestsPassTheirArgumentsAsTheyStand)
{
    // The id looks like an option and contains a space; it must still arrive as one argument after
    // --model.
    LocalModelPackage package;
    package.id = "--evil id";
    package.revision = "r 1";
    // Each row holds a request, the argument lines the fake must record and the text expected when
    // the manager refuses.
    struct Case {
        std::function<vesk::Status(const ModelManagerService&)> call;
        std::string_view args;
        std::string_view refusal;
    };
    const Case cases[] = {
        {[&](const auto& s) { return s.install(package, {}); },
         "install\n--model\n--evil id\n--revision\nr 1\n--accept-license\n", "model service refused the installation"},
        {[](const auto& s) { return s.start("--x", {}); }, "start\n--model\n--x\n", "model service refused start"},
        {[](const auto& s) { return s.stop("m", {}); }, "stop\n--model\nm\n", "model service refused stop"},
        {[](const auto& s) { return s.remove("m", {}); }, "remove\n--model\nm\n", "model service refused remove"},
        {[](const auto& s) { return s.stage_accelerator({}); }, "stage-accelerator\n",
         "accelerator setup service refused the request"},
    };
    // Every request runs twice. With exit status 0 the output is ignored, even if it is not a
    // document; with status 1 and nothing on standard error the fixed text for that request is the
    // result.
    for (const auto& c : cases) {
        {
            FakeManager fake("echo whatever; exit 0");
            EXPECT_TRUE(c.call(ModelManagerService())) << c.args;
            EXPECT_EQ(fake.args(), c.args);
        }
        FakeManager refusing("echo '{}'; exit 1");
        auto refused = c.call(ModelManagerService());
        ASSERT_FALSE(refused) << c.args;
        EXPECT_EQ(refused.error().text, c.refusal);
    }
}

TEST(ModelManagerService, WithoutTheProgramEveryCallSaysTheServiceIsUnavailable)
{
    vesk::testing::TempDir empty;
    // PATH is this one empty directory, so even an installed manager cannot be found.
    vesk::testing::ScopedEnv path("PATH", empty.path().string());
    auto snapshot = ModelManagerService().snapshot({});
    ASSERT_FALSE(snapshot);
    EXPECT_EQ(snapshot.error().text, "model service is unavailable: program not found: vesk-model-manager");
    auto started = ModelManagerService().start("m", {});
    ASSERT_FALSE(started);
    EXPECT_TRUE(started.error().text.starts_with("model service is unavailable: ")) << started.error().text;
}

TEST(ModelManagerService, AStopEndsTheRunningCommand)
{
    // The fake marks that it runs, then waits far longer than any test.
    vesk::testing::TempDir marks;
    const auto started_mark = marks.path() / "started";
    // exec puts the sleep in the shell's own process, so ending that process leaves no sleeping
    // child behind.
    FakeManager waiting("touch '" + started_mark.string() + "'; exec sleep 600");
    auto call = BackgroundCall<vesk::Status>::start(
        [](std::stop_token stop) { return ModelManagerService().install(LocalModelPackage{}, stop); }, {});
    ASSERT_TRUE(call);
    // Waits for the command to be running (an event), not for a time.
    for (int i = 0; i < 20000 && !fs::exists(started_mark); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The loop also ends after 20000 rounds without the mark, so the mark is checked again. A stop
    // requested before the command runs would not test ending a running one.
    ASSERT_TRUE(fs::exists(started_mark));
    call->request_stop();
    // 20 s is far below the 600 s sleep, so a finished call was ended by the stop and not by the
    // sleep running out.
    ASSERT_TRUE(call->wait(std::chrono::seconds(20)));
    auto result = call->try_receive();
    ASSERT_TRUE(result);
    // The outer check is that a result arrived, this one that the install itself failed. Its text
    // must be the one for a stop, not the manager's refusal.
    ASSERT_FALSE(*result);
    EXPECT_EQ(result->error().text, stopped_text);
}

} // namespace
