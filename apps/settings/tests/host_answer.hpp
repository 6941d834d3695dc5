#pragma once

// How an action started through the action host ended, as its caller hears
// it: whether it ended, whether it succeeded, and its sentence.

#include <chrono>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vesk_actions/args.hpp"
#include "vesk_actions/resource.hpp"
#include "vesk_ui/testing/harness.hpp"

namespace settings::testing {

struct HostAnswer {
    bool ended = false;
    bool succeeded = false;
    std::string text;
};

// Starts the action and waits for its outcome. A start the host refuses
// (unknown choice, missing argument) is an answer too.
inline HostAnswer answer_of(vesk_ui::testing::Harness& app, std::string_view resource, std::string_view verb,
                            const vesk_actions::ActionArgs& args = {})
{
    using vesk_ui::PollOutcome;
    using vesk_ui::StartOutcome;
    auto started = app.start_action(resource, verb, args);
    if (!started)
        return {true, false, started.error().text};
    if (auto* done = std::get_if<StartOutcome::Completed>(&started->outcome.value)) {
        app.run_until_settled(20);
        return {true, true, done->result.message.value_or("")};
    }
    if (auto* failed = std::get_if<StartOutcome::Failed>(&started->outcome.value)) {
        app.run_until_settled(20);
        return {true, false, failed->text};
    }
    if (!std::holds_alternative<StartOutcome::Started>(started->outcome.value))
        return {false, false, "not handled"};
    // A staged display change waits for the store's confirmation window.
    auto outcome = app.poll_until_done(started->handle, std::chrono::minutes(2));
    app.run_until_settled(20);
    if (auto* done = std::get_if<PollOutcome::Completed>(&outcome.value))
        return {true, true, done->message};
    if (auto* failed = std::get_if<PollOutcome::Failed>(&outcome.value))
        return {true, false, failed->message};
    if (auto* cancelled = std::get_if<PollOutcome::Cancelled>(&outcome.value))
        return {true, false, cancelled->message};
    return {false, false, "no outcome"};
}

// The resource and every resource under it, the resource first.
inline std::vector<vesk_actions::Resource> flattened(const vesk_actions::Resource& resource)
{
    std::vector<vesk_actions::Resource> out{resource};
    for (const auto& child : resource.children)
        for (auto& each : flattened(child))
            out.push_back(std::move(each));
    return out;
}

} // namespace settings::testing
