// Every change a page offers says how it ended in the page's message strip:
// each change verb of each section's catalogue, asked with the page open
// (through the button bound to it where the page has one, else through the
// action host), leaves the sentence the caller heard in the strip, or the
// page's own word on it, whether the change was made or refused.

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "panes/shared/personal_fixture.hpp"
#include "vesk_ui/widgets/button.hpp"
#include "widgets/message_strip.hpp"

namespace change_outcomes {
namespace {

using vesk_ui::PollOutcome;
using vesk_ui::StartOutcome;

std::vector<vesk_actions::Resource> flattened(const vesk_actions::Resource& resource)
{
    std::vector<vesk_actions::Resource> out{resource};
    for (const auto& child : resource.children)
        for (auto& each : flattened(child))
            out.push_back(std::move(each));
    return out;
}

// The buttons of the page bound to a catalogue action, by the action.
void collect_bound(vesk_ui::Widget& widget, std::map<std::pair<std::string, std::string>, std::string>& out)
{
    if (auto* button = dynamic_cast<vesk_ui::Button*>(&widget);
        button != nullptr && button->binding() && button->control_resource() && button->is_enabled())
        out.emplace(std::pair{button->binding()->resource_id, button->binding()->verb}, button->id());
    for (vesk_ui::Widget* child : widget.children_mut())
        collect_bound(*child, out);
}

bool is_change(const vesk_actions::ActionSpec& spec)
{
    return spec.kind != static_cast<std::uint8_t>(vesk_actions::OperationKind::Interface);
}

// A sentence as the strip shows it: begins with a capital (or a number,
// or a quoted name) and ends with its stop.
bool reads_as_sentence(std::string_view text)
{
    if (text.empty() || (text.front() >= 'a' && text.front() <= 'z'))
        return false;
    for (std::string_view stop : {".", "!", "?", ".\u201d", "\u2026"})
        if (text.ends_with(stop))
            return true;
    return false;
}

class ChangeOutcomes : public personal_fixture::PersonalApp, public ::testing::WithParamInterface<int> {
protected:
    // Starts the action and waits for its end: the sentence its caller
    // hears, none when it did not end.
    std::optional<std::string> heard(std::string_view resource, std::string_view verb,
                                     const vesk_actions::ActionArgs& args)
    {
        auto started = app->start_action(resource, verb, args);
        if (!started)
            return started.error().text;
        std::optional<std::string> text;
        if (auto* done = std::get_if<StartOutcome::Completed>(&started->outcome.value))
            text = done->result.message.value_or("");
        else if (auto* failed = std::get_if<StartOutcome::Failed>(&started->outcome.value))
            text = failed->text;
        else if (std::holds_alternative<StartOutcome::Started>(started->outcome.value)) {
            // A staged display change waits for the store's confirmation.
            auto outcome = app->poll_until_done(started->handle, std::chrono::minutes(2));
            if (auto* completed = std::get_if<PollOutcome::Completed>(&outcome.value))
                text = completed->message;
            else if (auto* refused = std::get_if<PollOutcome::Failed>(&outcome.value))
                text = refused->message;
            else if (auto* cancelled = std::get_if<PollOutcome::Cancelled>(&outcome.value))
                text = cancelled->message;
        }
        app->run_until_settled(20);
        return text;
    }

    struct StripLine {
        std::string text;
        bool under_way = false;
    };
    std::vector<StripLine> strip_lines()
    {
        std::vector<StripLine> out;
        for (vesk_ui::Widget* found : app->find_by_type("MessageStrip"))
            for (auto* banner : dynamic_cast<settings::widgets::MessageStrip&>(*found).banners())
                out.push_back({banner->text(), banner->tone() == settings::widgets::StatusTone::Progress});
        return out;
    }

    // A value each kind of parameter takes.
    static vesk_actions::ActionArgs arguments_for(const vesk_actions::ActionSpec& spec)
    {
        vesk_actions::ActionArgs args;
        for (const auto& param : spec.params) {
            if (!param.choices.empty())
                args.set(param.name, param.choices.back());
            else if (param.value_kind == vesk_actions::ValueKind::Boolean)
                args.set(param.name, false);
            else if (param.value_kind == vesk_actions::ValueKind::Number)
                args.set(param.name, 0.5);
            else if (param.name == "endpoint")
                args.set(param.name, std::string("https://api.example.com/v1"));
            else
                args.set(param.name, std::string("Sweep"));
        }
        return args;
    }
};

TEST_P(ChangeOutcomes, EveryChangeOfThePageSaysItsOutcomeInTheStrip)
{
    start();
    const settings::PaneId section(static_cast<std::uint8_t>(GetParam()));
    const std::string section_id = "settings.section:" + std::string(section.slug());
    open(section.slug());
    std::vector<vesk_actions::Resource> offered;
    for (const auto& listed : app->action_host().list_resources(app->root()))
        for (const auto& resource : flattened(listed))
            if (resource.id == section_id)
                for (auto& item : flattened(resource))
                    offered.push_back(std::move(item));
    for (const auto& listed : offered)
        for (const auto& action : listed.actions) {
            // An earlier change may have taken this one away (a printer
            // removed): nobody can ask for it now.
            auto current = app->action_host().resolve(app->root(), listed.id);
            if (!current || current->find_action(action.verb) == nullptr || !is_change(*current->find_action(action.verb)))
                continue;
            const auto& spec = *current->find_action(action.verb);
            std::map<std::pair<std::string, std::string>, std::string> bound;
            collect_bound(app->root(), bound);
            const auto button = bound.find({listed.id, action.verb});
            const std::string where =
                listed.id + " " + action.verb + (button != bound.end() ? " (its button)" : " (the host)");
            const auto text = button != bound.end()
                                  ? heard("vesk.control:" + button->second, "invoke", {})
                                  : heard(listed.id, action.verb, arguments_for(spec));
            ASSERT_TRUE(text) << where << " did not end";
            // The words heard, or the page's own word where it speaks for
            // itself (work it shows under way included).
            const auto shown = strip_lines();
            EXPECT_FALSE(shown.empty()) << where << ": heard \"" << *text << "\"; the strip says nothing";
            // An outcome or an error is a sentence; work under way
            // ("Saving…") is not one yet.
            for (const auto& line : shown)
                EXPECT_TRUE(line.under_way || reads_as_sentence(line.text)) << where << ": \"" << line.text << "\"";
            if (dynamic_cast<settings::SettingsApp&>(app->root()).current_pane() != section)
                open(section.slug());
        }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, ChangeOutcomes, ::testing::Range(0, int{settings::PaneId::count}),
                         [](const ::testing::TestParamInfo<int>& info) {
                             std::string name(settings::PaneId(static_cast<std::uint8_t>(info.param)).slug());
                             std::ranges::replace(name, '-', '_');
                             return name;
                         });

} // namespace
} // namespace change_outcomes
