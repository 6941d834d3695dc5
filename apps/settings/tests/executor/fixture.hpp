#pragma once

// An executor over the seed machine, with a recording stand-in for the
// application object and every file under a fresh folder.

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "account_probe/account_probe.hpp"
#include "executor/operation_executor.hpp"
#include "media/services.hpp"
#include "os_actions/services.hpp"
#include "sim/machine.hpp"
#include "base/testing/scoped_env.hpp"
#include "sim/testing.hpp"
#include "sim_backend/services.hpp"
#include "vesk_ui/wake.hpp"

namespace settings::executor::testing {

struct RecordingHost final : ExecutorHost {
    std::vector<PaneId> selected;
    int rebuilds = 0;
    int reloads = 0;
    int dirty_marks = 0;
    bool panes_ready = true;

    void select_pane(PaneId section) override { selected.push_back(section); }
    void rebuild() override { ++rebuilds; }
    void reload_accounts() override { ++reloads; }
    void mark_structure_dirty() override { ++dirty_marks; }
    bool pane_performs_commands(PaneId) const override { return panes_ready; }

    std::optional<PaneId> last_selected() const
    {
        if (selected.empty())
            return std::nullopt;
        return selected.back();
    }
};

// Outputs of the display hardware snapshot the checks see.
inline settings_store::hardware::DisplayHardwareSnapshot fixture_displays()
{
    settings_store::hardware::OutputDescriptor built_in;
    built_in.connector = "eDP-1";
    built_in.built_in = true;
    built_in.modes = {{2256, 1504, 60000}, {1920, 1200, 60000}};
    built_in.color_profiles = {"srgb", "raw"}; // "raw" has no name
    built_in.color_profile_names = {{"srgb", "Standard RGB"}};
    built_in.vrr_supported = true;
    return {{{"card0", {built_in}}}};
}

class ExecutorFixture : public ::testing::Test {
protected:
    ExecutorFixture()
        : machine(sim::testing::machine_from(sim::Machine::seed_text())),
          services(std::make_shared<os_actions::Services>(sim_backend::services_over(machine))),
          media_services(sim_backend::media_services_over(machine))
    {
        // Accounts are read from the system root the machine keeps.
        EXPECT_TRUE(machine->publish_system_root(dir.path() / "root"));
        make_executor();
    }

    LiveSources sources()
    {
        return LiveSources{
            .services = services,
            .audio = media_services.enumerator,
            .display_snapshot = [this] { return displays; },
            .local_users = [] { return local_login_accounts(); },
        };
    }

    ExecutorServices executor_services()
    {
        ExecutorServices out;
        out.live = std::make_shared<ServicesLiveState>(sources());
        out.immediate.settings_file = settings_file();
        out.immediate.time = services->time;
        out.account_probe = probe;
        out.accounts_root = dir.path() / "accounts";
        out.provider_config_file = dir.path() / "agent-providers.json";
        out.provider_vault_dir = dir.path() / "provider-vault";
        return out;
    }

    void make_executor() { use_executor(executor_services()); }

    void use_executor(ExecutorServices with)
    {
        executor.reset();
        executor = std::make_unique<OperationExecutor>(host, cells, std::move(with));
        executor->set_wake([wake = wake] { wake.wake(); });
    }

    // Waits, on the worker's wake, until the executor has taken the answer
    // of the check or change it handed to its worker.
    void settle()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (executor->awaiting_device()) {
            const auto seen = wake.wake_count();
            if (executor->collect())
                continue;
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the executor's worker never answered";
            wake.wait(seen, deadline);
        }
    }

    // The refusal of a request as its caller hears it: from the start, or
    // from the poll once the check on the worker has refused it.
    std::string refusal_of(const vesk_ui::StartOutcome& outcome)
    {
        if (const auto* failed = std::get_if<vesk_ui::StartOutcome::Failed>(&outcome.value))
            return failed->text;
        settle();
        if (executor->operation_running())
            return "<not a failure>";
        auto polled = executor->poll(handle, false);
        if (const auto* failed = std::get_if<vesk_ui::PollOutcome::Failed>(&polled.value))
            return failed->message;
        return "<not a failure>";
    }

    std::filesystem::path settings_file() const { return dir.path() / "settings.json"; }

    vesk_ui::StartOutcome start(std::string_view action_id, std::string_view payload, std::uint8_t kind = 1)
    {
        return executor->start(kind, action_id, payload, handle);
    }

    sim::testing::TempDir dir;
    vesk::testing::ScopedEnv system_root{"VESK_SYSTEM_ROOT", (dir.path() / "root").string()};
    vesk::testing::ScopedEnv session_user{"USER", "ada"};
    std::shared_ptr<sim::Machine> machine;
    std::shared_ptr<os_actions::Services> services;
    media::Services media_services;
    std::optional<settings_store::hardware::DisplayHardwareSnapshot> displays = fixture_displays();
    std::shared_ptr<AccountProbe> probe = std::make_shared<account_probe::NetworkProbe>();
    RecordingHost host;
    ExecutorCells cells;
    vesk_ui::OperationHandle handle{7, 11};
    vesk_ui::WakeHandle wake;
    std::unique_ptr<OperationExecutor> executor;
};

inline bool started(const vesk_ui::StartOutcome& outcome)
{
    return std::holds_alternative<vesk_ui::StartOutcome::Started>(outcome.value);
}

inline std::string failure_text(const vesk_ui::StartOutcome& outcome)
{
    if (const auto* failed = std::get_if<vesk_ui::StartOutcome::Failed>(&outcome.value))
        return failed->text;
    return "<not a failure>";
}

// A readable, stable name for a row of a table of requests: its position and
// the operation's variant ("3_SetProfile" for {"SetProfile":{...}} or
// "SetProfile" alone). Only letters, digits and underscores.
inline std::string case_name(std::size_t index, std::string_view payload, std::string_view prefix = {})
{
    std::string name = std::to_string(index) + "_";
    if (!prefix.empty())
        name.append(prefix).append("_");
    const auto open = payload.find('"');
    const auto close = open == std::string_view::npos ? open : payload.find('"', open + 1);
    if (close != std::string_view::npos)
        name.append(payload.substr(open + 1, close - open - 1));
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

} // namespace settings::executor::testing
