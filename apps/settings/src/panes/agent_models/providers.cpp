/*
 * Reads and changes the provider file and the key vault for the pane, and keeps the texts being
 * typed into the provider cards. Saving runs from a card's buffers through details_of to
 * save_provider_details, which looks the profile up again and edits it inside change_locked. Keys
 * take a separate path through the model gateway. Registration works out the wanted local profile
 * from the installed models with desired_local_profile and writes only when it differs from the
 * one on file.
 */
#include "panes/agent_models/providers.hpp"

#include <algorithm>

#include "accounts/secret_vault.hpp"
#include "agent/model_gateway.hpp"
#include "base/url.hpp"

namespace settings::panes::agent_models {

using areas::agent_models::InstalledLocalModel;
using areas::agent_models::LocalModelPhase;
using areas::agent_models::is_ready;

namespace {

namespace apc = agent_provider_config;

// Empty text counts as blank too, because all_of holds for an empty range.
bool is_blank(std::string_view text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; });
}

bool is_loopback_url(std::string_view url)
{
    return url.starts_with("http://127.0.0.1:") || url.starts_with("http://[::1]:");
}

} // namespace

vesk::Result<apc::ProviderProtocol> parse_provider_protocol(std::string_view text)
{
    if (text == "anthropic")
        return apc::ProviderProtocol::Anthropic;
    if (text == "openai-compatible")
        return apc::ProviderProtocol::OpenAiCompatible;
    return vesk::fail("unsupported provider protocol");
}

std::string_view locality_text(apc::ProviderLocality locality)
{
    switch (locality) {
    case apc::ProviderLocality::Hosted:
        return "Hosted provider";
    case apc::ProviderLocality::ThisDevice:
        return "This device (local)";
    case apc::ProviderLocality::PrivateNetwork:
        return "Private network";
    }
    return "Hosted provider";
}

// Existing buffers win over the profile passed in, so a later change to the stored profile does
// not replace what was typed. The returned reference stays valid as other providers are added,
// since map insertion does not move elements.
ProviderBuffers& ProviderBufferMap::for_profile(const apc::ProviderProfile& profile)
{
    auto found = buffers_.find(profile.id);
    if (found != buffers_.end())
        return found->second;
    ProviderBuffers buffers;
    buffers.name.publish(profile.label);
    buffers.endpoint.publish(profile.endpoint);
    buffers.model.publish(profile.default_model.value_or(""));
    return buffers_.emplace(profile.id, std::move(buffers)).first->second;
}

ProviderBuffers* ProviderBufferMap::find(std::string_view id)
{
    auto found = buffers_.find(id);
    return found != buffers_.end() ? &found->second : nullptr;
}

std::vector<std::string> ProviderBufferMap::ids() const
{
    std::vector<std::string> out;
    for (const auto& [id, buffers] : buffers_)
        out.push_back(id);
    return out;
}

ProviderReading read_providers()
{
    ProviderReading reading;
    reading.config = apc::ProviderConfig::load();
    // A failed vault lookup counts as no key stored, so one provider's error does not stop the
    // reading.
    for (const auto& profile : reading.config.profiles)
        if (vesk_model_gateway::secret_configured(profile.id).value_or(false))
            reading.keys_stored.insert(profile.id);
    return reading;
}

// A location that cannot be determined is left out, so the list holds between zero and three
// paths.
std::vector<std::filesystem::path> provider_files()
{
    std::vector<std::filesystem::path> files;
    if (auto config = apc::default_config_path())
        files.push_back(*config);
    if (auto vault = vesk_model_gateway::default_vault_dir()) {
        files.push_back(*vault / accounts::SecretVault::file_name);
        files.push_back(*vault / accounts::SecretVault::key_file_name);
    }
    return files;
}

// Copies the three plain fields only; the key stays in its own buffer and reaches save_api_key
// separately.
ProviderDetails details_of(const ProviderBuffers& buffers)
{
    return {buffers.name.get(), buffers.endpoint.get(), buffers.model.get()};
}

// Two kinds of failure meet here: a refusal is set inside the callback, which then returns success
// without saving, while an error from change_locked or save() comes back in `changed`. The error
// is looked at first, then the refusal, and only with neither is the success sentence given.
std::string save_provider_details(std::string_view id, const ProviderDetails& details)
{
    const std::string& endpoint = details.endpoint;
    const std::string& model = details.model;
    // A refusal found in the list is the whole answer; it writes nothing.
    std::optional<std::string> refusal;
    auto changed = apc::ProviderConfig::change_locked([&](apc::ProviderConfig& config) -> vesk::Status {
        // Looked up under the lock, because the provider may have gone from the file since the
        // card was drawn.
        auto* profile = config.find(id);
        if (profile == nullptr) {
            refusal = "Provider is no longer available.";
            return {};
        }
        if (profile->locality == apc::ProviderLocality::Hosted && !vesk::url::is_https_endpoint(endpoint)) {
            refusal = "Provider details were not saved: a hosted provider's endpoint must be an https address.";
            return {};
        }
        profile->label = details.name;
        profile->endpoint = endpoint;
        // A blank model field leaves both the model list and the default model as they were; it
        // does not clear them.
        if (!is_blank(model)) {
            // The limit applies only to a model that would be added. With a full list, one already
            // listed can still become the default.
            const bool listed = std::ranges::any_of(profile->models, [&](const auto& m) { return m.id == model; });
            if (!listed && profile->models.size() >= apc::ProviderConfig::max_models_per_profile) {
                refusal = "Provider details were not saved: a provider lists at most " +
                          std::to_string(apc::ProviderConfig::max_models_per_profile) + " models.";
                return {};
            }
            if (!listed)
                profile->models.push_back(apc::ModelDescriptor::create(model));
            profile->default_model = model;
        }
        return config.save();
    });
    if (!changed)
        return "Provider details were not saved: " + changed.error().text;
    return refusal.value_or(std::string(provider_details_saved));
}

std::string save_api_key(std::string_view id, vesk::SecretString key)
{
    auto stored = vesk_model_gateway::set_api_key(id, std::move(key));
    if (!stored)
        return "API key was not saved: " + stored.error().display();
    return std::string(api_key_saved);
}

std::string remove_api_key(std::string_view id)
{
    auto removed = vesk_model_gateway::remove_api_key(id);
    if (!removed)
        return "API key was not removed: " + removed.error().display();
    return std::string(api_key_removed);
}

// Lists the ready models and points the profile at the first one serving on loopback. Say A and B
// are ready and B serves: the list is A, B, the default is B and the profile is enabled. When B
// stops, the endpoint and default B remain but the profile is disabled; when B is also removed,
// the default falls to A.
std::optional<apc::ProviderProfile> desired_local_profile(const std::optional<apc::ProviderProfile>& candidate,
                                                          const std::vector<InstalledLocalModel>& models)
{
    std::vector<const InstalledLocalModel*> ready;
    for (const auto& model : models)
        if (is_ready(model.phase))
            ready.push_back(&model);
    const InstalledLocalModel* selected = nullptr;
    for (const auto* model : ready) {
        // std::get throws on any other alternative, so this relies on is_ready admitting only the
        // Ready phase.
        const auto& phase = std::get<LocalModelPhase::Ready>(model->phase.value);
        // The endpoint must name this very package, as its model_id becomes the default model
        // below and has to be in the list.
        if (phase.running && phase.endpoint && phase.endpoint->model_id == model->package.id &&
            is_loopback_url(phase.endpoint->url)) {
            selected = model;
            break;
        }
    }
    // A new profile is created only once a model serves. An existing one goes on, so that it can
    // be disabled and its list refreshed.
    if (selected == nullptr && !candidate)
        return std::nullopt;
    apc::ProviderProfile desired = candidate ? *candidate : apc::ProviderProfile::local_vllm();
    desired.models.clear();
    for (const auto* model : ready) {
        apc::ModelDescriptor descriptor = apc::ModelDescriptor::create(model->package.id);
        descriptor.display_name = model->package.name;
        descriptor.revision = model->package.revision;
        descriptor.vision = model->package.vision;
        descriptor.face_recognition = model->package.face_recognition;
        desired.models.push_back(std::move(descriptor));
    }
    // Keeps the earlier default only while it is still among the ready models; otherwise the first
    // ready one takes over, or none when the list is empty.
    const bool kept = desired.default_model &&
                      std::ranges::any_of(desired.models, [&](const auto& m) { return m.id == *desired.default_model; });
    if (!kept)
        desired.default_model =
            desired.models.empty() ? std::nullopt : std::optional<std::string>(desired.models.front().id);
    if (selected != nullptr) {
        const auto& endpoint = *std::get<LocalModelPhase::Ready>(selected->phase.value).endpoint;
        desired.endpoint = endpoint.url;
        desired.default_model = endpoint.model_id;
    }
    // Set on every pass, so an earlier enabled value in the profile does not survive.
    desired.enabled = selected != nullptr;
    return desired;
}

namespace {

// The profile the registration would write over `config`; none when it
// already stands there.
std::optional<apc::ProviderProfile> registration(const apc::ProviderConfig& config,
                                                 const std::vector<InstalledLocalModel>& models)
{
    std::optional<apc::ProviderProfile> candidate;
    for (const auto& profile : config.profiles)
        if (profile.is_local_vllm_candidate()) {
            candidate = profile;
            break;
        }
    auto desired = desired_local_profile(candidate, models);
    // An equal profile means nothing to write, which keeps repeated registrations from saving the
    // file each time.
    if (!desired || desired == candidate)
        return std::nullopt;
    return desired;
}

} // namespace

void register_local_provider(const std::vector<InstalledLocalModel>& models)
{
    // Most snapshots change nothing: those only read.
    if (!registration(apc::ProviderConfig::load(), models))
        return;
    // A failed save is tried again at the next registration.
    (void)apc::ProviderConfig::change_locked([&](apc::ProviderConfig& config) -> vesk::Status {
        // Worked out again from the config read under the lock, since the file may have changed
        // after the first look; reusing that result could overwrite a newer profile.
        auto desired = registration(config, models);
        if (!desired)
            return {};
        config.upsert(std::move(*desired));
        return config.save();
    });
}

} // namespace settings::panes::agent_models
