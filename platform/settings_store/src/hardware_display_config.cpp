/*
 * Turns the per-connector display layout into JSON and back, checks it against the connected
 * outputs, and edits the stored layout file in place. Parsing goes from display_config_from_json
 * to read_entry for each connector; writing goes through to_ordered_json, whose result change_at
 * merges into the existing document instead of replacing it. Ordinary reads go through load and
 * the shared TransactionStore, while load_at and change_at work directly on a given file.
 * with_changes is a three-way merge on plain values and touches no file. The field list of an
 * output is repeated in the key table, the reader, the writer and the merge, so these have to
 * change together.
 */
#include "settings_store/hardware/display_config.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <set>

#include "base/log.hpp"
#include "base/read_file.hpp"
#include "settings_store/hardware/display_transaction.hpp"
#include "settings_store/settings_store.hpp"
#include "settings_store/stored_file.hpp"
#include "settings_store/strict_json.hpp"

namespace settings_store::hardware {

namespace fs = std::filesystem;
using json::Value;
using Kind = DisplayValidationError::Kind;

namespace {

// These names must match the ones read_entry reads and to_ordered_json writes; a new field needs
// its key here as well.
constexpr std::string_view entry_keys[] = {"mirror_target", "color_profile", "mode", "scale", "x", "y",
                                           "enabled",       "primary",       "hdr",  "vrr",   "transform"};
constexpr std::string_view config_keys[] = {"outputs"};

// An unset value becomes an explicit JSON null, not a missing key. change_at copies key by key, so
// the null is what overwrites an earlier text when a field is cleared.
Value optional_text(const std::optional<std::string>& v) { return v ? Value(*v) : Value(); }

// Builds one output's entry and stops at the first member that fails, so a half-read entry is
// never returned.
vesk::Result<OutputConfig> read_entry(const Value& v)
{
    auto f = VESK_TRY(json::Fields::of(v, "OutputConfig", entry_keys));
    OutputConfig c;
    VESK_TRY_VOID(f.read("mirror_target", c.mirror_target));
    VESK_TRY_VOID(f.read("color_profile", c.color_profile));
    // Absent and null both mean that no mode was chosen, which matches the null the writer emits
    // for an empty mode.
    if (const Value* mode = f.get("mode"); mode && !mode->is_null())
        c.mode = VESK_TRY(output_mode_from_json(*mode));
    VESK_TRY_VOID(f.read("scale", c.scale));
    VESK_TRY_VOID(f.read("x", c.x));
    VESK_TRY_VOID(f.read("y", c.y));
    VESK_TRY_VOID(f.read("enabled", c.enabled));
    VESK_TRY_VOID(f.read("primary", c.primary));
    VESK_TRY_VOID(f.read("hdr", c.hdr));
    VESK_TRY_VOID(f.read("vrr", c.vrr));
    // Unlike mode, null is refused here: an absent key keeps the default transform, but a present
    // one must be a string that parse_transform knows.
    if (const Value* t = f.get("transform")) {
        if (!t->is_string())
            return std::unexpected(json::expect_type_error(f.record(), "transform", *t, "a transform name").error());
        auto transform = parse_transform(t->get<std::string>());
        if (!transform)
            return vesk::fail(fmt::format("unknown variant `{}`, expected one of `normal`, `rotate90`, `rotate180`, `rotate270`",
                                          t->get<std::string>()));
        c.transform = *transform;
    }
    return c;
}

// The chosen mode wins, then the one the output currently runs. The result can still be empty when
// neither is known, so callers must test it.
std::optional<OutputMode> effective_mode(const OutputConfig& entry, const OutputDescriptor& output)
{
    return entry.mode ? entry.mode : output.current_mode;
}

} // namespace

// Returns the enumerator's own spelling, as opposed to the sentence built by display(). The switch
// has no default, which lets a compiler warn about an enumerator without a case; the final return
// covers values that match none.
std::string_view kind_name(Kind kind)
{
    switch (kind) {
    case Kind::NoEnabledOutput:
        return "NoEnabledOutput";
    case Kind::MultiplePrimary:
        return "MultiplePrimary";
    case Kind::UnknownMirrorTarget:
        return "UnknownMirrorTarget";
    case Kind::MirrorCycle:
        return "MirrorCycle";
    case Kind::IncompatibleMirrorModes:
        return "IncompatibleMirrorModes";
    case Kind::UnsupportedMode:
        return "UnsupportedMode";
    case Kind::InvalidScale:
        return "InvalidScale";
    case Kind::UnsupportedHdr:
        return "UnsupportedHdr";
    case Kind::UnsupportedVrr:
        return "UnsupportedVrr";
    case Kind::UnsupportedColorProfile:
        return "UnsupportedColorProfile";
    }
    return "Unknown";
}

// Only the two mirror kinds that compare outputs use target; the layout-wide kinds use neither
// name, so validate_for may leave those strings empty.
std::string DisplayValidationError::display() const
{
    switch (kind) {
    case Kind::NoEnabledOutput:
        return "no output would be enabled";
    case Kind::MultiplePrimary:
        return "more than one output is marked primary";
    case Kind::UnknownMirrorTarget:
        return fmt::format("output {} mirrors {}, which is not connected", output, target);
    case Kind::MirrorCycle:
        return fmt::format("output {} mirrors itself through a chain of mirrors", output);
    case Kind::IncompatibleMirrorModes:
        return fmt::format("output {} cannot mirror {}: their modes differ in size", output, target);
    case Kind::UnsupportedMode:
        return fmt::format("output {} does not support the chosen mode", output);
    case Kind::InvalidScale:
        return fmt::format("output {} has a scale outside {} to {}", output, min_output_scale, max_output_scale);
    case Kind::UnsupportedHdr:
        return fmt::format("output {} does not support HDR", output);
    case Kind::UnsupportedVrr:
        return fmt::format("output {} does not support variable refresh rate", output);
    case Kind::UnsupportedColorProfile:
        return fmt::format("output {} does not offer the chosen colour profile", output);
    }
    return "invalid display configuration";
}

// An existing entry is returned unchanged and initial is ignored; initial is copied in only when
// the connector is new. The reference points into outputs, so edits through it change this layout.
OutputConfig& DisplayConfig::entry_or_insert(const std::string& connector, const OutputConfig& initial)
{
    return outputs.try_emplace(connector, initial).first->second;
}

// Returns null for a connector without an entry. The pointer refers into outputs and must not be
// used after that entry is erased.
const OutputConfig* DisplayConfig::find(std::string_view connector) const
{
    auto it = outputs.find(std::string(connector));
    return it == outputs.end() ? nullptr : &it->second;
}

// Returns the first problem found, in the order of connected, not a full list. Entries for outputs
// that are not connected are neither counted nor checked themselves, though a mirror chain may
// pass through them.
std::expected<void, DisplayValidationError> DisplayConfig::validate_for(std::span<const OutputDescriptor> connected) const
{
    auto fail = [](Kind kind, std::string output = {}, std::string target = {}) {
        return std::unexpected(DisplayValidationError{kind, std::move(output), std::move(target)});
    };
    auto connected_output = [&](std::string_view connector) -> const OutputDescriptor* {
        for (const auto& o : connected)
            if (o.connector == connector)
                return &o;
        return nullptr;
    };

    // A connected output without an entry adds nothing, so an empty layout fails with
    // NoEnabledOutput. The primary count includes disabled entries: one enabled and one disabled
    // output both marked primary give 2 and are refused.
    std::size_t enabled = 0, primary = 0;
    for (const auto& o : connected)
        if (const auto* entry = find(o.connector)) {
            enabled += entry->enabled;
            primary += entry->primary;
        }
    if (enabled == 0)
        return fail(Kind::NoEnabledOutput);
    if (primary > 1)
        return fail(Kind::MultiplePrimary);

    for (const auto& o : connected) {
        const auto* entry = find(o.connector);
        if (!entry || !entry->enabled)
            continue;
        if (entry->mirror_target) {
            const auto* target = connected_output(*entry->mirror_target);
            if (!target)
                return fail(Kind::UnknownMirrorTarget, o.connector, *entry->mirror_target);
            // Follows the chain from the target on. With A to B and B to A, the first step is B's
            // entry, whose target equals A, so A is reported. With A to B, B to C and C to B, the
            // walk never returns to A; C and B enter seen, the next C is a duplicate, and the
            // break keeps the loop from running forever.
            std::set<std::string> seen{o.connector};
            for (const auto* step = find(*entry->mirror_target); step && step->mirror_target; step = find(*step->mirror_target)) {
                if (*step->mirror_target == o.connector)
                    return fail(Kind::MirrorCycle, o.connector);
                if (!seen.insert(*step->mirror_target).second)
                    break; // a cycle further along: reported for its own members
            }
            if (*entry->mirror_target == o.connector)
                return fail(Kind::MirrorCycle, o.connector);
            const auto* target_entry = find(target->connector);
            // Only width and height have to agree: 1920x1080 mirroring 1280x720 is refused. If
            // either side has no known mode, there is nothing to compare and the check is passed
            // over.
            auto mine = effective_mode(*entry, o);
            auto theirs = target_entry ? effective_mode(*target_entry, *target) : target->current_mode;
            if (mine && theirs && (mine->width != theirs->width || mine->height != theirs->height))
                return fail(Kind::IncompatibleMirrorModes, o.connector, target->connector);
        }
        // A mode left unset is accepted as it is; a chosen one must equal an entry of the output's
        // mode list.
        if (entry->mode && std::find(o.modes.begin(), o.modes.end(), *entry->mode) == o.modes.end())
            return fail(Kind::UnsupportedMode, o.connector);
        // The isfinite test is needed because NaN compares false with both bounds and would
        // otherwise pass. The bounds themselves are allowed.
        if (!std::isfinite(entry->scale) || entry->scale < min_output_scale || entry->scale > max_output_scale)
            return fail(Kind::InvalidScale, o.connector);
        if (entry->hdr && !o.hdr_supported)
            return fail(Kind::UnsupportedHdr, o.connector);
        if (entry->vrr && !o.vrr_supported)
            return fail(Kind::UnsupportedVrr, o.connector);
        if (entry->color_profile &&
            std::find(o.color_profiles.begin(), o.color_profiles.end(), *entry->color_profile) == o.color_profiles.end())
            return fail(Kind::UnsupportedColorProfile, o.connector);
    }
    return {};
}

// Empty when there is no configuration root.
std::optional<fs::path> DisplayConfig::path()
{
    auto root = config_root();
    if (!root)
        return std::nullopt;
    return *root / "display-config.json";
}

// Goes through the store because current_layout settles a pending transaction before reading, so
// an expired change is put back first. The store holds a non-recursive mutex meanwhile, so calling
// this from inside one of its operations, such as a decide callback run by it, would deadlock.
// Without a store the layout is empty.
DisplayConfig DisplayConfig::load()
{
    auto store = TransactionStore::shared();
    if (!store)
        return {};
    return store->current_layout();
}

// Reads the file as it stands, without settling a transaction, and hands read and parse failures
// to the caller instead of an empty layout.
vesk::Result<DisplayConfig> DisplayConfig::load_at(const fs::path& file)
{
    auto text = VESK_TRY(vesk::read_file(file));
    auto value = VESK_TRY(json::parse_strict(text));
    return display_config_from_json(value);
}

// decide edits a copy of the parsed layout. An error from parsing or from decide returns before
// document is modified, and an unchanged layout leaves it alone too.
vesk::Status DisplayConfig::change_at(const fs::path& file,
                                      const std::function<vesk::Status(DisplayConfig& stored)>& decide)
{
    StoredFileRules rules;
    rules.refuse_repeated_keys = true;
    rules.content_name = "display layout";
    auto changed = change_json_file(
        file,
        [&](Value& document) -> vesk::Status {
            auto read = display_config_from_json(document);
            if (!read)
                return vesk::fail(fmt::format("the stored display layout could not be read: {}: {}; it was left as it is",
                                              file.filename().string(), read.error().text));
            const DisplayConfig stored = std::move(*read);
            DisplayConfig layout = stored;
            VESK_TRY_VOID(decide(layout));
            if (layout == stored)
                return {};
            Value written = to_ordered_json(layout);
            // A document without outputs parses as an empty layout, so the object must exist
            // before entries are erased or added below.
            if (!document.contains("outputs") || !document["outputs"].is_object())
                document["outputs"] = Value::object();
            Value& outputs = document["outputs"];
            // Only connectors that were in the parsed layout and that decide removed are erased.
            for (const auto& [connector, entry] : stored.outputs)
                if (!layout.find(connector))
                    outputs.erase(connector);
            for (const auto& [connector, entry] : layout.outputs) {
                const OutputConfig* before = stored.find(connector);
                // Entries equal to their stored form are skipped, so their JSON is not rewritten.
                if (before && *before == entry)
                    continue;
                Value& out = outputs[connector];
                if (!out.is_object())
                    out = Value::object();
                // Assigning members one at a time keeps any other member already present in the
                // entry, which assigning the whole object would drop.
                for (auto& [key, value] : written["outputs"][connector].items())
                    out[key] = std::move(value);
            }
            return {};
        },
        rules);
    if (!changed)
        return std::unexpected(std::move(changed.error()));
    return {};
}

// Replaces the whole layout: connectors in the file that this object lacks are removed. To keep
// changes made elsewhere, merge with with_changes inside change_at.
vesk::Status DisplayConfig::save_at(const fs::path& file) const
{
    return change_at(file, [this](DisplayConfig& stored) -> vesk::Status {
        stored = *this;
        return {};
    });
}

// Applies the difference from base to wanted on top of stored. If base has x 0 and scale 1, wanted
// has x 0 and scale 2, and stored meanwhile has x 100, the result is x 100 and scale 2. Where both
// sides changed the same field, wanted wins. Swapping base and wanted gives the reverse change,
// which is how a transaction is undone.
DisplayConfig DisplayConfig::with_changes(const DisplayConfig& stored, const DisplayConfig& base,
                                          const DisplayConfig& wanted)
{
    DisplayConfig out = stored;
    for (const auto& [connector, entry] : base.outputs)
        if (!wanted.find(connector))
            out.outputs.erase(connector);
    for (const auto& [connector, entry] : wanted.outputs) {
        const OutputConfig* was = base.find(connector);
        // With no base entry there is nothing to compare field by field, so the wanted entry
        // replaces whatever stored holds for this connector.
        if (!was) {
            out.outputs[connector] = entry;
            continue;
        }
        // Not in the file: the entry as the person saw it (a place the page
        // gave an output the file does not name), with their changes.
        auto stored_entry = out.outputs.find(connector);
        if (stored_entry == out.outputs.end()) {
            out.outputs.emplace(connector, entry);
            continue;
        }
        if (*was == entry)
            continue;
        OutputConfig& into = stored_entry->second;
        // Compares wanted with base, not with stored, so a field differing only in stored is left
        // alone. A field without a take call below would be lost from merges without any error.
        const auto take = [&](auto OutputConfig::*member) {
            if (entry.*member != was->*member)
                into.*member = entry.*member;
        };
        take(&OutputConfig::mirror_target);
        take(&OutputConfig::color_profile);
        take(&OutputConfig::mode);
        take(&OutputConfig::scale);
        take(&OutputConfig::x);
        take(&OutputConfig::y);
        take(&OutputConfig::enabled);
        take(&OutputConfig::primary);
        take(&OutputConfig::hdr);
        take(&OutputConfig::vrr);
        take(&OutputConfig::transform);
    }
    return out;
}

// Writes every field, including unset ones as null, so that merging the result over an older entry
// leaves no stale value behind.
Value to_ordered_json(const DisplayConfig& config)
{
    Value outputs = Value::object();
    for (const auto& [connector, c] : config.outputs) {
        Value e = Value::object();
        e["mirror_target"] = optional_text(c.mirror_target);
        e["color_profile"] = optional_text(c.color_profile);
        e["mode"] = c.mode ? to_ordered_json(*c.mode) : Value();
        e["scale"] = c.scale;
        e["x"] = c.x;
        e["y"] = c.y;
        e["enabled"] = c.enabled;
        e["primary"] = c.primary;
        e["hdr"] = c.hdr;
        e["vrr"] = c.vrr;
        e["transform"] = transform_name(c.transform);
        outputs[connector] = std::move(e);
    }
    Value out = Value::object();
    out["outputs"] = std::move(outputs);
    return out;
}

// A missing outputs key gives an empty layout, but one present with a non-object value is an
// error. A single bad entry fails the whole layout, which keeps change_at from acting on a partial
// one.
vesk::Result<DisplayConfig> display_config_from_json(const Value& value)
{
    auto f = VESK_TRY(json::Fields::of(value, "DisplayConfig", config_keys));
    DisplayConfig config;
    if (const Value* outputs = f.get("outputs")) {
        if (!outputs->is_object())
            return std::unexpected(json::expect_type_error(f.record(), "outputs", *outputs, "a map").error());
        for (const auto& [connector, entry] : outputs->items())
            config.outputs.emplace(connector, VESK_TRY(read_entry(entry)));
    }
    return config;
}

} // namespace settings_store::hardware
