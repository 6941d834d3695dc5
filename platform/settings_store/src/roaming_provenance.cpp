/*
 * Reads the record of roaming decisions, which gives for settings and Wi-Fi profiles the source
 * that was used and the sources that differed. load_at() reads the text and passes it to parse(),
 * which runs the strict JSON parser and then read_document(). That builds the result from the
 * bottom up through read_common() and read_source(). The first error at any level ends the reading
 * and comes back as a ProvenanceError, so a caller gets a complete record or none.
 */
#include "settings_store/roaming_provenance.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/read_file.hpp"
#include "settings_store/settings_store.hpp"
#include "settings_store/strict_json.hpp"

namespace settings_store::roaming_provenance {

namespace {

using json::Value;

constexpr std::string_view source_keys[] = {"device_label", "revision"};
constexpr std::string_view setting_keys[] = {"name", "source", "differing"};
constexpr std::string_view wifi_keys[] = {"name", "security", "source", "differing"};
constexpr std::string_view document_keys[] = {"settings", "wifi_profiles"};

vesk::Result<Source> read_source(const Value& v)
{
    auto f = VESK_TRY(json::Fields::of(v, "Source", source_keys));
    // Presence is checked before either value is read, so a source lacking one of the two fails
    // instead of keeping a default-constructed member.
    if (!f.get("device_label") || !f.get("revision"))
        return vesk::fail("source: missing field `device_label` or `revision`");
    Source s;
    VESK_TRY_VOID(f.read("device_label", s.device_label));
    VESK_TRY_VOID(f.read("revision", s.revision));
    return s;
}

// An absent list gives an empty vector, but a value that is not an array is an error, and one bad
// item fails the whole list.
vesk::Result<std::vector<Source>> read_sources(const json::Fields& f, std::string_view key)
{
    std::vector<Source> out;
    const Value* list = f.get(key);
    if (!list)
        return out;
    if (!list->is_array())
        return std::unexpected(json::expect_type_error(f.record(), key, *list, "a sequence").error());
    for (const auto& item : *list)
        out.push_back(VESK_TRY(read_source(item)));
    return out;
}

// Shared by both decision types, which need members called name, source and differing. The record
// name in the messages comes from f, so an error still tells which type it concerns.
template <typename Decision>
vesk::Status read_common(const json::Fields& f, Decision& d)
{
    if (!f.get("name") || !f.get("source"))
        return vesk::fail(fmt::format("{}: missing field `name` or `source`", f.record()));
    VESK_TRY_VOID(f.read("name", d.name));
    // The check above has established that `source` is present, so get() does not return null
    // here.
    d.source = VESK_TRY(read_source(*f.get("source")));
    d.differing = VESK_TRY(read_sources(f, "differing"));
    return {};
}

vesk::Result<RoamingProvenance> read_document(const Value& v)
{
    auto f = VESK_TRY(json::Fields::of(v, "RoamingProvenance", document_keys));
    RoamingProvenance p;
    // A document may leave out either list; the matching vector then stays empty.
    if (const Value* list = f.get("settings")) {
        if (!list->is_array())
            return std::unexpected(json::expect_type_error(f.record(), "settings", *list, "a sequence").error());
        for (const auto& item : *list) {
            auto d = VESK_TRY(json::Fields::of(item, "SettingDecision", setting_keys));
            SettingDecision decision;
            VESK_TRY_VOID(read_common(d, decision));
            p.settings.push_back(std::move(decision));
        }
    }
    if (const Value* list = f.get("wifi_profiles")) {
        if (!list->is_array())
            return std::unexpected(json::expect_type_error(f.record(), "wifi_profiles", *list, "a sequence").error());
        for (const auto& item : *list) {
            auto d = VESK_TRY(json::Fields::of(item, "WifiProfileDecision", wifi_keys));
            WifiProfileDecision decision;
            VESK_TRY_VOID(read_common(d, decision));
            // Unlike `name` and `source`, `security` has no presence check in this reader.
            VESK_TRY_VOID(d.read("security", decision.security));
            p.wifi_profiles.push_back(std::move(decision));
        }
    }
    return p;
}

} // namespace

// Only works out the location, and gives nullopt without a config root. load_at() does not call
// it: the caller passes the file.
std::optional<std::filesystem::path> path()
{
    auto root = config_root();
    if (!root)
        return std::nullopt;
    return *root / "roaming-provenance.json";
}

std::expected<RoamingProvenance, ProvenanceError> RoamingProvenance::parse(std::string_view text)
{
    auto value = json::parse_strict(text);
    if (!value)
        return std::unexpected(ProvenanceError{value.error().text});
    auto document = read_document(*value);
    if (!document)
        return std::unexpected(ProvenanceError{document.error().text});
    return std::move(*document);
}

// Has no fallback: a failed read is returned as an error, not as an empty record.
std::expected<RoamingProvenance, ProvenanceError> RoamingProvenance::load_at(const std::filesystem::path& file)
{
    auto text = vesk::read_file(file);
    if (!text)
        return std::unexpected(ProvenanceError{text.error().text});
    return parse(*text);
}

} // namespace settings_store::roaming_provenance
