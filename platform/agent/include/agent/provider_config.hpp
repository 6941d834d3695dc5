#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/result.hpp"

// The user's model providers: hosted services, endpoints on a private network
// and the local model gateway of this device. The list lives in one JSON file
// under the user's configuration directory; API keys never go into it (they
// are kept by vesk_model_gateway).
namespace agent_provider_config {

enum class ProviderProtocol { OpenAiCompatible, Anthropic };
enum class ProviderLocality { Hosted, ThisDevice, PrivateNetwork };

// "anthropic" / "openai-compatible", the form used in the file.
std::string_view protocol_wire_name(ProviderProtocol protocol);
// "Anthropic" / "OpenAI-compatible".
std::string_view protocol_display_name(ProviderProtocol protocol);

struct ModelDescriptor {
    std::string id;
    std::string display_name;
    std::optional<std::string> revision;
    bool vision = false;
    bool face_recognition = false;
    bool tool_use = true;
    std::optional<std::uint32_t> context_window;

    // A descriptor for `id` whose display name is the id and whose other
    // fields keep their defaults.
    static ModelDescriptor create(std::string id);

    friend bool operator==(const ModelDescriptor&, const ModelDescriptor&) = default;
};

struct ProviderProfile {
    std::string id;
    std::string label;
    std::string endpoint;
    std::vector<ModelDescriptor> models;
    std::optional<std::string> default_model;
    ProviderProtocol protocol = ProviderProtocol::OpenAiCompatible;
    bool enabled = true;
    ProviderLocality locality = ProviderLocality::Hosted;

    // A new hosted profile with a fresh random id ("anthropic-1f2e3d4c").
    static ProviderProfile hosted(ProviderProtocol protocol);
    // The template profile of this device's loopback model gateway; disabled
    // until a running model is registered.
    static ProviderProfile local_vllm();
    bool is_local_vllm_candidate() const;
    // The label, or the protocol's display name when the label is blank.
    std::string display_label() const;

    friend bool operator==(const ProviderProfile&, const ProviderProfile&) = default;
};

// One problem found by `validation_errors`.
struct ValidationProblem {
    std::string provider_id; // empty for problems of the whole configuration
    std::string text;

    const std::string& display() const { return text; }
    friend bool operator==(const ValidationProblem&, const ValidationProblem&) = default;
};

// The local gateway's fixed profile id.
inline constexpr std::string_view local_vllm_id = "local-vllm";

// "agent-providers.json" in the desktop's configuration root
// ($XDG_CONFIG_HOME/vesk, else $HOME/.config/vesk); none when no home is known.
std::optional<std::filesystem::path> default_config_path();

class ProviderConfig {
public:
    // Far more than anyone sets up by hand; callers on the action socket can
    // loop, and the file must not grow without end.
    static constexpr std::size_t max_profiles = 64;
    static constexpr std::size_t max_models_per_profile = 256;

    std::vector<ProviderProfile> profiles;
    std::optional<std::string> default_provider;

    // The configuration from the default path. Always available: a missing
    // file gives the empty configuration. An unreadable or corrupt file also
    // gives an empty configuration, but then `save` refuses, so the user's
    // file is never replaced by the empty one.
    static ProviderConfig load();
    static ProviderConfig load_or_empty(const std::filesystem::path& path);
    // Strict form: a missing file gives the empty configuration, anything
    // else that cannot be read is an error.
    static vesk::Result<ProviderConfig> load_from(const std::filesystem::path& path);

    // Reads the configuration at `path` under the lock of the file, hands it
    // to `change` and answers what `change` answers; a `save` inside writes
    // while the lock is still held, so a list read before another writer's
    // change is never written back. A file that does not read refuses the
    // change before `change` runs, and is left as it is. Fails with a
    // sentence when the lock is not had within a moment.
    static vesk::Status change_locked(const std::filesystem::path& path,
                                      const std::function<vesk::Status(ProviderConfig&)>& change);
    // The same at the default path.
    static vesk::Status change_locked(const std::function<vesk::Status(ProviderConfig&)>& change);

    // Writes the configuration atomically to the path it was loaded from:
    // the profiles, their models and the default as this list holds them,
    // and everything else the file holds (members other programs keep, at
    // the top, in a provider or in a model) as it stands there. Outside
    // `change_locked` it takes the file's lock itself.
    vesk::Status save() const;
    vesk::Status save_to(const std::filesystem::path& path) const;

    // Replaces the profile with the same id, or appends it.
    void upsert(ProviderProfile profile);
    // Removes the profile and, when it was the default, the default choice.
    void remove(std::string_view id);
    const ProviderProfile* find(std::string_view id) const;
    ProviderProfile* find(std::string_view id);

    std::vector<ValidationProblem> validation_errors() const;

    // The error that made the loaded file unusable, if any.
    const std::optional<std::string>& load_error() const { return load_error_; }

    // The file's JSON form (exposed for tests and tools).
    std::string to_json() const;
    static vesk::Result<ProviderConfig> from_json(std::string_view text);

    friend bool operator==(const ProviderConfig& a, const ProviderConfig& b)
    {
        return a.profiles == b.profiles && a.default_provider == b.default_provider;
    }

private:
    std::optional<std::filesystem::path> path_;
    std::optional<std::string> load_error_;
    // While `change_locked` decides, the document read under the file's lock:
    // a save then writes into it, and the store's write path writes it once
    // the change ends. Expired: a save goes through that path itself.
    std::weak_ptr<nlohmann::ordered_json*> writes_into_;
};

} // namespace agent_provider_config
