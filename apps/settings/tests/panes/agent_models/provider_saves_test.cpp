// The provider card's saves are written beside the interface thread: a press
// through the host answers that the save began, the page says so while it
// runs and then how it ended, and a save that fails says why and keeps what
// was typed.

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "actions/agent_operations.hpp"
#include "agent/model_gateway.hpp"
#include "agent/provider_config.hpp"
#include "agent_models_app.hpp"
#include "settings_store/document_lock.hpp"

namespace {

using namespace agent_models_fixture;
namespace apc = agent_provider_config;
using ProviderOp = settings::actions::AgentProviderOperation;
using vesk_ui::StartOutcome;

// The hosted provider the test added, with its fields typed.
std::string add_hosted(AgentModelsApp& app)
{
    auto added = app.run(ProviderOp{ProviderOp::Add{"openai-compatible"}});
    EXPECT_TRUE(added.succeeded) << added.text;
    for (const auto& profile : apc::ProviderConfig::load().profiles)
        if (profile.locality == apc::ProviderLocality::Hosted)
            return profile.id;
    ADD_FAILURE() << "no hosted provider was added";
    return {};
}

// What a press of the control through the host answers at once.
std::string press(AgentModelsApp& app, const std::string& control)
{
    auto started = app.harness.start_action("vesk.control:" + control, "invoke");
    EXPECT_TRUE(started.has_value()) << (started ? "" : started.error().text);
    if (!started)
        return {};
    const auto* done = std::get_if<StartOutcome::Completed>(&started->outcome.value);
    EXPECT_NE(done, nullptr) << control;
    return done != nullptr ? done->result.message.value_or("") : std::string();
}

TEST(AgentModelsProviderSaves, DetailsHeldByAnotherWriterAreRefusedInWordsAndKeptAsTyped)
{
    AgentModelsApp app;
    const std::string id = add_hosted(app);
    ASSERT_FALSE(id.empty());
    app.settle();
    auto* buffers = app.pane()->model().provider_buffers().find(id);
    ASSERT_NE(buffers, nullptr);
    buffers->name.publish("Team models");
    buffers->endpoint.publish("https://models.example.org/v1");
    const auto file = apc::default_config_path().value();
    {
        // Another program is changing the file: the save waits for it off the
        // interface thread, which keeps drawing and says the save is on its way.
        auto held = settings_store::lock_document(file);
        ASSERT_TRUE(held.has_value());
        EXPECT_EQ(press(app, "agent-models-save-provider-" + id), "Saving the provider details\u2026");
        EXPECT_TRUE(app.harness.frame().drawn);
        EXPECT_TRUE(app.shows("Saving the provider details\u2026"));
        app.settle();
    }
    ASSERT_TRUE(app.pane()->model().status_is_error());
    EXPECT_EQ(*app.pane()->model().status_line(),
              "Provider details were not saved: agent-providers.json is being changed by another program; nothing "
              "was changed, try again");
    EXPECT_TRUE(app.shows(*app.pane()->model().status_line()));
    EXPECT_EQ(buffers->name.get(), "Team models");
    EXPECT_EQ(buffers->endpoint.get(), "https://models.example.org/v1");
    EXPECT_NE(apc::ProviderConfig::load().find(id)->label, "Team models");

    // Once the file is free the same press stores what was typed.
    press(app, "agent-models-save-provider-" + id);
    app.settle();
    EXPECT_EQ(*app.pane()->model().status_line(), "Provider details saved.");
    EXPECT_EQ(apc::ProviderConfig::load().find(id)->label, "Team models");
    EXPECT_EQ(apc::ProviderConfig::load().find(id)->endpoint, "https://models.example.org/v1");
}

TEST(AgentModelsProviderSaves, AKeyTheVaultRefusesStaysInItsField)
{
    AgentModelsApp app;
    const std::string id = add_hosted(app);
    ASSERT_FALSE(id.empty());
    app.settle();
    // A file where the vault's folder belongs: no key can be written there.
    const auto vault = vesk_model_gateway::default_vault_dir().value();
    std::filesystem::remove_all(vault);
    std::filesystem::create_directories(vault.parent_path());
    { std::ofstream(vault) << "not a folder"; }

    ASSERT_TRUE(app.click("agent-models-api-key-" + id));
    app.harness.type_text("sk-test-kept-31");
    ASSERT_TRUE(app.click("agent-models-set-api-key-" + id));
    ASSERT_TRUE(app.pane()->model().status_is_error());
    EXPECT_TRUE(app.pane()->model().status_line()->starts_with("API key was not saved: "))
        << *app.pane()->model().status_line();
    auto* buffers = app.pane()->model().provider_buffers().find(id);
    ASSERT_NE(buffers, nullptr);
    EXPECT_EQ(buffers->api_key->expose(), "sk-test-kept-31");

    // With the folder back, the key typed before is the one stored, and its
    // field is emptied.
    std::filesystem::remove(vault);
    EXPECT_EQ(press(app, "agent-models-set-api-key-" + id), "Saving the API key\u2026");
    app.settle();
    EXPECT_EQ(*app.pane()->model().status_line(), "API key saved in the Vesk vault.");
    EXPECT_TRUE(buffers->api_key->empty());
    auto stored = vesk_model_gateway::KeyStore(vault).api_key(id);
    ASSERT_TRUE(stored && *stored);
    EXPECT_EQ((*stored)->expose(), "sk-test-kept-31");
}

} // namespace
