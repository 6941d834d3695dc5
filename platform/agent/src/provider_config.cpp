/*
 * Loads, edits, checks and saves the list of model providers. Loading parses the text and turns it
 * into typed values, stopping at the first fault; saving lays those values over the JSON as stored
 * then, so members unknown here survive. A list remembers its path and any load error, and save
 * refuses when there is one. Inside change_locked the list also holds a link to the locked
 * document, and saving writes into that. validation_errors is a separate step that neither loading
 * nor saving runs.
 */
#include "agent/provider_config.hpp"

#include "base/interface_thread.hpp"
#include "base/log.hpp"
#include "base/panic.hpp"
#include "base/read_file.hpp"
#include "base/stored_json.hpp"
#include "settings_store/document_lock.hpp"
#include "settings_store/settings_store.hpp"
#include "settings_store/stored_file.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <openssl/rand.h>
#include <set>
#include <sys/stat.h>

namespace agent_provider_config {

using Json = nlohmann::ordered_json;

namespace {

// 4 << 20 is 4,194,304 bytes. The same limit goes to the plain load and to the locked change.
constexpr std::size_t max_file_size = 4u << 20;

// Empty text is blank too, as all_of holds for an empty range. The lambda takes unsigned char
// because isspace is undefined for negative values, which bytes above 127 can be as plain char.
bool is_blank(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
}

// Gives eight hex digits from four random bytes: 0a, ff, 00, 3c become "0aff003c". The fixed width
// of two keeps leading zeros. Nothing here compares the result with ids already in use.
std::string random_suffix()
{
    unsigned char bytes[4];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        vesk::panic("random generator unavailable");
    return fmt::format("{:02x}{:02x}{:02x}{:02x}", bytes[0], bytes[1], bytes[2], bytes[3]);
}

// These names are stored in the file and must match the ones read_profile accepts; a name changed
// in only one place makes saved files unreadable.
std::string_view locality_wire_name(ProviderLocality locality)
{
    switch (locality) {
    case ProviderLocality::Hosted: return "hosted";
    case ProviderLocality::ThisDevice: return "this-device";
    case ProviderLocality::PrivateNetwork: return "private-network";
    }
    vesk::panic("unknown provider locality");
}

// Reading helpers: each names the member and what it expected, so a person
// can find the fault in the file.
struct Reader {
    // Held by reference, so the JSON must outlive the Reader and the pointers that member returns.
    const Json& object;
    // Place of the object in the file, put before each message, such as "profiles[0].models[2]".
    std::string where;

    // For an optional member, null means the same as absent and gives nullptr. A required member
    // that is null is returned as found, so the type check in text then refuses it.
    vesk::Result<const Json*> member(std::string_view key, bool required) const
    {
        auto it = object.find(std::string(key));
        if (it == object.end() || (!required && it->is_null())) {
            if (required)
                return vesk::fail(fmt::format("{}: missing field `{}`", where, key));
            return nullptr;
        }
        return &*it;
    }
    // With `required` left true, a success always holds a string, which is why callers dereference
    // the result without testing it.
    vesk::Result<std::optional<std::string>> text(std::string_view key, bool required = true) const
    {
        const Json* value = VESK_TRY(member(key, required));
        if (!value)
            return std::optional<std::string>();
        if (!value->is_string())
            return vesk::fail(fmt::format("{}: field `{}` must be a string", where, key));
        return std::optional<std::string>(value->get<std::string>());
    }
    // Only true and false pass; 1 is refused. Absent or null gives an empty optional, so each
    // caller picks its own default.
    vesk::Result<std::optional<bool>> flag(std::string_view key) const
    {
        const Json* value = VESK_TRY(member(key, false));
        if (!value)
            return std::optional<bool>();
        if (!value->is_boolean())
            return vesk::fail(fmt::format("{}: field `{}` must be true or false", where, key));
        return std::optional<bool>(value->get<bool>());
    }
};

vesk::Result<ModelDescriptor> read_model(const Json& json, const std::string& where)
{
    if (!json.is_object())
        return vesk::fail(fmt::format("{}: a model must be an object", where));
    Reader r{json, where};
    // create also sets the display name to the id, so a model without a display_name shows its id.
    ModelDescriptor model = ModelDescriptor::create(*VESK_TRY(r.text("id")));
    if (auto name = VESK_TRY(r.text("display_name", false)))
        model.display_name = *name;
    model.revision = VESK_TRY(r.text("revision", false));
    model.vision = VESK_TRY(r.flag("vision")).value_or(false);
    model.face_recognition = VESK_TRY(r.flag("face_recognition")).value_or(false);
    // Unlike the two flags above, tool use is taken as present when the file does not mention it.
    model.tool_use = VESK_TRY(r.flag("tool_use")).value_or(true);
    if (const Json* window = VESK_TRY(r.member("context_window", false))) {
        // The parser stores non-negative integers as unsigned, so -1 and 1.5 fail the first test.
        // The range is tested before the cast, which would turn 4294967296 into 0.
        if (!window->is_number_unsigned() || window->get<std::uint64_t>() > UINT32_MAX)
            return vesk::fail(fmt::format("{}: field `context_window` must be an integer from 0 to {}", where, UINT32_MAX));
        model.context_window = static_cast<std::uint32_t>(window->get<std::uint64_t>());
    }
    return model;
}

vesk::Result<ProviderProfile> read_profile(const Json& json, const std::string& where)
{
    if (!json.is_object())
        return vesk::fail(fmt::format("{}: a provider must be an object", where));
    Reader r{json, where};
    ProviderProfile profile;
    profile.id = *VESK_TRY(r.text("id"));
    profile.label = VESK_TRY(r.text("label", false)).value_or("");
    profile.endpoint = VESK_TRY(r.text("endpoint", false)).value_or("");
    // The protocol is required and matched exactly, so "Anthropic" with a capital is refused.
    std::string protocol = *VESK_TRY(r.text("protocol"));
    if (protocol == "anthropic")
        profile.protocol = ProviderProtocol::Anthropic;
    else if (protocol == "openai-compatible")
        profile.protocol = ProviderProtocol::OpenAiCompatible;
    else
        return vesk::fail(fmt::format("{}: unsupported provider protocol `{}`", where, protocol));
    // A missing locality reads as hosted, the one for which validation_errors demands https.
    std::string locality = VESK_TRY(r.text("locality", false)).value_or("hosted");
    if (locality == "hosted")
        profile.locality = ProviderLocality::Hosted;
    else if (locality == "this-device")
        profile.locality = ProviderLocality::ThisDevice;
    else if (locality == "private-network")
        profile.locality = ProviderLocality::PrivateNetwork;
    else
        return vesk::fail(fmt::format("{}: unknown provider locality `{}`", where, locality));
    profile.enabled = VESK_TRY(r.flag("enabled")).value_or(true);
    profile.default_model = VESK_TRY(r.text("default_model", false));
    // A missing list leaves the provider without models, while one faulty model fails the whole
    // load. An error in the first model of the second provider begins with
    // "profiles[1].models[0]".
    if (const Json* models = VESK_TRY(r.member("models", false))) {
        if (!models->is_array())
            return vesk::fail(fmt::format("{}: field `models` must be a list", where));
        for (std::size_t i = 0; i < models->size(); ++i)
            profile.models.push_back(VESK_TRY(read_model((*models)[i], fmt::format("{}.models[{}]", where, i))));
    }
    return profile;
}

Json write_model(const ModelDescriptor& model)
{
    Json json = Json::object();
    json["id"] = model.id;
    json["display_name"] = model.display_name;
    // An unset value is written as null, not left out. written_over copies these members over the
    // stored ones, so an omitted member would let an old revision live on after it was cleared.
    json["revision"] = model.revision ? Json(*model.revision) : Json(nullptr);
    json["vision"] = model.vision;
    json["face_recognition"] = model.face_recognition;
    json["tool_use"] = model.tool_use;
    json["context_window"] = model.context_window ? Json(*model.context_window) : Json(nullptr);
    return json;
}

Json write_profile(const ProviderProfile& profile)
{
    Json json = Json::object();
    json["id"] = profile.id;
    json["label"] = profile.label;
    json["endpoint"] = profile.endpoint;
    json["protocol"] = protocol_wire_name(profile.protocol);
    json["locality"] = locality_wire_name(profile.locality);
    json["enabled"] = profile.enabled;
    json["default_model"] = profile.default_model ? Json(*profile.default_model) : Json(nullptr);
    Json models = Json::array();
    for (const auto& model : profile.models)
        models.push_back(write_model(model));
    // to_json uses this list as it is; written_over replaces it with models merged with the stored
    // ones.
    json["models"] = std::move(models);
    return json;
}

bool is_loopback_http(std::string_view endpoint)
{
    return endpoint.starts_with("http://127.0.0.1:") || endpoint.starts_with("http://[::1]:")
        || endpoint.starts_with("http://localhost:");
}

} // namespace

// Used in the file and as the start of ids made by hosted. read_profile compares against the same
// two strings, so they have to change together.
std::string_view protocol_wire_name(ProviderProtocol protocol)
{
    return protocol == ProviderProtocol::Anthropic ? "anthropic" : "openai-compatible";
}

std::string_view protocol_display_name(ProviderProtocol protocol)
{
    return protocol == ProviderProtocol::Anthropic ? "Anthropic" : "OpenAI-compatible";
}

ModelDescriptor ModelDescriptor::create(std::string id)
{
    ModelDescriptor model;
    // The id is copied before it is moved from; in the other order the display name would be taken
    // from a moved-from string.
    model.display_name = id;
    model.id = std::move(id);
    return model;
}

// Makes a new profile without adding it to a list. Each call draws a fresh id, such as
// "anthropic-0aff003c", so several providers can share a protocol.
ProviderProfile ProviderProfile::hosted(ProviderProtocol protocol)
{
    ProviderProfile profile;
    profile.protocol = protocol;
    profile.locality = ProviderLocality::Hosted;
    profile.enabled = true;
    profile.id = fmt::format("{}-{}", protocol_wire_name(protocol), random_suffix());
    if (protocol == ProviderProtocol::Anthropic) {
        profile.label = "Anthropic";
        profile.endpoint = "https://api.anthropic.com/v1";
    } else {
        // A compatible service has no well-known address; the user types it.
        profile.label = "Compatible API";
    }
    return profile;
}

ProviderProfile ProviderProfile::local_vllm()
{
    ProviderProfile profile;
    // The id is fixed, so an upsert of this profile replaces the earlier one instead of adding a
    // second.
    profile.id = std::string(local_vllm_id);
    profile.label = "This device";
    profile.endpoint = "http://127.0.0.1:8000/v1";
    profile.protocol = ProviderProtocol::OpenAiCompatible;
    profile.locality = ProviderLocality::ThisDevice;
    // Starts disabled; validation_errors reports it if it is made the default provider before
    // being enabled.
    profile.enabled = false;
    return profile;
}

// Both parts must hold: a profile that keeps the id but moves to another locality no longer
// counts.
bool ProviderProfile::is_local_vllm_candidate() const
{
    return locality == ProviderLocality::ThisDevice && id == local_vllm_id;
}

std::string ProviderProfile::display_label() const
{
    // A blank label is replaced for display only. The field stays blank, and validation_errors
    // still reports it.
    if (!is_blank(label))
        return label;
    return std::string(protocol_display_name(protocol));
}

std::optional<std::filesystem::path> default_config_path()
{
    auto dir = settings_store::config_root();
    if (!dir)
        return std::nullopt;
    return *dir / "agent-providers.json";
}

namespace {

// Shared by from_json and change_locked, so a file is judged by the same rules in both. It checks
// form only: a default provider that is not in the list, or an id used twice, passes here.
vesk::Result<ProviderConfig> config_of(const Json& json)
{
    if (!json.is_object())
        return vesk::fail("provider configuration must be a JSON object");
    Reader r{json, "provider configuration"};
    ProviderConfig config;
    config.default_provider = VESK_TRY(r.text("default_provider", false));
    if (const Json* profiles = VESK_TRY(r.member("profiles", false))) {
        if (!profiles->is_array())
            return vesk::fail("provider configuration: field `profiles` must be a list");
        for (std::size_t i = 0; i < profiles->size(); ++i)
            config.profiles.push_back(VESK_TRY(read_profile((*profiles)[i], fmt::format("profiles[{}]", i))));
    }
    return config;
}

// Moves the first object of `entries` whose "id" is `id` out of it (leaving
// null in its place, so it is taken once); an empty object when none.
Json take_entry(Json& entries, const std::string& id)
{
    for (auto& entry : entries)
        if (entry.is_object()) {
            // Entries without a text id match nothing, so written_over does not carry them into
            // the new list.
            auto found = entry.find("id");
            if (found != entry.end() && found->is_string() && found->get<std::string>() == id) {
                Json taken = std::move(entry);
                entry = nullptr;
                return taken;
            }
        }
    return Json::object();
}

// Returns a copy, so take_entry can empty it without touching the source. A missing member and one
// that is not a list both give an empty list.
Json list_member(const Json& object, const char* key)
{
    auto found = object.find(key);
    return found != object.end() && found->is_array() ? *found : Json::array();
}

// `stored` with the members this build knows set from `config`: a provider
// or a model keeps what it held beside them, matched by its id.
Json written_over(Json stored, const ProviderConfig& config)
{
    // A version already in the file is kept, whatever its value.
    if (!stored.contains("version"))
        stored["version"] = 1;
    stored["default_provider"] = config.default_provider ? Json(*config.default_provider) : Json(nullptr);
    Json old_profiles = list_member(stored, "profiles");
    Json profiles = Json::array();
    // The result has the providers of `config`, in its order. With a and b stored and b and c in
    // the list, b keeps its extra members, c starts fresh and a is dropped, which is how a removal
    // reaches the file.
    for (const auto& profile : config.profiles) {
        Json entry = take_entry(old_profiles, profile.id);
        // Taken before the loop below overwrites the entry's "models" with plain ones; afterwards
        // the extra members of the stored models would be gone.
        Json old_models = list_member(entry, "models");
        Json ours = write_profile(profile);
        for (auto& [key, value] : ours.items())
            entry[key] = std::move(value);
        Json models = Json::array();
        for (const auto& model : profile.models) {
            // Each stored model is taken once, so if two models share an id only the first gets
            // the stored members.
            Json written = take_entry(old_models, model.id);
            Json model_ours = write_model(model);
            for (auto& [key, value] : model_ours.items())
                written[key] = std::move(value);
            models.push_back(std::move(written));
        }
        entry["models"] = std::move(models);
        profiles.push_back(std::move(entry));
    }
    stored["profiles"] = std::move(profiles);
    return stored;
}

// Provider endpoints can name private hosts; the file is kept to its owner.
constexpr mode_t provider_file_mode = 0600;

// The provider list's one write path: the shared change of a stored JSON
// file (its lock, the file as stored, written only when it differs), with
// the list's size limit and mode.
vesk::Status change_provider_file(const std::filesystem::path& path, const settings_store::DecideDocument& decide)
{
    // The size limit and mode are set here once, so saves and locked changes cannot differ in
    // them.
    settings_store::StoredFileRules rules;
    rules.size_limit = max_file_size;
    rules.mode = provider_file_mode;
    rules.content_name = "provider configuration";
    auto written = settings_store::change_json_file(path, decide, rules);
    if (!written)
        return std::unexpected(written.error());
    return {};
}

} // namespace

vesk::Result<ProviderConfig> ProviderConfig::from_json(std::string_view text)
{
    // Nesting is checked on the raw text, so a document nested too deeply is refused before the
    // parser builds it.
    if (auto nesting = vesk::check_json_nesting(text); !nesting)
        return vesk::fail("provider configuration cannot be read: " + nesting.error().text);
    Json json;
    try {
        // The parser reports bad JSON by throwing; the catch turns that into an ordinary failure,
        // as callers expect.
        json = Json::parse(text);
    } catch (const std::exception& e) {
        return vesk::fail(fmt::format("provider configuration is not valid JSON: {}", e.what()));
    }
    // The list has no path yet, so save refuses it; load_from adds the path, and other callers
    // need save_to.
    return config_of(json);
}

// Writes this list alone. Members that other programs keep in the file are not in it, so saving
// goes through written_over instead.
std::string ProviderConfig::to_json() const
{
    Json json = Json::object();
    json["version"] = 1;
    json["default_provider"] = default_provider ? Json(*default_provider) : Json(nullptr);
    Json list = Json::array();
    for (const auto& profile : profiles)
        list.push_back(write_profile(profile));
    json["profiles"] = std::move(list);
    return json.dump(2) + "\n";
}

vesk::Result<ProviderConfig> ProviderConfig::load_from(const std::filesystem::path& path)
{
    // Comes before the first access to the file, so the check also applies when the file is
    // missing.
    vesk::refuse_file_access_on_interface_thread("ProviderConfig::load_from", path.native());
    struct stat st {};
    // Only a missing file means an empty list. Any other stat failure, such as a denied
    // permission, goes on to read_file, so it is not mistaken for an empty list that a save would
    // then write out.
    if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) {
        ProviderConfig empty;
        // The path is set on the empty list too, so its first save can create the file.
        empty.path_ = path;
        return empty;
    }
    std::string text = VESK_TRY(vesk::read_file(path, max_file_size));
    auto config = from_json(text);
    if (!config)
        return vesk::fail(fmt::format("{}: {}", path.string(), config.error().text));
    config->path_ = path;
    return config;
}

// Always gives a usable list. A failure is logged and kept in the list, which separates "could not
// be read" from "no file yet": the first blocks save, the second does not.
ProviderConfig ProviderConfig::load_or_empty(const std::filesystem::path& path)
{
    auto config = load_from(path);
    if (config)
        return std::move(*config);
    vesk::log::Event event;
    event.message = "could not read the provider configuration";
    event.error = config.error().text;
    event.op = "load_provider_config";
    vesk::log::warn(event);
    ProviderConfig empty;
    empty.path_ = path;
    empty.load_error_ = config.error().text;
    return empty;
}

ProviderConfig ProviderConfig::load()
{
    auto path = default_config_path();
    if (!path) {
        ProviderConfig empty;
        // Without a path there is nothing to load, and the error makes save refuse with the same
        // reason.
        empty.load_error_ = "the configuration directory is unknown (neither XDG_CONFIG_HOME nor HOME is set)";
        return empty;
    }
    return load_or_empty(*path);
}

// Runs `change` on the list as stored at that moment, under the file's lock. The callback has to
// call save itself: edits to the list reach the document only through it, and returning success
// without saving leaves the document as it was. A stored list that cannot be read fails before the
// callback runs.
vesk::Status ProviderConfig::change_locked(const std::filesystem::path& path,
                                           const std::function<vesk::Status(ProviderConfig&)>& change)
{
    return change_provider_file(path, [&](Json& document) -> vesk::Status {
        auto config = config_of(document);
        if (!config)
            return vesk::fail(fmt::format("the stored provider configuration could not be read: {}: {}", path.string(),
                                          config.error().text));
        // save needs the path, and save_to compares it with its target to see that the locked
        // document is meant.
        config->path_ = path;
        // Lives exactly as long as the decision: a copy kept past this call
        // saves the way any other list does.
        const auto into = std::make_shared<Json*>(&document);
        config->writes_into_ = into;
        return change(*config);
    });
}

vesk::Status ProviderConfig::change_locked(const std::function<vesk::Status(ProviderConfig&)>& change)
{
    auto path = default_config_path();
    if (!path)
        return vesk::fail("the configuration directory is unknown (neither XDG_CONFIG_HOME nor HOME is set)");
    return change_locked(*path, change);
}

vesk::Status ProviderConfig::save() const
{
    // The list in memory is empty or partial after a failed load, and saving it would replace
    // providers that were never read.
    if (load_error_)
        return vesk::fail(fmt::format("the provider configuration could not be read, so it was not replaced: {}", *load_error_));
    if (!path_)
        return vesk::fail("the provider configuration has no file to be saved to");
    return save_to(*path_);
}

vesk::Status ProviderConfig::save_to(const std::filesystem::path& path) const
{
    // The link answers only while change_locked is running. Then the result goes straight into the
    // document it holds, since the path below would ask for the same file's lock again. A save to
    // another path takes the ordinary way.
    if (const auto into = writes_into_.lock(); into && path_ == path) {
        **into = written_over(**into, *this);
        return {};
    }
    // Merges with the file as it is now, not as it was when this list was loaded, so members other
    // programs have since added to a provider still in the list are kept. For the members known
    // here, this list wins.
    return change_provider_file(path, [this](Json& document) -> vesk::Status {
        document = written_over(document, *this);
        return {};
    });
}

// A known id keeps its position and is replaced whole, including its models. A new one goes to the
// end, which can move the vector's storage and so invalidate pointers from find.
void ProviderConfig::upsert(ProviderProfile profile)
{
    if (ProviderProfile* existing = find(profile.id)) {
        *existing = std::move(profile);
        return;
    }
    profiles.push_back(std::move(profile));
}

void ProviderConfig::remove(std::string_view id)
{
    std::erase_if(profiles, [&](const ProviderProfile& p) { return p.id == id; });
    // Without this the list would name a default that no longer exists. It compares ids only, so a
    // default naming an unlisted provider is cleared too when that id is removed.
    if (default_provider == id)
        default_provider.reset();
}

// Gives the first match if an id is used twice. The pointer leads into the vector and holds only
// until providers are added or removed.
const ProviderProfile* ProviderConfig::find(std::string_view id) const
{
    auto it = std::find_if(profiles.begin(), profiles.end(), [&](const ProviderProfile& p) { return p.id == id; });
    return it == profiles.end() ? nullptr : &*it;
}

ProviderProfile* ProviderConfig::find(std::string_view id)
{
    auto it = std::find_if(profiles.begin(), profiles.end(), [&](const ProviderProfile& p) { return p.id == id; });
    return it == profiles.end() ? nullptr : &*it;
}

// Collects all problems instead of stopping at the first, so one provider can add several. Each
// carries the provider's id, or an empty one when the provider has none or the fault lies in the
// list as a whole.
std::vector<ValidationProblem> ProviderConfig::validation_errors() const
{
    std::vector<ValidationProblem> problems;
    std::set<std::string> seen;
    for (const auto& profile : profiles) {
        // The display label stands in for a blank name, so the messages still have something to
        // call the provider.
        auto name = profile.display_label();
        if (profile.id.empty())
            problems.push_back({"", fmt::format("{} has no id", name)});
        else if (!seen.insert(profile.id).second)
            problems.push_back({profile.id, fmt::format("the id {} is used by more than one provider", profile.id)});
        if (is_blank(profile.label))
            problems.push_back({profile.id, fmt::format("{} has no name", name)});
        if (is_blank(profile.endpoint))
            problems.push_back({profile.id, fmt::format("{} has no endpoint", name)});
        else if (profile.locality == ProviderLocality::Hosted && !profile.endpoint.starts_with("https://"))
            // A hosted provider receives the API key with every request.
            problems.push_back({profile.id, fmt::format("{} must use an https:// endpoint", name)});
        else if (profile.locality == ProviderLocality::ThisDevice && !is_loopback_http(profile.endpoint))
            problems.push_back({profile.id, fmt::format("{} must use a loopback endpoint", name)});
        else if (!profile.endpoint.starts_with("https://") && !profile.endpoint.starts_with("http://"))
            problems.push_back({profile.id, fmt::format("{} has an endpoint that is not an http:// or https:// address", name)});
        // Having no default model is fine; one that is set must be among the provider's own
        // models.
        if (profile.default_model
            && std::none_of(profile.models.begin(), profile.models.end(),
                [&](const ModelDescriptor& m) { return m.id == *profile.default_model; }))
            problems.push_back({profile.id, fmt::format("{} names a default model that it does not list: {}", name, *profile.default_model)});
    }
    // Runs after all providers are checked, and having no default provider is no problem. If an id
    // is used twice, the first provider with it decides whether the default is disabled.
    if (default_provider) {
        const ProviderProfile* chosen = find(*default_provider);
        if (!chosen)
            problems.push_back({"", fmt::format("the default provider {} does not exist", *default_provider)});
        else if (!chosen->enabled)
            problems.push_back({chosen->id, fmt::format("the default provider {} is disabled", chosen->display_label())});
    }
    return problems;
}

} // namespace agent_provider_config
