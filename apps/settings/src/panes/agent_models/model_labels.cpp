/*
 * Turns model phases, hardware fits and accelerator states into the words, buttons and keys of the
 * pane. The phase decides the actions, and an action's verb then goes into both its form key and
 * its button id, with the model id reduced to plain letters, digits and underscores. The progress
 * helpers give the fraction for a bar and tell whether two snapshots differ in more than moving
 * figures. Nothing here keeps state, so the results follow from the arguments alone.
 */
#include "panes/agent_models/model_labels.hpp"

#include <fmt/format.h>

#include "base/overloaded.hpp"

namespace settings::panes::agent_models {

using areas::agent_models::AcceleratorSetupState;
using areas::agent_models::HardwareFit;
using areas::agent_models::LocalModelPhase;
using areas::agent_models::LocalModelSnapshot;

namespace {

using vesk::Overloaded;

// One row of wording per action. The verb becomes part of form keys and button ids, so changing it
// changes those too; the label and the outcome name are display text.
struct ActionWords {
    std::string_view verb;
    std::string_view label;
    std::string_view outcome;
};

constexpr ActionWords words_of(LocalModelAction action)
{
    switch (action) {
    case LocalModelAction::Start:
        return {"start", "Start", "Start"};
    case LocalModelAction::Stop:
        return {"stop", "Stop", "Stop"};
    case LocalModelAction::Remove:
        return {"remove", "Remove\u2026", "Remove\u2026"};
    case LocalModelAction::Retry:
        return {"retry", "Retry install", "Retry install"};
    case LocalModelAction::CancelDownload:
        return {"cancel", "Cancel download", "Cancel download"};
    }
    // Reached only by a value outside the enumerators, since each case above returns.
    return {"start", "Start", "Start"};
}

} // namespace

std::string_view action_verb(LocalModelAction action) { return words_of(action).verb; }
std::string_view action_label(LocalModelAction action) { return words_of(action).label; }
std::string_view action_outcome_name(LocalModelAction action) { return words_of(action).outcome; }

// Walks the bytes and writes one output character per input character, so "org/model-7b" becomes
// "org_model_7b". Different ids can give the same text: "a-b" and "a.b" both become "a_b". An
// empty id stays empty.
std::string sanitize_model_id(std::string_view id)
{
    std::string out;
    out.reserve(id.size());
    for (std::size_t i = 0; i < id.size(); ++i) {
        const auto c = static_cast<unsigned char>(id[i]);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        // The lead byte of a multi-byte character lands here and the loop below skips the rest:
        // "é" is the bytes C3 A9 in UTF-8, C3 gives the "_" and A9, whose top two bits are 10, is
        // passed over.
        out.push_back('_');
        // The continuation bytes of a multi-byte character are part of the
        // one character already replaced.
        while (i + 1 < id.size() && (static_cast<unsigned char>(id[i + 1]) & 0xC0) == 0x80)
            ++i;
    }
    return out;
}

std::string local_action_key(std::string_view model_id, LocalModelAction action)
{
    return "agent_models.local." + sanitize_model_id(model_id) + "." + std::string(action_verb(action));
}

// "keep" is not a verb in words_of, so this key cannot coincide with an action key of the same
// model.
std::string local_keep_key(std::string_view model_id)
{
    return "agent_models.local." + sanitize_model_id(model_id) + ".keep";
}

// The verb appears twice, once in the prefix and once at the end of the key: Stop on "m/1" gives
// "agent-models-stop-agent_models.local.m_1.stop".
std::string local_action_button_id(std::string_view model_id, LocalModelAction action)
{
    return "agent-models-" + std::string(action_verb(action)) + "-" + local_action_key(model_id, action);
}

// There is one handler per phase and no catch-all, so a phase added to the variant fails to
// compile here until its buttons are chosen.
std::vector<LocalModelAction> model_actions(const LocalModelPhase& phase)
{
    using A = LocalModelAction;
    return std::visit(Overloaded{
                          [](const LocalModelPhase::Downloading&) { return std::vector<A>{A::CancelDownload}; },
                          [](const LocalModelPhase::Installing&) { return std::vector<A>{A::CancelDownload}; },
                          [](const LocalModelPhase::Ready& ready) {
                              // Start and Stop share the first place, so Remove stays second
                              // whether or not the model runs.
                              return ready.running ? std::vector<A>{A::Stop, A::Remove}
                                                   : std::vector<A>{A::Start, A::Remove};
                          },
                          [](const LocalModelPhase::Error&) { return std::vector<A>{A::Retry, A::Remove}; },
                      },
                      phase.value);
}

std::string_view phase_label(const LocalModelPhase& phase)
{
    return std::visit(Overloaded{
                          [](const LocalModelPhase::Downloading&) { return std::string_view("Downloading"); },
                          [](const LocalModelPhase::Installing&) { return std::string_view("Installing"); },
                          [](const LocalModelPhase::Ready& ready) {
                              return ready.running ? std::string_view("Running") : std::string_view("Ready");
                          },
                          [](const LocalModelPhase::Error&) { return std::string_view("Needs attention"); },
                      },
                      phase.value);
}

std::string_view fit_label(HardwareFit fit)
{
    switch (fit) {
    case HardwareFit::Excellent:
        return "Excellent fit";
    case HardwareFit::Good:
        return "Good fit";
    case HardwareFit::Tight:
        return "Will run, with limits";
    case HardwareFit::Unsupported:
        return "Not enough memory";
    }
    // Fallback for a value outside the enumerators; the four known fits have returned by now.
    return "Good fit";
}

std::string_view accelerator_state_text(const AcceleratorSetupState& state)
{
    using S = AcceleratorSetupState;
    return std::visit(Overloaded{
                          [](const S::Available&) { return std::string_view("Ready to set up"); },
                          [](const S::Queued&) { return std::string_view("Queued"); },
                          [](const S::Staging&) { return std::string_view("Staging"); },
                          [](const S::RestartRequired&) { return std::string_view("Restart required"); },
                          [](const S::Active&) { return std::string_view("Active"); },
                          [](const S::Error&) { return std::string_view("Needs attention"); },
                      },
                      state.value);
}

namespace {

// Works on its own copy, taken by value, and levels the moving figures in it. The phase
// alternative itself stays, so a model going from downloading to installing still counts as a
// difference.
LocalModelSnapshot without_progress(LocalModelSnapshot snapshot)
{
    for (auto& model : snapshot.models) {
        if (auto* download = std::get_if<LocalModelPhase::Downloading>(&model.phase.value)) {
            *download = {};
        } else if (auto* install = std::get_if<LocalModelPhase::Installing>(&model.phase.value)) {
            // A bar with a figure and one without are different widgets.
            if (install->percent)
                install->percent = 0;
            install->message.clear();
        }
    }
    return snapshot;
}

} // namespace

// Compares the levelled copies: installing at 40 percent and at 55 percent come out equal, while
// 40 percent and no percent do not. Identical snapshots also give true.
bool differs_only_in_progress(const LocalModelSnapshot& before, const LocalModelSnapshot& after)
{
    return without_progress(before) == without_progress(after);
}

std::optional<float> phase_progress(const LocalModelPhase& phase)
{
    if (const auto* download = std::get_if<LocalModelPhase::Downloading>(&phase.value)) {
        // A total of zero means there is no fraction to show; dividing by it would give NaN or
        // infinity.
        if (download->total_bytes == 0)
            return std::nullopt;
        // Divides as double and narrows afterwards, since large byte counts do not fit a float
        // exactly. 3 GiB of 4 GiB gives 0.75. The result is not clamped.
        return static_cast<float>(static_cast<double>(download->downloaded_bytes) /
                                  static_cast<double>(download->total_bytes));
    }
    if (const auto* install = std::get_if<LocalModelPhase::Installing>(&phase.value))
        if (install->percent)
            return static_cast<float>(*install->percent) / 100.0f;
    return std::nullopt;
}

// Divides by 2^30, so 1610612736 bytes read "1.5 GiB". Rounding to one decimal shows small sizes
// such as 50 MiB as "0.0 GiB".
std::string format_gib(std::uint64_t bytes)
{
    return fmt::format("{:.1f} GiB", static_cast<double>(bytes) / 1073741824.0);
}

std::string whole_gib(std::uint16_t gib) { return fmt::format("{} GiB", gib); }

} // namespace settings::panes::agent_models
