#include "agent/model_gateway.hpp"

#include "atomic_file/atomic_file.hpp"
#include "base/read_file.hpp"
#include "config_dir.hpp"

#include <cerrno>
#include <fmt/format.h>
#include <map>
#include <nlohmann/json.hpp>
#include <openssl/crypto.h>
#include <sys/stat.h>

namespace vesk_model_gateway {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::size_t max_store_size = 1u << 20;

std::unexpected<ClientError> client_fail(std::string text)
{
    return std::unexpected(ClientError{std::move(text)});
}

// The decoded store. Keys are held as SecretStrings; the JSON text the file
// was parsed from is wiped before it is released.
using Keys = std::map<std::string, vesk::SecretString, std::less<>>;

void wipe(std::string& text)
{
    if (!text.empty())
        OPENSSL_cleanse(text.data(), text.size());
    text.clear();
}

ClientResult<Keys> read_store(const std::filesystem::path& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return Keys{};
        return client_fail(fmt::format("the API key store {} cannot be read", path.string()));
    }
    auto text = vesk::read_file(path, max_store_size);
    if (!text)
        return client_fail(fmt::format("the API key store cannot be read: {}", text.error().text));
    Keys keys;
    std::string problem;
    try {
        Json json = Json::parse(*text);
        wipe(*text);
        Json* entries = json.is_object() && json.contains("keys") ? &json["keys"] : nullptr;
        if (!entries || !entries->is_object())
            problem = "it has no `keys` object";
        else
            for (auto& [id, value] : entries->items()) {
                if (!value.is_string()) {
                    problem = fmt::format("the entry of {} is not a string", id);
                    continue;
                }
                auto& stored = value.get_ref<std::string&>();
                keys.emplace(id, vesk::SecretString(stored));
                wipe(stored);
            }
    } catch (const std::exception&) {
        wipe(*text);
        // The parser's message may quote bytes of a key; it is not passed on.
        problem = "it is not valid JSON";
    }
    if (!problem.empty())
        return client_fail(fmt::format("the API key store {} is damaged ({}); it was left unchanged", path.string(), problem));
    return keys;
}

ClientResult<void> write_store(const std::filesystem::path& path, const Keys& keys)
{
    Json entries = Json::object();
    for (const auto& [id, key] : keys)
        entries[id] = std::string(key.expose());
    Json json = Json::object();
    json["version"] = 1;
    json["keys"] = std::move(entries);
    std::string text = json.dump(2);
    for (auto& [id, value] : json["keys"].items())
        wipe(value.get_ref<std::string&>());
    auto written = atomic_file::write_creating_parent_with_mode(path, text, 0600);
    wipe(text);
    if (!written)
        return client_fail(fmt::format("the API key store could not be written: {}", written.error().text));
    return {};
}

ClientResult<void> check_id(std::string_view provider_id)
{
    if (provider_id.empty())
        return client_fail("a provider id is required");
    return {};
}

ClientResult<KeyStore> default_store()
{
    auto path = default_key_store_path();
    if (!path)
        return client_fail("the API key store is unavailable: neither XDG_CONFIG_HOME nor HOME is set");
    return KeyStore(*path);
}

} // namespace

std::optional<std::filesystem::path> default_key_store_path()
{
    auto dir = agent_provider_config::detail::vesk_config_dir();
    if (!dir)
        return std::nullopt;
    return *dir / "agent-api-keys.json";
}

ClientResult<bool> KeyStore::secret_configured(std::string_view provider_id) const
{
    if (auto ok = check_id(provider_id); !ok)
        return std::unexpected(ok.error());
    auto keys = read_store(path_);
    if (!keys)
        return std::unexpected(keys.error());
    auto it = keys->find(provider_id);
    return it != keys->end() && !it->second.empty();
}

ClientResult<std::optional<vesk::SecretString>> KeyStore::api_key(std::string_view provider_id) const
{
    if (auto ok = check_id(provider_id); !ok)
        return std::unexpected(ok.error());
    auto keys = read_store(path_);
    if (!keys)
        return std::unexpected(keys.error());
    auto it = keys->find(provider_id);
    if (it == keys->end())
        return std::optional<vesk::SecretString>();
    return std::optional<vesk::SecretString>(it->second);
}

ClientResult<void> KeyStore::set_api_key(std::string_view provider_id, vesk::SecretString&& key) const
{
    vesk::SecretString taken = std::move(key);
    key.clear();
    if (auto ok = check_id(provider_id); !ok)
        return ok;
    if (taken.empty())
        return client_fail("an empty API key cannot be stored");
    auto keys = read_store(path_);
    if (!keys)
        return std::unexpected(keys.error());
    auto it = keys->find(provider_id);
    if (it != keys->end() && it->second == taken)
        return {};
    (*keys)[std::string(provider_id)] = std::move(taken);
    return write_store(path_, *keys);
}

ClientResult<void> KeyStore::remove_api_key(std::string_view provider_id) const
{
    if (auto ok = check_id(provider_id); !ok)
        return ok;
    auto keys = read_store(path_);
    if (!keys)
        return std::unexpected(keys.error());
    auto it = keys->find(provider_id);
    if (it == keys->end())
        return {};
    keys->erase(it);
    return write_store(path_, *keys);
}

ClientResult<bool> secret_configured(std::string_view provider_id)
{
    auto store = default_store();
    if (!store)
        return std::unexpected(store.error());
    return store->secret_configured(provider_id);
}

ClientResult<void> set_api_key(std::string_view provider_id, vesk::SecretString&& key)
{
    vesk::SecretString taken = std::move(key);
    key.clear();
    auto store = default_store();
    if (!store)
        return std::unexpected(store.error());
    return store->set_api_key(provider_id, std::move(taken));
}

ClientResult<void> remove_api_key(std::string_view provider_id)
{
    auto store = default_store();
    if (!store)
        return std::unexpected(store.error());
    return store->remove_api_key(provider_id);
}

} // namespace vesk_model_gateway
