// The Agent Models pane on the whole road, over the simulated machine's
// stand-in model manager: the pane's buttons and operations through the
// action host reach the manager, the manager's phases move and the pane
// follows them, and nothing waits for ever.

#include <gtest/gtest.h>

#include "actions/agent_operations.hpp"
#include "agent_models_app.hpp"
#include "catalogue/control_invoke.hpp"
#include "panes/agent_models/model_labels.hpp"

namespace {

using namespace agent_models_fixture;
using settings::actions::AgentModelOperation;
using Op = AgentModelOperation;
namespace am = settings::panes::agent_models;

// The seed without the recommended model installed, with the accelerator
// already active, so the recommended model can be set up.
std::string fresh_device()
{
    auto state = nlohmann::json::parse(slow_seed());
    auto& models = state["models"]["models"];
    models.erase(models.begin()); // the installed recommended model
    state["models"]["accelerator_setup"]["status"] = {{"state", "active"}};
    return state.dump();
}

TEST(AgentModelsApp, InstallsFromThePaneWithProgressAndCancelsTheDownload)
{
    AgentModelsApp app(fresh_device());
    ASSERT_NE(app.pane(), nullptr);
    EXPECT_EQ(app.pane()->model().service_state(), am::ServiceState::Available);

    // The licence is shown before anything changes.
    ASSERT_TRUE(app.click("agent-models-setup-local"));
    ASSERT_NE(app.button("agent-models-confirm-install"), nullptr);
    EXPECT_TRUE(app.shows("Llama 3.1 Community License"));
    EXPECT_TRUE(app.machine().model_entry(llama).is_null());

    ASSERT_TRUE(app.click("agent-models-confirm-install"));
    EXPECT_EQ(app.machine().model_entry(llama)["phase"]["state"], "downloading");
    EXPECT_EQ(*app.pane()->model().status_line(), "Model installation request accepted by the local model manager.");
    auto* bar = app.progress("Downloading Llama 3.1 8B Instruct");
    ASSERT_NE(bar, nullptr);
    EXPECT_LT(bar->fraction(), 0.25f);

    // The manager moves on; the next poll shows it.
    app.machine().age_work(2.0);
    app.next_poll();
    bar = app.progress("Downloading Llama 3.1 8B Instruct");
    ASSERT_NE(bar, nullptr);
    EXPECT_GE(bar->fraction(), 0.5f);
    EXPECT_LT(bar->fraction(), 0.75f);

    // Cancelling the download removes what was fetched.
    ASSERT_TRUE(app.click(am::local_action_button_id(llama, am::LocalModelAction::CancelDownload)));
    EXPECT_TRUE(app.machine().model_entry(llama).is_null());
    EXPECT_EQ(app.progress("Downloading Llama 3.1 8B Instruct"), nullptr);
}

TEST(AgentModelsApp, InstallFinishesAndPollingStops)
{
    AgentModelsApp app(fresh_device());
    ASSERT_TRUE(app.click("agent-models-setup-local"));
    ASSERT_TRUE(app.click("agent-models-confirm-install"));
    app.machine().age_work(5.0);
    app.next_poll();
    auto* bar = app.progress("Installing Llama 3.1 8B Instruct");
    ASSERT_NE(bar, nullptr);
    EXPECT_FLOAT_EQ(bar->fraction(), 0.5f);

    app.machine().age_work(7.0);
    app.next_poll();
    EXPECT_NE(app.button(am::local_action_button_id(llama, am::LocalModelAction::Start)), nullptr);
    // The seed's Qwen download went on from where it stood and ended too:
    // nothing is left to poll.
    EXPECT_NE(app.button(am::local_action_button_id(qwen, am::LocalModelAction::Start)), nullptr);
    EXPECT_FALSE(app.pane()->model().has_pending_work());
    EXPECT_FALSE(app.pane()->next_wake_deadline().has_value());
}

// Start and Stop pressed through the action host answer what the manager
// said to the request, once it has, not the line that it began.
TEST(AgentModelsApp, StartAndStopPressedThroughTheHostAnswerTheirOwnOutcome)
{
    AgentModelsApp app;
    const auto press = [&](am::LocalModelAction action) {
        return app.run(settings::actions::control_invoke_action_id,
                       "\"" + am::local_action_button_id(phi, action) + "\"");
    };
    auto started = press(am::LocalModelAction::Start);
    EXPECT_TRUE(started.succeeded) << started.text;
    EXPECT_EQ(started.text, "Start request accepted by the local model manager.");
    EXPECT_EQ(app.machine().model_entry(phi)["phase"]["running"], true);
    auto stopped = press(am::LocalModelAction::Stop);
    EXPECT_TRUE(stopped.succeeded) << stopped.text;
    EXPECT_EQ(stopped.text, "Stop request accepted by the local model manager.");
    EXPECT_EQ(app.machine().model_entry(phi)["phase"]["running"], false);
}

// Whether a model runs, or is installed, is decided by the job on what the
// manager holds when it runs: another program changed the model after the
// page read it, and a request for that state is answered "already", one for
// another state changes it.
TEST(AgentModelsApp, RequestsAreDecidedOnWhatTheManagerHoldsThen)
{
    AgentModelsApp app;
    ASSERT_EQ(app.machine().model_entry(phi)["phase"]["running"], false);
    const auto set_running = [&](bool running) {
        auto changed = app.machine().machine()->change("test.other", [&](sim::Json& state) -> vesk::Status {
            for (auto& entry : state["models"]["models"])
                if (entry["id"] == phi)
                    entry["phase"]["running"] = running;
            return {};
        });
        ASSERT_TRUE(changed.has_value());
    };
    struct Case {
        bool other_program_sets;
        Op operation;
        ActionOutcome outcome;
        bool running_after;
    };
    const Case cases[] = {
        {true, Op::Start{phi}, {true, "Phi-3.5 Mini is already running."}, true},
        {false, Op::Stop{phi}, {true, "Phi-3.5 Mini is already stopped."}, false},
        {true, Op::Stop{phi}, {true, "Stop request accepted by the local model manager."}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(settings::actions::operation_payload(c.operation));
        set_running(c.other_program_sets);
        EXPECT_EQ(app.run(c.operation), c.outcome);
        EXPECT_EQ(app.machine().model_entry(phi)["phase"]["running"], c.running_after);
    }
    // A failed install another program retried to the end is not
    // downloaded again.
    auto retried = app.machine().machine()->change("test.other", [&](sim::Json& state) -> vesk::Status {
        for (auto& entry : state["models"]["models"])
            if (entry["id"] == mistral)
                entry["phase"] = sim::Json{{"state", "ready"}, {"running", false}};
        return {};
    });
    ASSERT_TRUE(retried.has_value());
    EXPECT_EQ(app.run(Op{Op::Retry{mistral, "v0.3-q4km"}}),
              (ActionOutcome{true, "Mistral 7B Instruct is already installed."}));
    EXPECT_EQ(app.machine().model_entry(mistral)["phase"]["state"], "ready");
}

TEST(AgentModelsApp, ButtonsStartStopAndRemoveAfterConfirmation)
{
    AgentModelsApp app;
    ASSERT_TRUE(app.click(am::local_action_button_id(phi, am::LocalModelAction::Start)));
    EXPECT_EQ(app.machine().model_entry(phi)["phase"]["running"], true);
    ASSERT_TRUE(app.click(am::local_action_button_id(phi, am::LocalModelAction::Stop)));
    EXPECT_EQ(app.machine().model_entry(phi)["phase"]["running"], false);

    const auto remove = am::local_action_button_id(phi, am::LocalModelAction::Remove);
    ASSERT_TRUE(app.click(remove));
    EXPECT_FALSE(app.machine().model_entry(phi).is_null());
    ASSERT_NE(app.button(remove), nullptr);
    EXPECT_EQ(app.button(remove)->label(), "Confirm remove");
    ASSERT_TRUE(app.click(remove));
    EXPECT_TRUE(app.machine().model_entry(phi).is_null());
}

TEST(AgentModelsApp, OperationsThroughTheActionHostEndWithASentence)
{
    AgentModelsApp app;
    struct Case {
        Op operation;
        ActionOutcome outcome;
    };
    const Case cases[] = {
        {Op::Start{phi}, {true, "Start request accepted by the local model manager."}},
        {Op::Start{phi}, {true, "Phi-3.5 Mini is already running."}},
        {Op::Stop{phi}, {true, "Stop request accepted by the local model manager."}},
        {Op::Stop{phi}, {true, "Phi-3.5 Mini is already stopped."}},
        {Op::Start{"vesk/nothing"}, {false, "No local model with the id vesk/nothing is on this device."}},
        {Op::Start{qwen}, {false, "Could not start Qwen2-VL 7B: it is Downloading."}},
        {Op::Retry{mistral, "v0.2"},
         {false, "Could not retry Mistral 7B Instruct: revision v0.2 is not the one it is installed from."}},
        {Op::Install{llama, "old"},
         {false, "Could not install vesk/llama-3.1-8b-instruct-q4: it is not the model recommended for this device "
                 "at revision old."}},
        {Op::Install{llama, "2024-07-23-q4km"}, {true, "Llama 3.1 8B Instruct is already installed."}},
        {Op::StageAccelerator{}, {true, "Accelerator setup request accepted by the local model manager."}},
        {Op::StageAccelerator{}, {true, "Accelerator setup is already under way."}},
        {Op::Retry{mistral, "v0.3-q4km"}, {true, "Retry install request accepted by the local model manager."}},
        {Op::Remove{phi}, {true, "Remove\u2026 request accepted by the local model manager."}},
        {Op::Remove{phi}, {false, "No local model with the id vesk/phi-3.5-mini-q4 is on this device."}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(app.run(c.operation), c.outcome) << settings::actions::operation_payload(c.operation);
    EXPECT_EQ(app.machine().model_entry(mistral)["phase"]["state"], "downloading");
    EXPECT_TRUE(app.machine().model_entry(phi).is_null());
    // Every operation ended: the next one is not held back, and one that
    // reaches a freshly built pane waits for its first snapshot.
    app.app->select_pane(settings::sections::network);
    app.settle();
    EXPECT_EQ(app.run(Op{Op::Stop{llama}}), (ActionOutcome{true, "Stop request accepted by the local model manager."}));
}

TEST(AgentModelsApp, AnInstallFromTheHostOpensTheLicenceInsteadOfAcceptingIt)
{
    AgentModelsApp app(fresh_device());
    auto outcome = app.run(Op{Op::Install{llama, "2024-07-23-q4km"}});
    EXPECT_FALSE(outcome.succeeded);
    EXPECT_EQ(outcome.text, "Installing Llama 3.1 8B Instruct needs its license, Llama 3.1 Community License "
                            "(https://llama.meta.com/llama3_1/license/), accepted in Settings. Review it under Agent "
                            "Models and choose Accept license & download.");
    EXPECT_TRUE(app.machine().model_entry(llama).is_null());
    // The pane stands at the licence; the person accepts it there.
    ASSERT_NE(app.button("agent-models-confirm-install"), nullptr);
    ASSERT_TRUE(app.click("agent-models-confirm-install"));
    EXPECT_EQ(app.machine().model_entry(llama)["phase"]["state"], "downloading");
}

TEST(AgentModelsApp, WithoutTheManagerThePaneSaysSoAndOperationsFail)
{
    AgentModelsApp app;
    vesk::testing::ScopedEnv no_manager("PATH", "/nonexistent");
    // A fresh pane reads the snapshot again.
    app.app->select_pane(settings::sections::network);
    app.settle();
    app.app->select_pane(settings::sections::agent_models);
    app.settle();
    EXPECT_EQ(app.pane()->model().service_state(), am::ServiceState::Unavailable);
    EXPECT_NE(app.harness.find_by_id("agent-models-add-anthropic"), nullptr);
    auto outcome = app.run(Op{Op::Start{phi}});
    EXPECT_FALSE(outcome.succeeded);
    EXPECT_EQ(outcome.text,
              "Could not reach the local model service: model service is unavailable: program not found: "
              "vesk-model-manager");
}

TEST(AgentModelsApp, EveryControlHasANameForAssistiveTechnology)
{
    AgentModelsApp app;
    using ProviderOp = settings::actions::AgentProviderOperation;
    ASSERT_TRUE(app.run(ProviderOp{ProviderOp::Add{"anthropic"}}).succeeded);
    std::size_t controls = 0;
    std::vector<const vesk_ui::Widget*> open{app.pane()};
    while (!open.empty()) {
        const auto* widget = open.back();
        open.pop_back();
        for (const auto* child : widget->children())
            open.push_back(child);
        const auto kind = widget->type_name();
        if (kind != "Button" && kind != "TextInput" && kind != "ProgressBar")
            continue;
        auto node = widget->accessibility();
        ASSERT_TRUE(node.has_value()) << kind;
        EXPECT_FALSE(node->label.empty()) << kind << " " << widget->widget_id().value_or("");
        ++controls;
    }
    // The seed's models, the accelerator and the provider give many controls.
    EXPECT_GT(controls, 20u);
}

} // namespace
