// Agent provider changes made from Settings, saved to the provider file;
// a hosted provider's key only ever goes to an https address.

#include <gtest/gtest.h>

#include "actions/operation_encoding.hpp"
#include "agent/model_gateway.hpp"
#include "base/read_file.hpp"
#include "executor/provider_changes.hpp"
#include "fixture.hpp"

namespace settings::executor {
namespace {

namespace apc = agent_provider_config;
using testing::ExecutorFixture;

class Providers : public ExecutorFixture {
protected:
    vesk_ui::InvokeResult change(const std::string& payload, std::uint8_t kind = 1)
    {
        return executor->invoke(kind, actions::agent_provider_operation_id, payload);
    }

    apc::ProviderConfig stored() const { return apc::ProviderConfig::load_or_empty(dir.path() / "agent-providers.json"); }

    // Adds a hosted profile and answers its id.
    std::string add_hosted()
    {
        EXPECT_EQ(change(R"({"Add":{"protocol":"anthropic"}})"), vesk_ui::InvokeResult(true));
        auto config = stored();
        EXPECT_EQ(config.profiles.size(), 1u);
        return config.profiles.empty() ? std::string() : config.profiles.back().id;
    }

    std::string details(const std::string& id, std::string_view endpoint, std::string_view model = "null")
    {
        return R"({"SetDetails":{"id":")" + id + R"(","label":" Work ","endpoint":")" + std::string(endpoint) +
               R"(","model":)" + std::string(model) + "}}";
    }
};

TEST_F(Providers, AddedProfilesAreSavedAndAgentModelsShown)
{
    auto id = add_hosted();
    EXPECT_EQ(stored().profiles.at(0).protocol, apc::ProviderProtocol::Anthropic);
    EXPECT_EQ(host.last_selected(), settings::sections::agent_models);
    EXPECT_EQ(change(R"({"Add":{"protocol":"smtp"}})"), vesk_ui::InvokeResult(std::unexpected("unsupported provider protocol")));
}

// A caller looping on the action socket must not grow the file without end.
TEST_F(Providers, AddingPastTheLimitIsRefusedAndChangesNothing)
{
    for (std::size_t i = 0; i < apc::ProviderConfig::max_profiles; ++i)
        ASSERT_EQ(change(R"({"Add":{"protocol":"anthropic"}})"), vesk_ui::InvokeResult(true)) << i;
    const std::string before = vesk::read_file(dir.path() / "agent-providers.json").value();
    EXPECT_EQ(change(R"({"Add":{"protocol":"anthropic"}})"),
              vesk_ui::InvokeResult(std::unexpected("at most 64 model providers can be set up; remove one first")));
    EXPECT_EQ(vesk::read_file(dir.path() / "agent-providers.json").value(), before);
}

TEST_F(Providers, OnlyEffectOperationsChangeTheConfiguration)
{
    EXPECT_EQ(change(R"({"Add":{"protocol":"anthropic"}})", 2),
              vesk_ui::InvokeResult(std::unexpected("provider configuration requires an effect operation")));
    EXPECT_TRUE(stored().profiles.empty());
    EXPECT_TRUE(host.selected.empty());
}

TEST_F(Providers, DetailsOfAHostedProfileNeedAnHttpsEndpoint)
{
    auto id = add_hosted();
    host.selected.clear();
    EXPECT_EQ(change(details(id, "http://api.example.com/v1")),
              vesk_ui::InvokeResult(std::unexpected("a hosted provider's endpoint must be an https address")));
    EXPECT_EQ(change(details(id, "api.example.com")),
              vesk_ui::InvokeResult(std::unexpected("a hosted provider's endpoint must be an https address")));
    EXPECT_TRUE(host.selected.empty());
    EXPECT_EQ(change(details(id, "   ")),
              vesk_ui::InvokeResult(std::unexpected("provider name and endpoint are required")));
    EXPECT_EQ(change(details("nobody", "https://api.example.com")),
              vesk_ui::InvokeResult(std::unexpected("provider is no longer available")));

    EXPECT_EQ(change(details(id, "https://api.example.com/v1", R"("claude-x")")), vesk_ui::InvokeResult(true));
    auto profile = stored().profiles.at(0);
    EXPECT_EQ(profile.label, " Work ");
    EXPECT_EQ(profile.endpoint, "https://api.example.com/v1");
    EXPECT_EQ(profile.default_model, "claude-x");
    // The same model again adds no second descriptor; a blank one keeps it.
    EXPECT_EQ(change(details(id, "https://api.example.com/v1", R"("claude-x")")), vesk_ui::InvokeResult(true));
    EXPECT_EQ(change(details(id, "https://api.example.com/v1", R"("  ")")), vesk_ui::InvokeResult(true));
    profile = stored().profiles.at(0);
    EXPECT_EQ(std::count_if(profile.models.begin(), profile.models.end(), [](const auto& m) { return m.id == "claude-x"; }),
              1);
    EXPECT_EQ(profile.default_model, "claude-x");
}

// Names the pane lays out on one line, and no login kept outside the vault.
TEST_F(Providers, DetailsWithControlCharactersOverLongOrWithALoginAreRefused)
{
    auto id = add_hosted();
    ASSERT_EQ(change(details(id, "https://api.example.com/v1")), vesk_ui::InvokeResult(true));
    const std::string before = vesk::read_file(dir.path() / "agent-providers.json").value();
    const std::string login_refused =
        "the endpoint must not contain a user name or password; enter the key in the API key field";
    struct Case {
        std::string label;
        std::string endpoint;
        std::string model;
        std::string refusal;
    };
    // Labels and addresses as JSON text, so escapes reach the decoder.
    const Case cases[] = {
        {R"(Work\u0000Home)", "https://api.example.com", "null", "the provider name must not contain control characters"},
        {R"(Work\u001b[2J)", "https://api.example.com", "null", "the provider name must not contain control characters"},
        {R"(Work\nHome)", "https://api.example.com", "null", "the provider name must not contain control characters"},
        {std::string(10 * 1024, 'w'), "https://api.example.com", "null",
         "the provider name must be at most 256 characters long"},
        {"Work", R"(https://api.example.com/\u0007)", "null", "the endpoint must not contain control characters"},
        {"Work", "https://api.example.com", R"("claude\u0000x")", "the model must not contain control characters"},
        {"Work", "https://user:secret@api.example.com/v1", "null", login_refused},
        {"Work", "https://token@api.example.com", "null", login_refused},
    };
    for (const auto& c : cases) {
        const std::string payload = R"({"SetDetails":{"id":")" + id + R"(","label":")" + c.label +
                                    R"(","endpoint":")" + c.endpoint + R"(","model":)" + c.model + "}}";
        EXPECT_EQ(change(payload), vesk_ui::InvokeResult(std::unexpected(c.refusal))) << c.label.substr(0, 40) << " "
                                                                                      << c.endpoint;
    }
    EXPECT_EQ(vesk::read_file(dir.path() / "agent-providers.json").value(), before);
    // An "@" after the host is part of the path, not a login.
    EXPECT_EQ(change(details(id, "https://api.example.com/v1/@team")), vesk_ui::InvokeResult(true));
    EXPECT_EQ(change(R"({"SetDetails":{"id":")" + id + R"(","label":")" + std::string(256, 'w') +
                     R"(","endpoint":"https://api.example.com","model":null}})"),
              vesk_ui::InvokeResult(true));
}

TEST_F(Providers, DefaultNeedsAnEnabledProfileWithAModel)
{
    auto id = add_hosted();
    const std::string set_default = R"({"SetDefault":{"id":")" + id + R"("}})";
    EXPECT_EQ(change(set_default), vesk_ui::InvokeResult(std::unexpected("provider cannot currently be selected as default")));
    ASSERT_EQ(change(details(id, "https://api.example.com", R"("m1")")), vesk_ui::InvokeResult(true));
    EXPECT_EQ(change(set_default), vesk_ui::InvokeResult(true));
    EXPECT_EQ(stored().default_provider, id);
    ASSERT_EQ(change(R"({"SetEnabled":{"id":")" + id + R"(","enabled":false}})"), vesk_ui::InvokeResult(true));
    EXPECT_EQ(change(set_default), vesk_ui::InvokeResult(std::unexpected("provider cannot currently be selected as default")));
}

TEST_F(Providers, RemovalTakesTheProfileAndItsKey)
{
    auto id = add_hosted();
    vesk_model_gateway::KeyStore keys(dir.path() / "provider-vault");
    ASSERT_TRUE(keys.set_api_key(id, vesk::SecretString("sk-test")));
    EXPECT_EQ(change(R"({"Remove":{"id":")" + id + R"("}})"), vesk_ui::InvokeResult(true));
    EXPECT_TRUE(stored().profiles.empty());
    EXPECT_EQ(keys.secret_configured(id), vesk_model_gateway::ClientResult<bool>(false));
    EXPECT_EQ(change(R"({"Remove":{"id":")" + id + R"("}})"),
              vesk_ui::InvokeResult(std::unexpected("provider is no longer available")));
}

// A removal that fails at either step leaves the profile and its key
// together: the list is saved before the key goes, and written back when the
// key cannot go.
TEST_F(Providers, AFailedRemovalKeepsTheProfileAndItsKey)
{
    const auto id = add_hosted();
    vesk_model_gateway::KeyStore keys(dir.path() / "provider-vault");
    ASSERT_TRUE(keys.set_api_key(id, vesk::SecretString("sk-test")));
    const auto path = dir.path() / "agent-providers.json";
    const auto real_save = [&](const apc::ProviderConfig& config) { return config.save_to(path); };
    const auto real_remove = [&](std::string_view provider) -> vesk::Status {
        auto removed = keys.remove_api_key(provider);
        if (!removed)
            return vesk::fail(removed.error().text);
        return {};
    };
    struct Case {
        const char* name;
        SaveProviderConfig save;
        RemoveProviderKey remove;
        const char* failure;
    };
    const Case cases[] = {
        {"the list cannot be saved", [](const apc::ProviderConfig&) { return vesk::Status(vesk::fail("read-only")); },
         real_remove, "provider settings were not saved: read-only"},
        {"the key cannot be deleted", real_save,
         [](std::string_view) { return vesk::Status(vesk::fail("vault locked")); },
         "provider vault key was not removed: vault locked"},
    };
    const actions::AgentProviderOperation removal{actions::AgentProviderOperation::Remove{id}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto done = carry_out_provider_operation(stored(), removal, c.save, c.remove);
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error().text, c.failure);
        ASSERT_EQ(stored().profiles.size(), 1u);
        EXPECT_EQ(stored().profiles.front().id, id);
        EXPECT_EQ(keys.secret_configured(id), vesk_model_gateway::ClientResult<bool>(true));
    }
    ASSERT_TRUE(carry_out_provider_operation(stored(), removal, real_save, real_remove));
    EXPECT_TRUE(stored().profiles.empty());
    EXPECT_EQ(keys.secret_configured(id), vesk_model_gateway::ClientResult<bool>(false));
}

TEST(ProviderEndpoints, OnlyAbsoluteHttpsAddressesWithAHost)
{
    EXPECT_TRUE(is_https_endpoint("https://api.example.com"));
    EXPECT_TRUE(is_https_endpoint("https://10.0.0.2:8443/v1"));
    EXPECT_FALSE(is_https_endpoint("http://api.example.com"));
    EXPECT_FALSE(is_https_endpoint("HTTPS//api.example.com"));
    EXPECT_FALSE(is_https_endpoint("file:///etc/passwd"));
    EXPECT_FALSE(is_https_endpoint("https://"));
    EXPECT_FALSE(is_https_endpoint(""));
}

} // namespace
} // namespace settings::executor
