/*
 * Builds a simulated machine from a JSON seed, keeps its state in a file under an isolated home,
 * and sets the environment variables that lead programs to it while the object lives. A test and
 * the pane's model manager therefore share one state: the test moves jobs forward with age_work
 * and looks at results with model_entry. Construction order matters, since the paths come from the
 * home and the tools are installed before PATH names their directory.
 */
#pragma once

// The seed machine kept in a file, with its stand-in "vesk-model-manager"
// first on PATH, as the application finds it on the simulated machine.
// Long work takes ten minutes a step, so a test moves the recorded start
// back instead of waiting.

#include <chrono>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/testing/scoped_env.hpp"
#include "sim/machine_mode.hpp"
#include "sim/testing.hpp"
#include "test_support.hpp"

namespace agent_models_fixture {

inline constexpr std::int64_t step_ms = 600000;
// An upper bound on waiting for a pane's calls, not a delay: a wait that ends sooner costs
// nothing.
inline constexpr std::chrono::seconds call_limit{20};

inline const std::string phi = "vesk/phi-3.5-mini-q4";
inline const std::string llama = "vesk/llama-3.1-8b-instruct-q4";
inline const std::string qwen = "vesk/qwen2-vl-7b-q4";
inline const std::string mistral = "vesk/mistral-7b-instruct-q4";

inline std::string slow_seed()
{
    return sim::testing::seed_text_without_delays(
        [](sim::Json& seed) { seed["sim_delays_ms"]["system_step"] = step_ms; });
}

inline std::string path_with(const std::filesystem::path& bin)
{
    const char* inherited = std::getenv("PATH");
    return bin.string() + ":" + (inherited != nullptr ? inherited : "/usr/bin:/bin");
}

class StandInMachine {
public:
    explicit StandInMachine(const std::string& state = slow_seed())
        : state_file_(home_.path() / "state" / "vesk" / "sim-machine.json"),
          root_(home_.path() / "state" / "vesk" / "sim-root"),
          machine_(sim::testing::machine_in_file(state, state_file_)),
          installed_(install()),
          state_env_("VESK_SIM_STATE", state_file_.string()),
          root_env_("VESK_SYSTEM_ROOT", root_.string()),
          path_env_("PATH", path_with(root_ / "usr" / "bin"))
    {
    }

    std::shared_ptr<sim::Machine> machine() const { return machine_; }
    const std::filesystem::path& home() const { return home_.path(); }

    // Moves the start of recorded work back by `steps` steps.
    void age_work(double steps) const
    {
        auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
        // With steps = 2.0 a job's start lands 1,200,000 ms before now. The start is set from the
        // present, not shifted from its old value, so two calls do not add up: 5.0 and then 7.0
        // leave the job seven steps old.
        auto changed = machine_->change("test.age", [&](sim::Json& state) -> vesk::Status {
            auto& models = state["models"];
            for (auto& entry : models["models"])
                if (entry.contains("job"))
                    entry["job"]["started_ms"] = now - static_cast<std::int64_t>(steps * step_ms);
            if (models["accelerator_setup"].contains("job"))
                models["accelerator_setup"]["job"]["started_ms"] = now - static_cast<std::int64_t>(steps * step_ms);
            return {};
        });
        EXPECT_TRUE(changed.has_value());
    }

    // The model's entry in the machine's state, null when it has none.
    nlohmann::json model_entry(const std::string& id) const
    {
        (void)machine_->reload();
        // Stays null when no entry has the id, which is how tests see that a model was removed or
        // never installed.
        nlohmann::json found;
        (void)machine_->change("test.read", [&](sim::Json& state) -> vesk::Status {
            for (const auto& entry : state["models"]["models"])
                if (entry["id"] == id)
                    found = entry;
            return {};
        });
        return found;
    }

private:
    // Runs as a member initializer, so it needs root_ to be set already. Failures are reported
    // with EXPECT because ASSERT cannot be used in a function that returns a value.
    bool install()
    {
        auto tool = sim::stand_in_tool();
        EXPECT_TRUE(tool.has_value()) << (tool ? "" : tool.error().text);
        if (!tool)
            return false;
        auto done = sim::install_stand_ins(root_, *tool);
        EXPECT_TRUE(done.has_value());
        return done.has_value();
    }

    // Members are initialized in this order and destroyed in reverse: the environment is restored
    // first, and the home goes last, after everything that refers to paths inside it.
    settings::testing::IsolatedHome home_;
    std::filesystem::path state_file_;
    std::filesystem::path root_;
    std::shared_ptr<sim::Machine> machine_;
    bool installed_;
    vesk::testing::ScopedEnv state_env_;
    vesk::testing::ScopedEnv root_env_;
    vesk::testing::ScopedEnv path_env_;
};

} // namespace agent_models_fixture
