/*
 * Keeps the display hardware snapshot, a JSON file of graphics cards and their outputs, and the
 * text forms of modes and transforms. Reading goes from strict parsing through the `Fields` of
 * each nested record, and the first bad value refuses the whole snapshot. Saving builds the same
 * shape and replaces only the "cards" member through the store's locked write path. A key added to
 * an output has to be added to its key list, its reader and its writer together.
 */
#include "settings_store/hardware/display.hpp"

#include <cstdlib>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/read_file.hpp"
#include "settings_store/stored_file.hpp"
#include "settings_store/json_record.hpp"

namespace settings_store::hardware {

namespace fs = std::filesystem;
using json::Value;

namespace {

// The member order is also the order of the array form, so [1920, 1080, 60000] reads as the same
// mode as the object with these three keys. Reordering the members would change the meaning of
// such arrays.
constexpr json::RecordLayout mode_layout{"OutputMode", json::member("width", &OutputMode::width),
                                         json::member("height", &OutputMode::height),
                                         json::member("refresh_mhz", &OutputMode::refresh_mhz)};
// Positions count here too: the array form of an output is matched to this order, so a key put in
// the middle shifts every later value. `Fields` keeps only a span of the keys, which is why the
// lists live at namespace scope.
constexpr std::string_view output_keys[] = {"connector",     "description",   "built_in",    "modes",       "current_mode",
                                            "color_profiles", "hdr_note",     "vrr_note",    "hdr_supported", "vrr_supported",
                                            "hdr_capable",   "vrr_capable"};
constexpr std::string_view profile_keys[] = {"id", "name"};
constexpr std::string_view card_keys[] = {"name", "outputs"};
constexpr std::string_view snapshot_keys[] = {"cards"};

// Answers null for an absent key, which callers treat as an empty list, and an error for a value
// that is not an array, JSON null included. The pointer leads into the parsed value, which must
// outlive it.
vesk::Result<const Value*> list_at(const json::Fields& f, std::string_view key)
{
    const Value* v = f.get(key);
    if (v && !v->is_array())
        return std::unexpected(json::expect_type_error(f.record(), key, *v, "a sequence").error());
    return v;
}

vesk::Result<OutputDescriptor> read_output(const Value& v)
{
    auto f = VESK_TRY(json::Fields::of(v, "OutputDescriptor", output_keys));
    OutputDescriptor o;
    VESK_TRY_VOID(f.read("connector", o.connector));
    // The connector is the one member an output cannot do without; an empty text is refused like
    // an absent key.
    if (o.connector.empty())
        return vesk::fail("OutputDescriptor: missing field `connector`");
    VESK_TRY_VOID(f.read("description", o.description));
    VESK_TRY_VOID(f.read("built_in", o.built_in));
    if (const Value* modes = VESK_TRY(list_at(f, "modes")))
        for (const auto& m : *modes)
            o.modes.push_back(VESK_TRY(output_mode_from_json(m)));
    // Null stands for no current mode, which is how `write_output` stores an unset one.
    if (const Value* current = f.get("current_mode"); current && !current->is_null())
        o.current_mode = VESK_TRY(output_mode_from_json(*current));
    if (const Value* profiles = VESK_TRY(list_at(f, "color_profiles"))) {
        for (const auto& p : *profiles) {
            auto pf = VESK_TRY(json::Fields::of(p, "ColorProfile", profile_keys));
            std::string id, name;
            VESK_TRY_VOID(pf.read("id", id));
            VESK_TRY_VOID(pf.read("name", name));
            if (id.empty())
                return vesk::fail("ColorProfile: missing field `id`");
            // Names are looked up by id, so a second profile with the same id would leave two list
            // entries sharing one name.
            if (o.color_profile_names.contains(id))
                return vesk::fail(fmt::format("ColorProfile: duplicate profile id `{}`", id));
            // The vector keeps the profiles in file order and the map holds their names; both are
            // filled together.
            o.color_profiles.push_back(id);
            o.color_profile_names.emplace(id, name);
        }
    }
    VESK_TRY_VOID(f.read("hdr_note", o.hdr_note));
    VESK_TRY_VOID(f.read("vrr_note", o.vrr_note));
    VESK_TRY_VOID(f.read("hdr_supported", o.hdr_supported));
    VESK_TRY_VOID(f.read("vrr_supported", o.vrr_supported));
    VESK_TRY_VOID(f.read("hdr_capable", o.hdr_capable));
    VESK_TRY_VOID(f.read("vrr_capable", o.vrr_capable));
    return o;
}

Value write_output(const OutputDescriptor& o)
{
    Value out = Value::object();
    out["connector"] = o.connector;
    out["description"] = o.description;
    out["built_in"] = o.built_in;
    out["modes"] = Value::array();
    for (const auto& m : o.modes)
        out["modes"].push_back(to_ordered_json(m));
    out["current_mode"] = o.current_mode ? to_ordered_json(*o.current_mode) : Value();
    out["color_profiles"] = Value::array();
    for (const auto& id : o.color_profiles) {
        // An id without an entry in the map is written with the id as its name.
        auto name = o.color_profile_names.find(id);
        out["color_profiles"].push_back(
            Value{{"id", id}, {"name", name == o.color_profile_names.end() ? id : name->second}});
    }
    out["hdr_note"] = o.hdr_note ? Value(*o.hdr_note) : Value();
    out["vrr_note"] = o.vrr_note ? Value(*o.vrr_note) : Value();
    out["hdr_supported"] = o.hdr_supported;
    out["vrr_supported"] = o.vrr_supported;
    out["hdr_capable"] = o.hdr_capable;
    out["vrr_capable"] = o.vrr_capable;
    return out;
}

} // namespace

// The rate is kept in thousandths of a hertz and shown without trailing zeros: 60000 gives "60"
// and 59940 gives "59.94".
std::string OutputMode::label() const
{
    std::string rate = fmt::format("{}", refresh_mhz / 1000);
    if (auto fraction = refresh_mhz % 1000) {
        // Padding to three digits keeps the place value: 60050 leaves 50, which becomes "050" and
        // then "05", so "60.05" and not "60.5". The trimming loop ends because a fraction other
        // than zero has a nonzero digit.
        auto digits = fmt::format("{:03}", fraction);
        while (digits.back() == '0')
            digits.pop_back();
        rate += "." + digits;
    }
    return fmt::format("{} × {} @ {} Hz", width, height, rate);
}

std::string_view transform_name(OutputTransform transform)
{
    switch (transform) {
    case OutputTransform::Normal:
        return "normal";
    case OutputTransform::Rotate90:
        return "rotate90";
    case OutputTransform::Rotate180:
        return "rotate180";
    case OutputTransform::Rotate270:
        return "rotate270";
    }
    // Reached only by a value outside the four enumerators.
    return "normal";
}

std::optional<OutputTransform> parse_transform(std::string_view name)
{
    // Compares with `transform_name`, so reading and writing share one spelling; the match is
    // exact, and a new transform must join this list to be readable.
    for (auto t : {OutputTransform::Normal, OutputTransform::Rotate90, OutputTransform::Rotate180, OutputTransform::Rotate270})
        if (transform_name(t) == name)
            return t;
    return std::nullopt;
}

Value to_ordered_json(const OutputMode& mode) { return mode_layout.write(mode); }

// Passing all the layout's keys as required means a mode lacking any of the three is refused
// rather than filled with defaults.
vesk::Result<OutputMode> output_mode_from_json(const Value& value) { return mode_layout.read(value, mode_layout.keys()); }

std::optional<fs::path> state_root()
{
    // A relative XDG_STATE_HOME is ignored, as the XDG base directory rules ask, and the home
    // folder is used instead.
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg == '/')
        return fs::path(xdg) / "vesk";
    if (const char* home = std::getenv("HOME"); home && *home)
        return fs::path(home) / ".local" / "state" / "vesk";
    return std::nullopt;
}

std::optional<fs::path> display_snapshot_path()
{
    auto root = state_root();
    if (!root)
        return std::nullopt;
    return *root / "display-hardware.json";
}

std::vector<OutputDescriptor> DisplayHardwareSnapshot::outputs() const
{
    std::vector<OutputDescriptor> all;
    for (const auto& card : cards)
        all.insert(all.end(), card.outputs.begin(), card.outputs.end());
    return all;
}

// Folds every failure into none: no known home, a missing file and one that does not parse look
// alike here. `load_at` keeps the reason.
std::optional<DisplayHardwareSnapshot> DisplayHardwareSnapshot::load()
{
    auto path = display_snapshot_path();
    if (!path)
        return std::nullopt;
    auto snapshot = load_at(*path);
    if (!snapshot)
        return std::nullopt;
    return std::move(*snapshot);
}

vesk::Result<DisplayHardwareSnapshot> DisplayHardwareSnapshot::load_at(const fs::path& file)
{
    auto text = VESK_TRY(vesk::read_file(file));
    return parse(text);
}

vesk::Result<DisplayHardwareSnapshot> DisplayHardwareSnapshot::parse(std::string_view text)
{
    auto value = VESK_TRY(json::parse_strict(text));
    auto f = VESK_TRY(json::Fields::of(value, "DisplayHardwareSnapshot", snapshot_keys));
    DisplayHardwareSnapshot snapshot;
    if (const Value* cards = VESK_TRY(list_at(f, "cards"))) {
        for (const auto& c : *cards) {
            auto cf = VESK_TRY(json::Fields::of(c, "GraphicsCard", card_keys));
            GraphicsCard card;
            VESK_TRY_VOID(cf.read("name", card.name));
            if (const Value* outputs = VESK_TRY(list_at(cf, "outputs")))
                for (const auto& o : *outputs)
                    card.outputs.push_back(VESK_TRY(read_output(o)));
            snapshot.cards.push_back(std::move(card));
        }
    }
    // Outputs carry their card's name only when there are several cards to tell apart. The count
    // is known only after the loop, and the name is not written with the output, so it is derived
    // anew at each read.
    if (snapshot.cards.size() > 1)
        for (auto& card : snapshot.cards)
            for (auto& output : card.outputs)
                output.card = card.name;
    return snapshot;
}

vesk::Status DisplayHardwareSnapshot::save_at(const fs::path& file) const
{
    // Built before the write path is entered, so the file's lock is not held during this work.
    Value written_cards = Value::array();
    for (const auto& card : cards) {
        Value c = Value::object();
        c["name"] = card.name;
        c["outputs"] = Value::array();
        for (const auto& o : card.outputs)
            c["outputs"].push_back(write_output(o));
        written_cards.push_back(std::move(c));
    }
    // The snapshot is published at every start through the file's one write
    // path, which writes only when the cards differ and keeps members
    // another program added.
    auto written = change_json_file(file, [&](Value& document) -> vesk::Status {
        document["cards"] = written_cards;
        return {};
    });
    // Whether the file was written or already held the same cards is not passed on; both are
    // success.
    if (!written)
        return std::unexpected(written.error());
    return {};
}

} // namespace settings_store::hardware
