/*
 * Tests the key store against real vault files in a temporary folder: a full round trip, refused
 * input, a damaged vault, and the free functions that find the vault through XDG_CONFIG_HOME.
 * After storing a key, the tests also search every file in the folder for its text.
 */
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
    // The same place below the test folder that default_vault_dir gives when XDG_CONFIG_HOME is
    // that folder.
    KeyStore store() const { return KeyStore(dir / "vesk" / "vault"); }

    // Every file under the test folder that holds the key in the clear.
    std::vector<std::filesystem::path> files_holding_the_key() const
    {
        std::vector<std::filesystem::path> holding;
        // Walks all levels, so the vault's own files are searched as well as anything written
        // beside them.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
            if (entry.is_regular_file() && vesk::read_file(entry.path()).value().find(secret_text) != std::string::npos)
                holding.push_back(entry.path());
        return holding;
    }
};

TEST_F(ModelGatewayTest, StoresChecksAndRemovesAKey)
{
    auto keys = store();
    EXPECT_EQ(keys.secret_configured("p1"), false);
    vesk::SecretString key(secret_text);
    ASSERT_TRUE(keys.set_api_key("p1", std::move(key)));
    // set_api_key must leave the caller's key empty, not merely moved from.
    EXPECT_TRUE(key.empty());
    EXPECT_EQ(keys.secret_configured("p1"), true);
    // A key stored for one provider must not show up under another id.
    EXPECT_EQ(keys.secret_configured("p2"), false);
    EXPECT_EQ(keys.api_key("p1").value()->expose(), secret_text);
    for (const char* name : {"vault.enc", "vault.key"})
        EXPECT_EQ(mode_of(keys.vault_dir() / name), 0600u) << name;
    EXPECT_TRUE(files_holding_the_key().empty());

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
    // Both refusals come before the vault is touched, so not even its directory is created.
    EXPECT_FALSE(std::filesystem::exists(keys.vault_dir()));
}

TEST_F(ModelGatewayTest, UnreadableVaultIsRefusedAndLeftAsItWas)
{
    auto keys = store();
    ASSERT_TRUE(keys.set_api_key("p1", vesk::SecretString(secret_text)));
    const auto vault_file = keys.vault_dir() / "vault.enc";
    std::string damaged = vesk::read_file(vault_file).value();
    // Flips one bit in the middle: the length stays the same, but that byte is certain to differ.
    damaged[damaged.size() / 2] ^= 0x01;
    std::ofstream(vault_file, std::ios::binary | std::ios::trunc) << damaged;
    // All three calls run while this table is built, before any check. The set uses an id that has
    // no entry, so its refusal comes from the state of the vault and not from p1.
    const struct {
        const char* what;
        ClientError error;
    } calls[] = {
        {"configured", keys.secret_configured("p1").error()},
        {"set", keys.set_api_key("p2", vesk::SecretString("other")).error()},
        {"remove", keys.remove_api_key("p1").error()},
    };
    for (const auto& call : calls) {
        EXPECT_NE(call.error.display().find("left unchanged"), std::string::npos) << call.what << ": " << call.error.display();
        // The error text must not quote the stored key.
        EXPECT_EQ(call.error.display().find(secret_text), std::string::npos) << call.what;
    }
    // The damaged bytes are still there, so none of the calls rewrote the vault or started a new
    // one.
    EXPECT_EQ(vesk::read_file(vault_file).value(), damaged);
}

TEST_F(ModelGatewayTest, KeyNeverReachesTheProviderFileOrAnyFileInTheClear)
{
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    // With the variable set, this list and the free key functions below all work inside the test
    // folder.
    agent_provider_config::ProviderConfig config = agent_provider_config::ProviderConfig::load();
    auto profile = agent_provider_config::ProviderProfile::hosted(agent_provider_config::ProviderProtocol::Anthropic);
    config.upsert(profile);
    ASSERT_TRUE(config.save());
    ASSERT_TRUE(set_api_key(profile.id, vesk::SecretString(secret_text)));
    EXPECT_EQ(secret_configured(profile.id), true);
    EXPECT_EQ(default_vault_dir().value(), dir / "vesk" / "vault");
    EXPECT_TRUE(std::filesystem::exists(dir / "vesk" / "vault" / "vault.enc"));
    // The provider file now exists too, so this search covers it together with the vault.
    EXPECT_TRUE(files_holding_the_key().empty());

    ASSERT_TRUE(remove_api_key(profile.id));
    EXPECT_EQ(secret_configured(profile.id), false);
    ::unsetenv("XDG_CONFIG_HOME");
}

} // namespace
