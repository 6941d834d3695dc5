#include "agent/model_gateway.hpp"
#include "agent/provider_config.hpp"

#include "base/read_file.hpp"
#include "temp_dir.hpp"

#include <fstream>

using namespace vesk_model_gateway;

namespace {

constexpr std::string_view secret_text = "sk-test-0123456789-very-secret";

class ModelGatewayTest : public TempDirTest {
protected:
    KeyStore store() const { return KeyStore(dir / "vesk" / "agent-api-keys.json"); }
};

TEST_F(ModelGatewayTest, StoresChecksAndRemovesAKey)
{
    auto keys = store();
    EXPECT_EQ(keys.secret_configured("p1"), false);
    vesk::SecretString key(secret_text);
    ASSERT_TRUE(keys.set_api_key("p1", std::move(key)));
    EXPECT_TRUE(key.empty());
    EXPECT_EQ(keys.secret_configured("p1"), true);
    EXPECT_EQ(keys.secret_configured("p2"), false);
    EXPECT_EQ(keys.api_key("p1").value()->expose(), secret_text);
    EXPECT_EQ(mode_of(keys.path()), 0600u);

    ASSERT_TRUE(keys.remove_api_key("p1"));
    EXPECT_EQ(keys.secret_configured("p1"), false);
    // Removing what is not there is already done.
    EXPECT_TRUE(keys.remove_api_key("p1"));
}

TEST_F(ModelGatewayTest, RefusesEmptyKeysAndIds)
{
    auto keys = store();
    EXPECT_EQ(keys.set_api_key("p1", vesk::SecretString("")).error().display(), "an empty API key cannot be stored");
    EXPECT_EQ(keys.set_api_key("", vesk::SecretString("k")).error().display(), "a provider id is required");
    EXPECT_FALSE(std::filesystem::exists(keys.path()));
}

TEST_F(ModelGatewayTest, DamagedStoreIsRefusedAndLeftAsItWas)
{
    auto keys = store();
    std::filesystem::create_directories(keys.path().parent_path());
    const std::string damaged = std::string(R"({"keys": {"p1": ")") + std::string(secret_text);
    std::ofstream(keys.path()) << damaged;
    const struct {
        const char* what;
        ClientError error;
    } calls[] = {
        {"configured", keys.secret_configured("p1").error()},
        {"set", keys.set_api_key("p2", vesk::SecretString("other")).error()},
        {"remove", keys.remove_api_key("p1").error()},
    };
    for (const auto& call : calls) {
        EXPECT_NE(call.error.display().find("damaged"), std::string::npos) << call.what;
        EXPECT_EQ(call.error.display().find(secret_text), std::string::npos) << call.what;
    }
    EXPECT_EQ(vesk::read_file(keys.path()).value(), damaged);
}

TEST_F(ModelGatewayTest, KeyNeverReachesTheProviderFileOrAnyOtherFile)
{
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    agent_provider_config::ProviderConfig config = agent_provider_config::ProviderConfig::load();
    auto profile = agent_provider_config::ProviderProfile::hosted(agent_provider_config::ProviderProtocol::Anthropic);
    config.upsert(profile);
    ASSERT_TRUE(config.save());
    ASSERT_TRUE(set_api_key(profile.id, vesk::SecretString(secret_text)));
    EXPECT_EQ(secret_configured(profile.id), true);

    std::vector<std::filesystem::path> holding;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
        if (entry.is_regular_file() && vesk::read_file(entry.path()).value().find(secret_text) != std::string::npos)
            holding.push_back(entry.path());
    ASSERT_EQ(holding.size(), 1u);
    EXPECT_EQ(holding[0], default_key_store_path().value());

    ASSERT_TRUE(remove_api_key(profile.id));
    EXPECT_EQ(vesk::read_file(*default_key_store_path()).value().find(secret_text), std::string::npos);
    ::unsetenv("XDG_CONFIG_HOME");
}

} // namespace
