#include "executor/provider_changes.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "base/overloaded.hpp"
#include "agent/model_gateway.hpp"
#include "base/url.hpp"

namespace settings::executor {

namespace {

namespace apc = agent_provider_config;

using vesk::Overloaded;

std::optional<apc::ProviderProtocol> parse_protocol(std::string_view text)
{
    if (text == apc::protocol_wire_name(apc::ProviderProtocol::Anthropic))
        return apc::ProviderProtocol::Anthropic;
    if (text == apc::protocol_wire_name(apc::ProviderProtocol::OpenAiCompatible))
        return apc::ProviderProtocol::OpenAiCompatible;
    return std::nullopt;
}

bool is_blank(std::string_view text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; });
}

// Longer than any name a person gives a provider, and short enough that a
// line of the pane always lays it out quickly.
constexpr std::size_t max_detail_length = 256;

bool has_control_character(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
}

// "scheme://user:secret@host": the part before the host carries a login.
bool has_credentials(std::string_view endpoint)
{
    const auto start = endpoint.find("://");
    if (start == std::string_view::npos)
        return false;
    auto authority = endpoint.substr(start + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    return authority.find('@') != std::string_view::npos;
}

vesk::Status check_details(const actions::AgentProviderOperation::SetDetails& op)
{
    struct Field {
        std::string_view name;
        std::string_view text;
    };
    const std::string_view model = op.model ? std::string_view(*op.model) : std::string_view();
    const Field fields[] = {{"provider name", op.label}, {"endpoint", op.endpoint}, {"model", model}};
    for (const auto& field : fields) {
        if (has_control_character(field.text))
            return vesk::fail(fmt::format("the {} must not contain control characters", field.name));
        if (field.text.size() > max_detail_length)
            return vesk::fail(fmt::format("the {} must be at most {} characters long", field.name, max_detail_length));
    }
    // The provider file is not the vault: a login in the address would be
    // kept there in the clear.
    if (has_credentials(op.endpoint))
        return vesk::fail("the endpoint must not contain a user name or password; enter the key in the API key field");
    return {};
}

vesk::Result<apc::ProviderProfile*> profile(apc::ProviderConfig& config, std::string_view id)
{
    auto* found = config.find(id);
    if (!found)
        return vesk::fail("provider is no longer available");
    return found;
}

} // namespace

bool is_https_endpoint(std::string_view endpoint) { return vesk::url::is_https_endpoint(endpoint); }

vesk::Status apply_provider_operation(apc::ProviderConfig& config, const actions::AgentProviderOperation& operation)
{
    using O = actions::AgentProviderOperation;
    return std::visit(
        Overloaded{
            [&](const O::Add& op) -> vesk::Status {
                auto protocol = parse_protocol(op.protocol);
                if (!protocol)
                    return vesk::fail("unsupported provider protocol");
                if (config.profiles.size() >= apc::ProviderConfig::max_profiles)
                    return vesk::fail(fmt::format("at most {} model providers can be set up; remove one first",
                                                  apc::ProviderConfig::max_profiles));
                config.upsert(apc::ProviderProfile::hosted(*protocol));
                return {};
            },
            [&](const O::SetProtocol& op) -> vesk::Status {
                auto* found = VESK_TRY(profile(config, op.id));
                auto protocol = parse_protocol(op.protocol);
                if (!protocol)
                    return vesk::fail("unsupported provider protocol");
                found->protocol = *protocol;
                return {};
            },
            [&](const O::SetEnabled& op) -> vesk::Status {
                VESK_TRY(profile(config, op.id))->enabled = op.enabled;
                return {};
            },
            [&](const O::Remove& op) -> vesk::Status {
                VESK_TRY(profile(config, op.id));
                config.remove(op.id);
                return {};
            },
            [&](const O::SetDefault& op) -> vesk::Status {
                const auto* found = config.find(op.id);
                if (!found || !found->enabled || !found->default_model)
                    return vesk::fail("provider cannot currently be selected as default");
                config.default_provider = op.id;
                return {};
            },
            [&](const O::SetDetails& op) -> vesk::Status {
                if (is_blank(op.label) || is_blank(op.endpoint))
                    return vesk::fail("provider name and endpoint are required");
                VESK_TRY_VOID(check_details(op));
                auto* found = VESK_TRY(profile(config, op.id));
                // A hosted profile's API key goes to this address: never in
                // the clear, never to something that is not a URL.
                if (found->locality == apc::ProviderLocality::Hosted && !is_https_endpoint(op.endpoint))
                    return vesk::fail("a hosted provider's endpoint must be an https address");
                found->label = op.label;
                found->endpoint = op.endpoint;
                if (op.model && !is_blank(*op.model)) {
                    const bool listed = std::any_of(found->models.begin(), found->models.end(),
                                                    [&](const auto& model) { return model.id == *op.model; });
                    if (!listed && found->models.size() >= apc::ProviderConfig::max_models_per_profile)
                        return vesk::fail(fmt::format("a provider lists at most {} models",
                                                      apc::ProviderConfig::max_models_per_profile));
                    if (!listed)
                        found->models.push_back(apc::ModelDescriptor::create(*op.model));
                    found->default_model = *op.model;
                }
                return {};
            },
        },
        operation.value);
}

vesk::Status carry_out_provider_operation(const apc::ProviderConfig& config,
                                          const actions::AgentProviderOperation& operation,
                                          const SaveProviderConfig& save, const RemoveProviderKey& remove_key)
{
    apc::ProviderConfig changed = config;
    VESK_TRY_VOID(apply_provider_operation(changed, operation));
    if (auto saved = save(changed); !saved)
        return vesk::fail("provider settings were not saved: " + saved.error().text);
    const auto* removal = std::get_if<actions::AgentProviderOperation::Remove>(&operation.value);
    if (removal == nullptr)
        return {};
    if (auto removed = remove_key(removal->id); !removed) {
        std::string text = "provider vault key was not removed: " + removed.error().text;
        if (auto restored = save(config); !restored)
            text += "; the provider list could not be restored either: " + restored.error().text;
        return vesk::fail(std::move(text));
    }
    return {};
}

namespace {

// The sentence a provider change completes with; `label` is the provider's
// name as it was before the change.
std::string provider_done_message(const actions::AgentProviderOperation& operation, const std::string& label)
{
    using O = actions::AgentProviderOperation;
    return std::visit(
        Overloaded{
            [](const O::Add& op) {
                namespace apc = agent_provider_config;
                for (auto protocol : {apc::ProviderProtocol::Anthropic, apc::ProviderProtocol::OpenAiCompatible})
                    if (op.protocol == apc::protocol_wire_name(protocol))
                        return fmt::format("Added an {} provider.", apc::protocol_display_name(protocol));
                return std::string("Added a provider.");
            },
            [&](const O::SetProtocol&) { return fmt::format("Changed the protocol of {}.", label); },
            [&](const O::SetEnabled& op) {
                return fmt::format("{} {}.", op.enabled ? "Turned on" : "Turned off", label);
            },
            [&](const O::Remove&) { return fmt::format("Removed {}.", label); },
            [&](const O::SetDefault&) { return fmt::format("{} is now the default provider.", label); },
            [](const O::SetDetails& op) { return fmt::format("Saved the details of {}.", op.label); },
        },
        operation.value);
}

} // namespace

vesk::Result<std::string> change_providers(const actions::AgentProviderOperation& operation,
                                           const std::optional<std::filesystem::path>& config_file,
                                           const std::optional<std::filesystem::path>& vault_dir)
{
    const RemoveProviderKey remove_key = [&](std::string_view id) -> vesk::Status {
        auto removed = vault_dir ? vesk_model_gateway::KeyStore(*vault_dir).remove_api_key(id)
                                 : vesk_model_gateway::remove_api_key(id);
        if (!removed)
            return vesk::fail(removed.error().text);
        return {};
    };
    const SaveProviderConfig save = [](const agent_provider_config::ProviderConfig& changed) { return changed.save(); };
    // The name as it stood before the change, for the sentence.
    std::string label = "the provider";
    const std::string id = std::visit(
        [](const auto& op) -> std::string {
            if constexpr (requires { op.id; })
                return op.id;
            else
                return {};
        },
        operation.value);
    // Under the file's lock: the Agent Models page registers this device's
    // provider from its worker meanwhile.
    const auto carry_out = [&](agent_provider_config::ProviderConfig& config) {
        if (const auto* profile = config.find(id); profile && !profile->label.empty())
            label = profile->label;
        return carry_out_provider_operation(config, operation, save, remove_key);
    };
    auto done = config_file ? agent_provider_config::ProviderConfig::change_locked(*config_file, carry_out)
                            : agent_provider_config::ProviderConfig::change_locked(carry_out);
    if (!done)
        return vesk::fail(std::move(done.error().text));
    return provider_done_message(operation, label);
}

} // namespace settings::executor
