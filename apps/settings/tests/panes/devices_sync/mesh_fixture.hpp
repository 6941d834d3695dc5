/*
 * Builds a simulated machine in a temporary folder, points the process environment at it and runs
 * the settings application over it inside a test harness. A seed text becomes the machine's state
 * file, from which the system root is published; tests then read results back from those files or
 * from the pane's model. Construction order carries the setup: environment before machine, machine
 * and workspace list before application. Operations are driven by drawing frames until the pane is
 * idle or an outcome arrives.
 */
#pragma once

// What the Devices & Sync tests share: the seed machine kept in a temporary
// folder with its system root written (relay configuration, identity root
// with the signed fleet, home peers) and the stand-in tools installed there,
// as the application sets them up at start-up; the workspace list in the
// isolated configuration root; and the application on the Devices & Sync
// section, polled until its tools have finished.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <variant>

#include <gtest/gtest.h>

#include "actions/operation_kind.hpp"
#include "base/read_file.hpp"
#include "base/testing/scoped_env.hpp"
#include "panes/devices_sync/devices_sync_pane.hpp"
#include "sim/machine.hpp"
#include "sim/machine_mode.hpp"
#include "sim/state_json.hpp"
#include "sim/testing.hpp"
#include "test_support.hpp"
#include "vesk_ui/testing/harness.hpp"

namespace mesh_fixture {

// An upper bound and not a delay: each wait that uses it ends as soon as its condition holds.
inline constexpr std::chrono::seconds tool_limit{60};

// A second home server, "Garage NAS", that is not reachable.
inline constexpr std::string_view garage_device = "08557d367b79e53b94311585ae3468d3b2d3043a8cd2386ffee69f449aa5e990";
inline constexpr std::string_view garage_service = "cf2aece1dcf5dfe79980da172b294020ad3695801c9eb3c602c9996f6694f2f3";

// Makes the seed with two home servers. The caller's edit runs last and receives the whole seed,
// so it can also change or remove what was added here, as when a test sets mesh.relay.role to
// "interactive".
inline std::string seed_text(const std::function<void(sim::Json&)>& edit = {})
{
    return sim::testing::seed_text_without_delays([&](sim::Json& seed) {
        auto& mesh = seed["mesh"];
        // Plain auto takes a copy, so the first home server stays as it is; fields not set below
        // keep that server's values.
        auto garage = mesh["home_peers"][0];
        garage["device_node_id"] = garage_device;
        garage["relay_service_node_id"] = garage_service;
        garage["label"] = "Garage NAS";
        garage["relay_workspace_ids"] = sim::Json::array({7310});
        mesh["home_peers"].push_back(garage);
        // Status entries are keyed by device id, so this one must use the same id as the peer
        // above.
        mesh["peer_status"][std::string(garage_device)] = {{"reachable", false}, {"files_ready", false},
                                                           {"decommissioned", false}};
        if (edit)
            edit(seed);
    });
}

// Puts the given folder ahead of the inherited PATH, so its tools are found before the host's of
// the same name. With PATH unset, a folder /r/usr/bin gives /r/usr/bin:/usr/bin:/bin.
inline std::string path_with(const std::filesystem::path& first)
{
    const char* old = std::getenv("PATH");
    return first.string() + ":" + (old ? old : "/usr/bin:/bin");
}

inline void write(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Owns the temporary folder, the environment settings and the machine. Members are initialised in
// the order they are declared, so keep dir_ first, since the paths derive from it, and machine_
// last, so that the variables are set before the machine is made and remain until it has been
// released.
class MeshMachine {
public:
    explicit MeshMachine(const std::string& text = seed_text())
        : state_file_(dir_.path() / "state" / "sim-machine.json"), root_(dir_.path() / "state" / "sim-root"),
          state_("VESK_SIM_STATE", state_file_.string()), system_root_("VESK_SYSTEM_ROOT", root_.string()),
          path_("PATH", path_with(root_ / "usr" / "bin")),
          identity_("VESK_IDENTITY_ROOT", (root_ / "var/lib/vesk").string()),
          machine_(sim::testing::machine_in_file(text, state_file_))
    {
        auto tool = sim::stand_in_tool();
        EXPECT_TRUE(tool) << (tool ? "" : tool.error().text);
        if (tool) {
            EXPECT_TRUE(sim::install_stand_ins(root_, *tool));
        }
        EXPECT_TRUE(machine_->publish_system_root(root_));
    }

    std::shared_ptr<sim::Machine> machine() const { return machine_; }
    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path identity_root() const { return root_ / "var/lib/vesk"; }
    std::filesystem::path fleet_file() const { return identity_root() / "fleets" / "ada.json"; }

    // Reads the state file afresh on each call, so it shows what has reached the disk; an
    // unreadable file gives a null value.
    sim::Json mesh() const
    {
        auto text = vesk::read_file(state_file_);
        return text ? sim::Json::parse(*text)["mesh"] : sim::Json();
    }
    std::string file(std::string_view system_path) const
    {
        // relative_path drops the leading slash. Joining root_ with "/etc/x" directly would yield
        // "/etc/x" on the host, because an absolute right-hand side replaces the left.
        auto text = vesk::read_file(root_ / std::filesystem::path(system_path).relative_path());
        return text ? *text : std::string();
    }
    // Hands the callback only the "mesh" part of the state, unlike seed_text, whose callback gets
    // the whole seed.
    void edit(const std::function<void(sim::Json&)>& change)
    {
        auto done = machine_->change("test.edit", [&](sim::Json& state) -> vesk::Status {
            change(state["mesh"]);
            return {};
        });
        EXPECT_TRUE(done);
    }
    // A tool of the desktop replaced by a script (run by its absolute path).
    void replace_tool(std::string_view system_path, const std::string& script)
    {
        auto path = root_ / std::filesystem::path(system_path).relative_path();
        // Removed first and not overwritten: were the entry a symbolic link, writing would go
        // through it and change its target.
        std::filesystem::remove(path);
        write(path, "#!/bin/sh\n" + script + "\n");
        // A newly written file has no execute permission, which the script needs to be run by
        // path.
        std::filesystem::permissions(path, std::filesystem::perms(0755));
    }

private:
    sim::testing::TempDir dir_;
    std::filesystem::path state_file_;
    std::filesystem::path root_;
    vesk::testing::ScopedEnv state_;
    vesk::testing::ScopedEnv system_root_;
    vesk::testing::ScopedEnv path_;
    vesk::testing::ScopedEnv identity_;
    std::shared_ptr<sim::Machine> machine_;
};

// Turns an outcome into one string that a test can compare, such as "ok: Home server renamed.";
// anything neither completed nor failed reads "pending".
inline std::string said(const vesk_ui::PollOutcome& outcome)
{
    if (const auto* done = std::get_if<vesk_ui::PollOutcome::Completed>(&outcome.value))
        return "ok: " + done->message;
    if (const auto* failed = std::get_if<vesk_ui::PollOutcome::Failed>(&outcome.value))
        return "failed: " + failed->message;
    return "pending";
}

// The application on the Devices & Sync section over the machine above.
class MeshApp : public ::testing::Test {
protected:
    explicit MeshApp(const std::string& text = seed_text(), const std::function<void(MeshMachine&)>& before = {})
        : system(text), prepared(prepare(before)),
          harness(
              settings::testing::application_over(system.machine(), settings::sections::devices_sync, &app),
              options())
    {
        settle();
    }

    static vesk_ui::testing::HarnessOptions options()
    {
        auto options = settings::testing::AppHarness::default_options();
        options.viewport.height = 7000.0;
        return options;
    }

    // Runs as the initialiser of prepared, which places it after system and before harness: the
    // workspace list and any replaced tools are there before the application is created. The
    // returned true only gives that member a value.
    bool prepare(const std::function<void(MeshMachine&)>& before)
    {
        // The workspace list other desktop components keep.
        auto list = system.mesh()["workspace_state"];
        write(home.path() / "config" / "vesk" / "state.json", list.dump());
        if (before)
            before(system);
        return true;
    }

    // Looks the pane up on each call and keeps no pointer to it between frames.
    settings::panes::DeviceMeshPane& pane()
    {
        auto found = harness.find_by_type("DeviceMeshPane");
        EXPECT_EQ(found.size(), 1u);
        return *dynamic_cast<settings::panes::DeviceMeshPane*>(found.front());
    }
    const settings::panes::device_mesh::MeshModel& model() { return pane().model(); }

    // Frames until the pane's tools have ended and no operation a click
    // started is still on its way through the executor to the pane: waited
    // for as events, however long a busy machine takes to deliver them.
    void settle()
    {
        EXPECT_TRUE(harness.run_until(
            [&] {
                return !model().busy() && !app->operation_executor().awaiting_device() &&
                       harness.runtime().control_operations().empty();
            },
            tool_limit));
        harness.run_until_settled(20);
    }

    // Starts an operation and reports how it ended: "refused: " with the reason, "done at once",
    // the text from said, or "pending" once tool_limit has passed. It does not settle the page
    // afterwards.
    std::string start(std::string_view payload)
    {
        auto started = harness.start_operation(settings::actions::operation_kind::effect,
                                               "settings.device-mesh-operation", payload);
        if (auto* failed = std::get_if<vesk_ui::StartOutcome::Failed>(&started.outcome.value))
            return "refused: " + failed->text;
        if (std::holds_alternative<vesk_ui::StartOutcome::Completed>(started.outcome.value))
            return "done at once";
        auto deadline = std::chrono::steady_clock::now() + tool_limit;
        while (std::chrono::steady_clock::now() < deadline) {
            auto outcome = harness.poll(started.handle);
            if (!outcome.is_none())
                return said(outcome);
            harness.frame();
            std::this_thread::yield();
        }
        return "pending";
    }

    // Settles even when no widget has the id, and returns whether the click found its target.
    bool click(std::string_view id)
    {
        bool clicked = harness.click_id(id);
        settle();
        return clicked;
    }

    bool shows(std::string_view label) { return harness.find_by_label(label) != nullptr; }

    settings::testing::IsolatedHome home;
    MeshMachine system;
    bool prepared;
    // Filled in through the pointer passed while harness is being initialised, so it must stay
    // declared above harness; below it, the nullptr initialiser would run later and wipe the
    // value.
    settings::SettingsApp* app = nullptr;
    vesk_ui::testing::Harness harness;
};

} // namespace mesh_fixture
