#pragma once

// What the Updates pane's tests share: the seed machine kept in a temporary
// folder with its system root written and the stand-in programs
// ("systemctl", "bootc", "journalctl") first on PATH, as the application
// sets them up at start-up; and a "systemctl" that fails its changes on
// request, put in front of the stand-in.

#include "vesk_test_source_dir.hpp"
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "base/read_file.hpp"
#include "base/testing/scoped_env.hpp"
#include "sim/machine.hpp"
#include "sim/machine_mode.hpp"
#include "sim/state_json.hpp"
#include "sim/testing.hpp"

namespace updates_fixture {

inline constexpr std::chrono::seconds worker_limit{60};

inline std::filesystem::path fake_bin()
{
    return std::filesystem::path(vesk_test_source_dir()) / "../../tests/panes/updates/fixtures/bin";
}

// The seed with every delay at zero, changed by `edit`.
inline std::string seed_text(const std::function<void(sim::Json&)>& edit = {})
{
    return sim::testing::seed_text_without_delays(edit);
}

inline std::string path_with(const std::filesystem::path& first)
{
    const char* old = std::getenv("PATH");
    return first.string() + ":" + (old ? old : "/usr/bin:/bin");
}

class UpdatesMachine {
public:
    explicit UpdatesMachine(const std::string& text = seed_text())
        : state_file_(dir_.path() / "state" / "sim-machine.json"), root_(dir_.path() / "state" / "sim-root"),
          machine_(sim::testing::machine_in_file(text, state_file_)), installed_(install()),
          state_("VESK_SIM_STATE", state_file_.string()), system_root_("VESK_SYSTEM_ROOT", root_.string()),
          path_("PATH", path_with(root_ / "usr" / "bin")),
          real_systemctl_("VESK_TEST_REAL_SYSTEMCTL", (root_ / "usr" / "bin" / "systemctl").string())
    {
    }

    // Changes of "systemctl" fail as `mode` says: "exit" (a message and
    // status 1), "silent" (status 1, nothing said), "garbage" (control bytes
    // and invalid UTF-8), "flood" (more output than the cap), "slow" (20 s).
    void fail_systemctl_changes(const char* mode)
    {
        fake_mode_.emplace("FAKE_SYSTEMCTL", mode);
        if (!fake_path_) {
            // Run from the test's own folder, as tests run no program from
            // elsewhere.
            const auto bin = dir_.path() / "fake-bin";
            std::filesystem::create_directories(bin);
            std::filesystem::copy_file(fake_bin() / "systemctl", bin / "systemctl");
            fake_path_.emplace("PATH", path_with(bin));
        }
    }

    std::shared_ptr<sim::Machine> machine() const { return machine_; }
    sim::Json updates() const
    {
        auto text = vesk::read_file(state_file_);
        return text ? sim::Json::parse(*text)["updates"] : sim::Json();
    }
    std::string policy_file() const
    {
        auto text = vesk::read_file(root_ / "var/lib/vesk/update-policy");
        return text ? *text : std::string();
    }

private:
    bool install()
    {
        auto tool = sim::stand_in_tool();
        EXPECT_TRUE(tool) << (tool ? "" : tool.error().text);
        if (!tool)
            return false;
        auto installed = sim::install_stand_ins(root_, *tool);
        EXPECT_TRUE(installed);
        auto written = machine_->publish_system_root(root_);
        EXPECT_TRUE(written);
        return installed && written;
    }

    sim::testing::TempDir dir_;
    std::filesystem::path state_file_;
    std::filesystem::path root_;
    std::shared_ptr<sim::Machine> machine_;
    bool installed_;
    vesk::testing::ScopedEnv state_;
    vesk::testing::ScopedEnv system_root_;
    vesk::testing::ScopedEnv path_;
    vesk::testing::ScopedEnv real_systemctl_;
    std::optional<vesk::testing::ScopedEnv> fake_mode_;
    std::optional<vesk::testing::ScopedEnv> fake_path_;
};

} // namespace updates_fixture
