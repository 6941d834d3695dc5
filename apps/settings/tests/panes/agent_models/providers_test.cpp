// This device's provider follows the running local model; the protocol
// names are exact.

#include <gtest/gtest.h>

#include "panes/agent_models/providers.hpp"

namespace {

using namespace settings::panes::agent_models;
using settings::areas::agent_models::InstalledLocalModel;
using settings::areas::agent_models::LocalModelEndpoint;
using settings::areas::agent_models::LocalModelPhase;
namespace apc = agent_provider_config;

// The display name is derived from the id, so "b" gives "Name of b". The phase is taken by value
// and moved in, so a test can pass the same phase constant to several models.
InstalledLocalModel model(std::string id, LocalModelPhase phase)
{
    InstalledLocalModel m;
    m.package.id = id;
    m.package.name = "Name of " + id;
    m.package.revision = "r";
    m.phase = std::move(phase);
    return m;
}

// The served model id is given separately from the package id, so a case can have package "b"
// running while its endpoint serves "c".
LocalModelPhase running_at(std::string url, std::string model_id)
{
    return {LocalModelPhase::Ready{true, LocalModelEndpoint{std::move(url), std::move(model_id)}}};
}

TEST(LocalProviderRegistration, OnlyARunningModelOnLoopbackIsRegistered)
{
    // Installed but not running, so there is no endpoint to register.
    const LocalModelPhase stopped{LocalModelPhase::Ready{false, std::nullopt}};
    const LocalModelPhase downloading{LocalModelPhase::Downloading{1, 2}};
    struct Case {
        std::string_view name;
        std::vector<InstalledLocalModel> models;
        bool enabled;
        std::string endpoint;
        std::optional<std::string> default_model;
        std::size_t listed;
    };
    // Only the rows with a literal loopback address that serves the package's own id expect an
    // enabled profile on port 9; "localhost" is turned down even though it is a loopback name. In
    // the last row "a" is still downloading, so two models go in, one is listed and the default is
    // "b".
    const Case cases[] = {
        {"running on 127.0.0.1", {model("a", stopped), model("b", running_at("http://127.0.0.1:9/v1", "b"))}, true,
         "http://127.0.0.1:9/v1", "b", 2},
        {"running on ::1", {model("b", running_at("http://[::1]:9/v1", "b"))}, true, "http://[::1]:9/v1", "b", 1},
        {"host name", {model("b", running_at("http://localhost:9/v1", "b"))}, false, "http://127.0.0.1:8000/v1", "b",
         1},
        {"serving another model", {model("b", running_at("http://127.0.0.1:9/v1", "c"))}, false,
         "http://127.0.0.1:8000/v1", "b", 1},
        {"still downloading", {model("a", downloading), model("b", stopped)}, false, "http://127.0.0.1:8000/v1", "b",
         1},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh profile, so no endpoint or default model carries over from
        // the case before.
        auto desired = desired_local_profile(apc::ProviderProfile::local_vllm(), c.models);
        ASSERT_TRUE(desired) << c.name;
        EXPECT_EQ(desired->enabled, c.enabled) << c.name;
        EXPECT_EQ(desired->endpoint, c.endpoint) << c.name;
        EXPECT_EQ(desired->default_model, c.default_model) << c.name;
        EXPECT_EQ(desired->models.size(), c.listed) << c.name;
    }
    // Nothing running and no profile yet: nothing to register.
    EXPECT_FALSE(desired_local_profile(std::nullopt, {model("a", stopped)}));
    // The model stops: the profile stays, disabled, keeping its chosen model.
    auto profile = *desired_local_profile(std::nullopt, {model("a", stopped), model("b", running_at("http://127.0.0.1:9/v1", "b"))});
    // The stopped "a" comes first in the list, so a default of "b" afterwards shows the earlier
    // choice was kept, not picked anew from the front.
    auto after = desired_local_profile(profile, {model("a", stopped), model("b", stopped)});
    ASSERT_TRUE(after);
    EXPECT_FALSE(after->enabled);
    EXPECT_EQ(after->default_model, "b");
}

TEST(ProviderProtocol, OnlyTheExactWireNamesParse)
{
    EXPECT_EQ(parse_provider_protocol("anthropic"), apc::ProviderProtocol::Anthropic);
    EXPECT_EQ(parse_provider_protocol("openai-compatible"), apc::ProviderProtocol::OpenAiCompatible);
    // Different case, a shortened name, empty text and a trailing space are all refused: input is
    // neither folded nor trimmed.
    for (auto text : {"Anthropic", "openai", "", "anthropic "}) {
        auto parsed = parse_provider_protocol(text);
        ASSERT_FALSE(parsed) << text;
        EXPECT_EQ(parsed.error().text, "unsupported provider protocol");
    }
}

} // namespace
