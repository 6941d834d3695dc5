// The pane's keys, labels, sizes and progress fractions.

#include <gtest/gtest.h>

#include "panes/agent_models/model_labels.hpp"

namespace {

using namespace settings::panes::agent_models;
using settings::areas::agent_models::HardwareFit;
using settings::areas::agent_models::LocalModelPhase;

// Slash, hyphen and dot each become an underscore. The dots of a key separate its parts, so a dot
// left in the id would add a part.
TEST(AgentModelKeys, ModelIdsBecomeSafeKeysAndButtonIds)
{
    EXPECT_EQ(sanitize_model_id("vesk/phi-3.5"), "vesk_phi_3_5");
    // A character of several bytes is one replacement.
    EXPECT_EQ(sanitize_model_id("caf\u00e9\u2014x"), "caf__x");
    // The button id is a prefix with the action's name followed by the whole key, so the action
    // appears twice.
    EXPECT_EQ(local_action_key("org/a-b.c", LocalModelAction::Start), "agent_models.local.org_a_b_c.start");
    EXPECT_EQ(local_action_button_id("org/a-b.c", LocalModelAction::Start),
              "agent-models-start-agent_models.local.org_a_b_c.start");
}

// Each row gives a phase with the label, the actions in their order and the progress expected for
// it.
TEST(AgentModelLabels, PhasesOfferTheirActionsAndProgress)
{
    using A = LocalModelAction;
    struct Case {
        LocalModelPhase phase;
        std::string_view label;
        std::vector<A> actions;
        std::optional<float> progress;
    };
    // 1 of 4 bytes gives 0.25 and 40 percent gives 0.4. An unknown total of 0 or an absent
    // percentage gives no fraction, so nothing is divided by zero.
    const Case cases[] = {
        {{LocalModelPhase::Downloading{1, 4}}, "Downloading", {A::CancelDownload}, 0.25f},
        {{LocalModelPhase::Downloading{0, 0}}, "Downloading", {A::CancelDownload}, std::nullopt},
        {{LocalModelPhase::Installing{40, "m"}}, "Installing", {A::CancelDownload}, 0.4f},
        {{LocalModelPhase::Installing{std::nullopt, "m"}}, "Installing", {A::CancelDownload}, std::nullopt},
        {{LocalModelPhase::Ready{true, std::nullopt}}, "Running", {A::Stop, A::Remove}, std::nullopt},
        {{LocalModelPhase::Ready{false, std::nullopt}}, "Ready", {A::Start, A::Remove}, std::nullopt},
        {{LocalModelPhase::Error{"x"}}, "Needs attention", {A::Retry, A::Remove}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(phase_label(c.phase), c.label);
        EXPECT_EQ(model_actions(c.phase), c.actions) << c.label;
        // Floats are compared exactly here, so 40 percent has to give the very float 0.4f.
        EXPECT_EQ(phase_progress(c.phase), c.progress) << c.label;
    }
}

TEST(AgentModelLabels, SizesInGibibytes)
{
    // 1610612736 / 1073741824 is 1.5. format_gib takes bytes, while whole_gib takes a number that
    // is already in gibibytes.
    EXPECT_EQ(format_gib(1610612736), "1.5 GiB");
    EXPECT_EQ(format_gib(0), "0.0 GiB");
    EXPECT_EQ(whole_gib(32), "32 GiB");
    EXPECT_EQ(fit_label(HardwareFit::Tight), "Will run, with limits");
}

} // namespace
