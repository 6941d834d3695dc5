#pragma once

// The whole application over the stand-in machine, with the Agent Models
// section selected, and the steps its tests repeat: waiting for the pane's
// calls to the model manager, clicking, and running an operation through
// the action host to its outcome.

#include <algorithm>
#include <string>
#include <string_view>

#include "actions/operation_encoding.hpp"
#include "agent_models_fixture.hpp"
#include "panes/agent_models/agent_models_pane.hpp"
#include "settings_app.hpp"
#include "vesk_ui/testing/harness.hpp"
#include "vesk_ui/widgets/button.hpp"
#include "vesk_ui/widgets/progress_bar.hpp"
#include "vesk_ui/widgets/text.hpp"

namespace agent_models_fixture {

// The kind of an operation that changes something.
inline constexpr std::uint8_t effect_kind = 1;

struct ActionOutcome {
    bool succeeded;
    std::string text;
    friend bool operator==(const ActionOutcome&, const ActionOutcome&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const ActionOutcome& outcome)
{
    return out << (outcome.succeeded ? "succeeded: " : "failed: ") << outcome.text;
}

// Tall enough that every card is on screen: clicks land where a person's
// would after scrolling.
inline vesk_ui::testing::HarnessOptions tall_window()
{
    auto options = settings::testing::AppHarness::default_options();
    options.viewport.height = 6000.0;
    return options;
}

class AgentModelsApp {
public:
    explicit AgentModelsApp(const std::string& state = slow_seed(),
                            vesk_ui::testing::HarnessOptions options = tall_window())
        : machine_(state),
          harness([this]() -> vesk_ui::WidgetBox {
              auto made = settings::SettingsApp::create_over(machine_.machine());
              app = made.get();
              return made;
          },
                  options)
    {
        app->select_pane(settings::sections::agent_models);
        settle();
    }
    ~AgentModelsApp()
    {
        // Nothing of the pane's may still run when the environment goes.
        if (auto* p = pane())
            (void)p->model().wait_for_calls(call_limit);
    }

    const StandInMachine& machine() const { return machine_; }

    settings::panes::AgentModelsPane* pane()
    {
        auto found = harness.find_by_type("AgentModelsPane");
        return found.empty() ? nullptr : dynamic_cast<settings::panes::AgentModelsPane*>(found.front());
    }

    // Frames until the pane has taken every answer of its calls and the
    // tree is still. An answer that has arrived is not yet shown: the frame
    // that takes it may start the read it asks for, so only a pane with no
    // call left at the end of a round is at rest.
    void settle()
    {
        for (int round = 0; round < 50; ++round) {
            if (auto* p = pane()) {
                EXPECT_TRUE(p->model().wait_for_calls(call_limit));
            }
            harness.run_until_settled(20);
            auto* p = pane();
            if (p == nullptr || p->model().at_rest())
                return;
        }
        ADD_FAILURE() << "the Agent Models pane's calls did not come to rest";
    }

    // The time moves past the next poll, and the read it starts is shown.
    void next_poll()
    {
        harness.advance(settings::panes::agent_models::poll_interval);
        harness.frame();
        settle();
    }

    // A button is activated as assistive technology would, in one step: a
    // pointer's press and release are two frames, and a poll of the manager
    // that rebuilds the page between them would swallow the click.
    bool click(std::string_view id)
    {
        bool clicked = false;
        if (auto* found = button(id))
            clicked = found->perform_action(vesk_ui::AccessibilityAction::activate());
        else
            clicked = harness.click_id(id);
        settle();
        return clicked;
    }

    vesk_ui::Button* button(std::string_view id) { return dynamic_cast<vesk_ui::Button*>(harness.find_by_id(id)); }

    vesk_ui::ProgressBar* progress(std::string_view label)
    {
        for (auto* widget : harness.find_by_type("ProgressBar")) {
            auto* bar = dynamic_cast<vesk_ui::ProgressBar*>(widget);
            if (bar->label() == label)
                return bar;
        }
        return nullptr;
    }

    bool shows(std::string_view text) { return settings::testing::shows_text(harness, text); }

    ActionOutcome run(std::string_view action_id, const std::string& payload)
    {
        auto started = harness.start_operation(effect_kind, action_id, payload);
        if (auto* failed = std::get_if<vesk_ui::StartOutcome::Failed>(&started.outcome.value))
            return {false, failed->text};
        if (auto* completed = std::get_if<vesk_ui::StartOutcome::Completed>(&started.outcome.value))
            return {true, completed->result.message.value_or("")};
        for (int i = 0; i < 100; ++i) {
            auto done = harness.poll(started.handle);
            if (auto* completed = std::get_if<vesk_ui::PollOutcome::Completed>(&done.value)) {
                settle();
                return {true, completed->message};
            }
            if (auto* failed = std::get_if<vesk_ui::PollOutcome::Failed>(&done.value)) {
                settle();
                return {false, failed->message};
            }
            harness.frame();
            settle();
        }
        return {false, "still pending"};
    }

    template <typename Op>
    ActionOutcome run(const Op& operation)
    {
        return run(settings::actions::action_id_for<Op>, settings::actions::operation_payload(operation));
    }

private:
    StandInMachine machine_;

public:
    settings::SettingsApp* app = nullptr;
    vesk_ui::testing::Harness harness;
};

} // namespace agent_models_fixture
