// A hosted provider set up from Settings end to end: added through the
// action host, its endpoint and model saved and its key typed into the pane,
// then used as an agent would use it, against a real HTTPS endpoint started
// by the test.

#include <gtest/gtest.h>

#include "actions/agent_operations.hpp"
#include "agent/model_gateway.hpp"
#include "agent/provider_config.hpp"
#include "agent_models_app.hpp"
#include "https_endpoint.hpp"

namespace {

using namespace agent_models_fixture;
namespace apc = agent_provider_config;
using ProviderOp = settings::actions::AgentProviderOperation;

TEST(AgentModelsProviders, AHostedProviderWithItsKeyAnswersOverHttps)
{
    const std::string key = "sk-test-2b7c91e0";
    HttpsEndpoint server(key);
    ASSERT_TRUE(server.ready());
    AgentModelsApp app;

    auto added = app.run(ProviderOp{ProviderOp::Add{"openai-compatible"}});
    ASSERT_TRUE(added.succeeded) << added.text;
    // Beside it stands this device's own provider, registered for the seed's
    // running local model.
    std::vector<std::string> hosted;
    for (const auto& profile : apc::ProviderConfig::load().profiles)
        if (profile.locality == apc::ProviderLocality::Hosted)
            hosted.push_back(profile.id);
    ASSERT_EQ(hosted.size(), 1u);
    const std::string id = hosted.front();
    app.settle();
    ASSERT_NE(app.harness.find_by_id("agent-models-url-" + id), nullptr);

    auto* buffers = app.pane()->model().provider_buffers().find(id);
    ASSERT_NE(buffers, nullptr);
    buffers->name.publish("Test provider");
    buffers->endpoint.publish(server.endpoint());
    buffers->model.publish("test-model");
    ASSERT_TRUE(app.click("agent-models-save-provider-" + id));
    EXPECT_EQ(*app.pane()->model().status_line(), "Provider details saved.");

    ASSERT_TRUE(app.click("agent-models-api-key-" + id));
    app.harness.type_text(key);
    ASSERT_TRUE(app.click("agent-models-set-api-key-" + id));
    EXPECT_EQ(*app.pane()->model().status_line(), "API key saved in the Vesk vault.");

    // What an agent finds: the saved endpoint, and the key in the vault.
    const auto loaded = apc::ProviderConfig::load();
    const auto* profile = loaded.find(id);
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->endpoint, server.endpoint());
    EXPECT_EQ(profile->default_model, "test-model");
    auto stored = vesk_model_gateway::KeyStore(*vesk_model_gateway::default_vault_dir()).api_key(id);
    ASSERT_TRUE(stored && *stored);
    EXPECT_EQ(server.get_models(profile->endpoint, std::string((*stored)->expose())), 200);
    EXPECT_EQ(server.get_models(profile->endpoint, "sk-wrong"), 401);

    // Removing the provider takes its key out of the vault first.
    auto removed = app.run(ProviderOp{ProviderOp::Remove{id}});
    ASSERT_TRUE(removed.succeeded) << removed.text;
    EXPECT_FALSE(vesk_model_gateway::secret_configured(id).value_or(true));
    app.settle();
    EXPECT_EQ(app.harness.find_by_id("agent-models-url-" + id), nullptr);
}

} // namespace
