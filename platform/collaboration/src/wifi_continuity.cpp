/*
 * Answers requests to look up a Wi-Fi password, seal one, or record a saved profile, backed by a
 * vault directory. The returned command hands each request to a shared Service, which reads the
 * opt-in first, then takes its mutex and picks the handler by request type. Lookups open the vault
 * afresh, while the two writing handlers go through one helper that edits it in a callback. A
 * request turned down by rule comes back as a Refused reply; unreadable settings or an unreadable
 * store come back as an error.
 */
#include "collaboration/wifi_continuity.hpp"

#include <memory>
#include <mutex>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "accounts/secret_vault.hpp"
#include "settings_store/settings_store.hpp"

namespace vesk_ui::collaboration {

namespace {

namespace fs = std::filesystem;

// A flag that is missing or not a boolean counts as off, so the string "yes" does not opt in. The
// type is checked first because get<bool>() throws on other types.
bool flag_of(const nlohmann::ordered_json& section, const char* name)
{
    auto found = section.find(name);
    return found != section.end() && found->is_boolean() && found->get<bool>();
}

// An SSID is up to 32 arbitrary bytes: the store's keys carry it in hex so
// two networks never share a key and no byte reaches the store's own text.
std::string network_key(std::string_view ssid, std::uint8_t mode)
{
    // SSID "Cafe" in mode 1 gives "wifi:1:43616665". The mode is part of the key, so one name in
    // two modes has two entries. Reading the bytes as unsigned keeps values from 0x80 up at two
    // hex digits.
    std::string key = fmt::format("wifi:{}:", mode);
    for (unsigned char c : ssid)
        key += fmt::format("{:02x}", c);
    return key;
}

std::string profile_key(std::string_view uuid) { return "profile:" + std::string(uuid); }

// Neither the opt-in nor the opened store is kept between requests, so a change to either on disk
// counts from the next request on.
class Service {
public:
    Service(fs::path store_dir, ProfileNames profile_names, std::optional<fs::path> settings_path)
        : store_dir_(std::move(store_dir)), profile_names_(std::move(profile_names)),
          settings_path_(std::move(settings_path))
    {
    }

    vesk::Result<Reply> answer(const Request& request)
    {
        // This is the one place where the opt-in is checked; the handlers rely on it and must not
        // be reached another way.
        auto opted_in = VESK_TRY(read_opt_in());
        if (!opted_in)
            return Reply{Refused{std::string(opt_in_refusal)}};
        // One request at a time: a seal reads, changes and writes the store.
        std::lock_guard guard(mutex_);
        // The overload is chosen at compile time, so a new request type without its own handle()
        // does not build.
        return std::visit([this](const auto& r) { return handle(r); }, request);
    }

private:
    // A missing document or section leaves the JSON value null, which reads as off. Only a
    // document that exists and cannot be loaded is an error.
    vesk::Result<bool> read_opt_in() const
    {
        nlohmann::ordered_json section;
        if (settings_path_) {
            std::error_code ec;
            if (fs::exists(*settings_path_, ec)) {
                auto document = settings_store::load_at(*settings_path_);
                if (!document)
                    return vesk::fail("could not read the Continuity choices: " + document.error().text);
                if (document->is_object() && document->contains("continuity"))
                    section = (*document)["continuity"];
            }
        } else {
            auto loaded = settings_store::load_section("continuity");
            if (!loaded)
                return vesk::fail("could not read the Continuity choices: " + loaded.error().text);
            section = std::move(*loaded);
        }
        return section.is_object() && flag_of(section, "enabled") && flag_of(section, "wifi_settings");
    }

    vesk::Result<accounts::SecretVault> open_store() const
    {
        auto store = accounts::SecretVault::open_in(store_dir_);
        // A failed open is reported through open_error() on the returned store, so it has to be
        // checked before any entry is read.
        if (store.open_error())
            return vesk::fail("the sealed Wi-Fi store cannot be read: " + *store.open_error());
        return store;
    }

    vesk::Result<Reply> handle(const LookUp& request) const
    {
        auto store = VESK_TRY(open_store());
        auto entry = store.get(network_key(request.ssid, request.mode));
        // An entry without a secret is answered like no entry, so callers never receive an empty
        // password.
        if (!entry || entry->secret.empty())
            return Reply{NoSealedPassword{}};
        return Reply{SealedPassword{std::move(entry->secret)}};
    }

    // Under the store's lock, on the store as kept then: what another
    // program keeps in it stays.
    vesk::Status change_store(const accounts::SecretVault::Change& change) const
    {
        auto changed = accounts::SecretVault::change_in(store_dir_, "the sealed Wi-Fi store", change);
        if (!changed)
            return vesk::fail(changed.error().text);
        return {};
    }

    vesk::Result<Reply> handle(const Seal& request) const
    {
        if (request.password.empty())
            return Reply{Refused{"there is no password to seal"}};
        // The callback returns false when the stored secret already matches and true once it has
        // put a new one. Either way the caller gets Sealed.
        VESK_TRY_VOID(change_store([&](accounts::SecretVault& store) -> vesk::Result<bool> {
            const auto key = network_key(request.ssid, request.mode);
            // Starting from the stored entry keeps its other fields when only the secret changes.
            auto entry = store.get(key).value_or(accounts::VaultEntry{});
            if (entry.secret == request.password)
                return false;
            entry.secret = request.password;
            store.put(key, std::move(entry));
            return true;
        }));
        return Reply{Sealed{request.ssid}};
    }

    vesk::Result<Reply> handle(const ShareProfile& request) const
    {
        // Calling an empty std::function throws, so a service built without a name lookup treats
        // every profile as unknown.
        auto name = profile_names_ ? profile_names_(request.uuid) : std::nullopt;
        if (!name)
            return Reply{Refused{"there is no saved Wi-Fi profile with that identifier"}};
        VESK_TRY_VOID(change_store([&](accounts::SecretVault& store) -> vesk::Result<bool> {
            auto entry = store.get(profile_key(request.uuid)).value_or(accounts::VaultEntry{});
            const vesk::SecretString shared(*name);
            // A profile renamed since it was last shared fails this comparison, and its stored
            // name is replaced.
            if (auto known = entry.parts.find("name"); known != entry.parts.end() && known->second == shared)
                return false;
            entry.parts.insert_or_assign("name", shared);
            store.put(profile_key(request.uuid), std::move(entry));
            return true;
        }));
        return Reply{Sealed{*name}};
    }

    fs::path store_dir_;
    ProfileNames profile_names_;
    std::optional<fs::path> settings_path_;
    std::mutex mutex_;
};

} // namespace

WifiContinuityCommand wifi_continuity_command(fs::path store_dir, ProfileNames profile_names,
                                              std::optional<fs::path> settings_path)
{
    // std::function needs a copyable callable, and the mutex makes Service uncopyable. Through the
    // shared pointer all copies of the command use one Service and one lock, which live until the
    // last copy is gone.
    auto service = std::make_shared<Service>(std::move(store_dir), std::move(profile_names), std::move(settings_path));
    return [service](const Request& request) { return service->answer(request); };
}

WifiContinuityCommand wifi_continuity_command(ProfileNames profile_names)
{
    // The root is looked up once, when the command is made. Without one, the command still exists
    // but answers every request with the error, before any opt-in is read.
    auto root = settings_store::config_root();
    if (!root)
        return [](const Request&) -> vesk::Result<Reply> {
            return vesk::fail("the Wi-Fi continuity service has no home folder to keep sealed passwords in");
        };
    return wifi_continuity_command(*root / "continuity", std::move(profile_names));
}

} // namespace vesk_ui::collaboration
