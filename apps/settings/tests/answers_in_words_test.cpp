// What a caller of the action host hears: every action and every control of
// every section answers how it ended in the words its pane uses, a pressed
// control answers what it did (or the sentence its page shows when it could
// not), and an optional argument left out keeps the value in force.

#include <algorithm>
#include <chrono>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "agent/provider_config.hpp"
#include "areas/default_apps/personal_apps.hpp"
#include "areas/notifications/notification_apps.hpp"
#include "host_answer.hpp"
#include "panes/agent_models/agent_models_pane.hpp"
#include "panes/shared/personal_fixture.hpp"
#include "settings_store/document_lock.hpp"

namespace {

using vesk_ui::PollOutcome;
using vesk_ui::StartOutcome;

using Answer = settings::testing::HostAnswer;
using settings::testing::flattened;

// An action of a resource and what it answers.
struct Asked {
    std::string resource;
    std::string verb;
    std::string sentence;
};

class AnswersInWords : public personal_fixture::PersonalApp {
protected:
    Answer answer(std::string_view resource, std::string_view verb, const vesk_actions::ActionArgs& args = {})
    {
        return settings::testing::answer_of(*app, resource, verb, args);
    }

    // A value each kind of parameter takes: the first choice offered, a
    // number inside the usual ranges, a plain text.
    static vesk_actions::ActionArgs arguments_for(const vesk_actions::ActionSpec& spec)
    {
        vesk_actions::ActionArgs args;
        for (const auto& param : spec.params) {
            if (!param.choices.empty())
                args.set(param.name, param.choices.front());
            else if (param.value_kind == vesk_actions::ValueKind::Boolean)
                args.set(param.name, true);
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

// Words a person reads: a stored key ("appearance.theme") or an application
// id where the application has a name would be neither.
void expect_in_words(const std::string& where, const Answer& answer,
                     const std::vector<desktop_policy::AppCandidate>& apps)
{
    static const std::regex raw_key(
        R"((^|[^A-Za-z0-9_./-])(appearance|a11y|notifications|region|shortcuts|text|default_apps|display|audio|)"
        R"(bluetooth|network|power|updates|device_mesh|agent_models|settings)\.[a-z_])");
    EXPECT_TRUE(answer.ended) << where << ": " << answer.text;
    EXPECT_FALSE(answer.text.empty()) << where << " answered no sentence";
    EXPECT_FALSE(std::regex_search(answer.text, raw_key)) << where << ": " << answer.text;
    for (const auto& app : apps) {
        if (app.name == app.id)
            continue;
        EXPECT_EQ(answer.text.find(app.id), std::string::npos) << where << ": " << answer.text;
    }
}


// One section per case, each on a machine of its own, so the sections do not
// wait on each other.
class EverySection : public AnswersInWords, public ::testing::WithParamInterface<int> {};

TEST_P(EverySection, AnswersEveryListedActionAndControlWithASentence)
{
    start();
    // The names applications are shown by: installed packages, and the
    // applications Notifications lists.
    auto apps = settings::areas::default_apps::installed_gui_apps();
    for (const auto& listed : settings::areas::notifications::notification_apps({}))
        apps.push_back(desktop_policy::AppCandidate{listed.id, listed.name, {}});
    const settings::PaneId section(static_cast<std::uint8_t>(GetParam()));
    const std::string section_id = "settings.section:" + std::string(section.slug());
    open(section.slug());
    // What the section offers as the host lists it now: its catalogue
    // resource with its items, and the controls of its open page.
    std::vector<vesk_actions::Resource> offered;
    for (const auto& listed : app->action_host().list_resources(app->root()))
        for (const auto& resource : flattened(listed)) {
            if (resource.id == section_id)
                for (auto& item : flattened(resource))
                    offered.push_back(std::move(item));
            else if (resource.id.starts_with("vesk.control:"))
                offered.push_back(resource);
        }
    ASSERT_FALSE(offered.empty());
    for (const auto& listed : offered)
        for (const auto& action : listed.actions) {
            // An earlier action may have taken this one away (a removed
            // printer, a page rebuilt without the button): it is no longer
            // offered, so nobody can ask for it.
            auto current = app->action_host().resolve(app->root(), listed.id);
            if (!current || current->find_action(action.verb) == nullptr)
                continue;
            const auto& spec = *current->find_action(action.verb);
            const std::string where = listed.id + " " + action.verb;
            expect_in_words(where, answer(listed.id, action.verb, arguments_for(spec)), apps);
            // Back on the section, whatever the action opened.
            if (dynamic_cast<settings::SettingsApp&>(app->root()).current_pane() != section)
                open(section.slug());
        }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, EverySection, ::testing::Range(0, int{settings::PaneId::count}),
                         [](const ::testing::TestParamInfo<int>& info) {
                             std::string name(settings::PaneId(static_cast<std::uint8_t>(info.param)).slug());
                             std::ranges::replace(name, '-', '_');
                             return name;
                         });

TEST_F(AnswersInWords, APressedControlAnswersWhatItOpenedOrWhyItCouldNot)
{
    start();
    open("about");
    const auto opened = answer("vesk.control:about.identity-backup.button", "invoke");
    EXPECT_TRUE(opened.succeeded) << opened.text;
    EXPECT_EQ(opened.text, "Opened the backup tool.");

    ASSERT_TRUE(machine->change("test.no_backup_tool", [](sim::Json& state) -> vesk::Status {
        auto& installed = state["tools"]["installed"];
        installed.erase(std::remove(installed.begin(), installed.end(), "identity-backup"), installed.end());
        return {};
    }));
    const auto missing = answer("vesk.control:about.identity-backup.button", "invoke");
    EXPECT_FALSE(missing.succeeded);
    EXPECT_EQ(missing.text, "The backup tool is not installed on this device.");
    EXPECT_TRUE(shows("The backup tool is not installed on this device."));
}

// The tool opens beside the interface thread, with the machine's usual
// bounded wait for its lock: a press while another thread of this program
// holds the lock answers once the opening ends, and opens the tool.
TEST_F(AnswersInWords, APressWhileTheMachinesLockIsHeldOpensTheToolOnceItIsLetGo)
{
    start();
    open("about");
    ASSERT_TRUE(machine->state_file());
    auto held = std::make_optional(settings_store::lock_document(*machine->state_file()).value());
    auto started = app->start_action("vesk.control:about.identity-backup.button", "invoke", {});
    ASSERT_TRUE(started) << started.error().text;
    ASSERT_TRUE(std::holds_alternative<StartOutcome::Started>(started->outcome.value));
    held.reset();
    const auto outcome = app->poll_until_done(started->handle, std::chrono::seconds(60));
    const auto* done = std::get_if<PollOutcome::Completed>(&outcome.value);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->message, "Opened the backup tool.");
    app->run_until_settled(20);
    EXPECT_TRUE(shows("Opened the backup tool."));
}

TEST_F(AnswersInWords, AProviderButtonPressedThroughTheHostAnswersItsAction)
{
    start();
    open("agent_models");
    const auto added = answer("vesk.control:agent-models-add-anthropic", "invoke");
    EXPECT_TRUE(added.succeeded) << added.text;
    EXPECT_EQ(added.text, "Added an Anthropic provider.");
    const auto config = agent_provider_config::ProviderConfig::load();
    // The one added, not the provider of the machine's own model server.
    const auto anthropic = std::ranges::find_if(config.profiles, [](const auto& profile) {
        return profile.protocol == agent_provider_config::ProviderProtocol::Anthropic;
    });
    ASSERT_NE(anthropic, config.profiles.end());
    const std::string id = anthropic->id;

    // A button of the page's own: its press answers what the page says. A
    // save is written beside the interface thread, so the press answers that
    // it began and the page then says how it ended.
    auto* pane = dynamic_cast<settings::panes::AgentModelsPane*>(app->find_by_type("AgentModelsPane").front());
    ASSERT_NE(pane, nullptr);
    const auto saved = answer("vesk.control:agent-models-save-provider-" + id, "invoke");
    EXPECT_TRUE(saved.succeeded);
    EXPECT_EQ(saved.text, "Saving the provider details\u2026");
    ASSERT_TRUE(pane->model().wait_for_calls(std::chrono::seconds(20)));
    app->run_until_settled(20);
    EXPECT_TRUE(shows("Provider details saved."));
    const auto removed = answer("vesk.control:agent-models-remove-api-key-" + id, "invoke");
    EXPECT_TRUE(removed.ended);
    EXPECT_FALSE(removed.text.empty());
    ASSERT_TRUE(pane->model().wait_for_calls(std::chrono::seconds(20)));
}

// The model is optional: a caller that changes the name and the endpoint
// keeps the model the provider has selected.
TEST_F(AnswersInWords, ProviderDetailsWithoutAModelKeepTheSelectedModel)
{
    start();
    open("agent_models");
    std::set<std::string> before;
    for (const auto& profile : agent_provider_config::ProviderConfig::load().profiles)
        before.insert(profile.id);
    ASSERT_TRUE(answer("settings.section:agent_models", "add-anthropic").succeeded);
    // The profile the answer added: not the last in the list, where the
    // application appends its own local model whenever it finds one.
    std::vector<std::string> added;
    for (const auto& profile : agent_provider_config::ProviderConfig::load().profiles)
        if (!before.contains(profile.id) && profile.id != agent_provider_config::local_vllm_id)
            added.push_back(profile.id);
    ASSERT_EQ(added.size(), 1u);
    const std::string id = added.front();
    const std::string provider = "settings.agent-provider:" + id;
    const auto first = answer(provider, "set-details",
                              vesk_actions::ActionArgs()
                                  .with("label", std::string("Work"))
                                  .with("endpoint", std::string("https://api.example.com/v1"))
                                  .with("model", std::string("claude-work")));
    ASSERT_TRUE(first.succeeded) << first.text;

    const auto kept = answer(provider, "set-details",
                             vesk_actions::ActionArgs()
                                 .with("label", std::string("Team"))
                                 .with("endpoint", std::string("https://api.example.com/v2")));
    ASSERT_TRUE(kept.succeeded) << kept.text;
    EXPECT_EQ(kept.text, "Saved the details of Team.");
    const auto stored = agent_provider_config::ProviderConfig::load();
    const auto* profile = stored.find(id);
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->label, "Team");
    EXPECT_EQ(profile->endpoint, "https://api.example.com/v2");
    EXPECT_EQ(profile->default_model, "claude-work");
}

TEST_F(AnswersInWords, RequestsToOtherPagesSayWhatTheyOpened)
{
    start();
    const Asked cases[] = {
        {"settings.section:external_accounts", "add-mail", "Asked External Accounts to open Add Email account; an account form already open there stays as it is."},
        {"settings.section:external_accounts", "add-caldav", "Asked External Accounts to open Add Calendar (CalDAV) account; an account form already open there stays "
         "as it is."},
        {"settings.section:updates", "review-rollback",
         "Opened the rollback confirmation in Updates; nothing is rolled back until you confirm it."},
    };
    for (const auto& c : cases) {
        auto said = answer(c.resource, c.verb);
        if (said.text.starts_with("resource ") || said.text.starts_with("no resource"))
            continue; // not offered on this machine
        EXPECT_EQ(said.text, c.sentence) << c.resource << " " << c.verb;
    }
}

TEST_F(AnswersInWords, PreferenceChangesAreToldByTheNamesThePanesShow)
{
    start();
    EXPECT_EQ(dispatch("appearance.theme", R"({"Text":"Nord"})"), "completed: Theme set to Nord.");
    EXPECT_EQ(dispatch("shortcuts.vim_mode", R"({"Bool":true})"), "completed: Vim navigation (H J K L) turned on.");
    EXPECT_EQ(dispatch("a11y.sticky_keys", R"({"Bool":true})"), "completed: Sticky keys turned on.");
    EXPECT_EQ(dispatch("region.first_day", R"({"Text":"Sunday"})"), "completed: First day of week set to Sunday.");
    EXPECT_EQ(dispatch("text.auto_correct", R"({"Bool":false})"),
              "completed: Auto-correct obvious misspellings turned off.");
}

// A choice left out asks for the value in force as it is stored when the
// request comes, also after another program changed it: nothing is changed
// and the answer says so.
TEST_F(AnswersInWords, AChoiceLeftOutAsksForTheValueInForce)
{
    auto stored_with_theme = [](std::string_view theme) {
        return R"({"appearance": {"theme": ")" + std::string(theme) + R"(", "ui_scale": 1.25, "text_scale": 1.3},
  "accessibility": {"magnifier_zoom": 2},
  "notifications": {"focus": {"start_minute": 1200, "end_minute": 1430, "weekdays": 3}},
  "locale": {"date_format": "US", "first_day_of_week": "Sunday"}})";
    };
    write_settings(stored_with_theme("Light"));
    start();
    ASSERT_EQ(answer("settings.section:appearance", "theme").text, "Theme is already Light.");
    // Another program changes the theme: the next request finds that one.
    write_settings(stored_with_theme("Nord"));
    ASSERT_EQ(dispatch("notifications.app.so.vesk.Mail.mute", R"({"Text":"For 8 hours"})"),
              "completed: Mail muted for 8 hours.");
    const std::string stored = personal_fixture::file_text(settings_file());
    const Asked cases[] = {
        {"settings.section:appearance", "theme", "Theme is already Nord."},
        {"settings.section:appearance", "ui_scale", "UI scale is already 125%."},
        {"settings.section:appearance", "text_size", "Text size is already Larger."},
        {"settings.section:accessibility", "magnifier", "Magnifier lens is already 2×."},
        {"settings.section:notifications", "focus-start", "Quiet hours already start at 20:00."},
        {"settings.section:notifications", "focus-end", "Quiet hours already end at 23:50."},
        {"settings.section:notifications", "focus-days", "Quiet hours already apply on Mon, Tue."},
        {"settings.notification-app:so.vesk.Mail", "mute", "Mail is already muted for 8 hours."},
        {"settings.section:region_formats", "date", "Date format is already US (03/15/2023)."},
        {"settings.section:region_formats", "first-day", "First day of week is already Sunday."},
    };
    for (const auto& c : cases) {
        const auto said = answer(c.resource, c.verb);
        EXPECT_TRUE(said.succeeded) << c.resource << " " << c.verb << ": " << said.text;
        EXPECT_EQ(said.text, c.sentence) << c.resource << " " << c.verb;
    }
    EXPECT_EQ(personal_fixture::file_text(settings_file()), stored);

    // The application that opens a kind now, chosen or not.
    auto section = app->resolve("settings.section:default-apps");
    ASSERT_TRUE(section && !section->children.empty());
    for (const auto& kind : section->children) {
        const auto said = answer(kind.id, "set-handler");
        EXPECT_TRUE(said.succeeded && said.text.find(" already opens ") != std::string::npos)
            << kind.id << ": " << said.text;
    }
    EXPECT_FALSE(std::filesystem::exists(defaults_file()));
}

} // namespace
