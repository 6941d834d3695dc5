/*
 * Reads and edits the `audio` section of the machine's state in the manner of WirePlumber's
 * command line tool. `wpctl` picks the command, whose function checks the word count and parses
 * its values before it goes to the machine. `resolve` then turns the target into a list and an id
 * within the same read or change that uses them, so both fit the state at hand. Commands that
 * change something print nothing on success.
 */
#include <charconv>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "sim/audio_state.hpp"
#include "sim/state_json.hpp"
#include "stand_in.hpp"

// "wpctl": the audio server's control tool, over the machine's audio graph.
namespace sim::stand_in {

namespace {

const Json& audio_of(const Json& state) { return section_of(state, "audio"); }

// The whole text must be a decimal number that fits 32 bits: "42" gives 42, while "", "42x", "-1"
// and "4294967296" give nothing.
std::optional<std::uint32_t> node_id(std::string_view text)
{
    std::uint32_t id = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return id;
}

void node_lines(std::string& out, const Json& state, std::string_view list, std::string_view default_key)
{
    // The default is recognised by address further down, so the loop has to walk the nodes of this
    // same state and not copies of them.
    const Json* chosen = default_audio_node(state, list, default_key);
    for (const auto& node : list_at(audio_of(state), list)) {
        // Nodes that are not present are left out, in step with `resolve`, which does not find
        // them by id either.
        if (!node.is_object() || !audio_node_present(state, node))
            continue;
        bool is_default = chosen == &node;
        // Ids are right-aligned to 4 places and names padded to 40, so columns line up; a muted
        // default shows "*" in front and a bracket like "[vol: 0.40 MUTED]".
        out += fmt::format(" │  {} {:>4}. {:<40}[vol: {:.2f}{}]\n", is_default ? "*" : " ",
                           optional_int(node, "id").value_or(0), text(node, "name"), number(node, "volume"),
                           flag(node, "muted") ? " MUTED" : "");
    }
    out += " │  \n";
}

// Cards, sinks, sources and streams come from the state; the remaining headings are fixed text and
// stay empty. Missing user and host names fall back to "user" and "vesk".
std::string status_text(const Json& state)
{
    const auto& audio = audio_of(state);
    std::string out = "PipeWire 'pipewire-0' [1.0.5, " + text(section_of(state, "users"), "session_user", "user") + "@" +
                      text(section_of(state, "machine"), "hostname", "vesk") + ", cookie:1298340193]\n";
    out += " └─ Clients:\n        33. WirePlumber                         [1.0.5, pid:1710]\n\nAudio\n";
    out += " ├─ Devices:\n";
    for (const auto& card : list_at(audio, "cards"))
        if (card.is_object())
            out += fmt::format(" │     {:>4}. {:<40}[alsa]\n", optional_int(card, "id").value_or(0), text(card, "name"));
    out += " │  \n ├─ Sinks:\n";
    node_lines(out, state, "sinks", "default_sink");
    out += " ├─ Sink endpoints:\n │  \n ├─ Sources:\n";
    node_lines(out, state, "sources", "default_source");
    out += " ├─ Source endpoints:\n │  \n └─ Streams:\n";
    for (const auto& stream : list_at(audio, "streams"))
        if (stream.is_object())
            out += fmt::format("       {:>4}. {}\n", optional_int(stream, "id").value_or(0), text(stream, "app"));
    out += "\nVideo\n ├─ Devices:\n │  \n ├─ Sinks:\n │  \n ├─ Sources:\n │  \n └─ Streams:\n\n";
    out += "Settings\n └─ Default Configured Node Names:\n";
    return out;
}

// The node a target names: "@DEFAULT_AUDIO_SINK@", "@DEFAULT_AUDIO_SOURCE@"
// or a node id.
struct Target {
    // "sinks" or "sources", used directly as the key into the `audio` section.
    std::string list;
    std::uint64_t id = 0;
};

// Names for the default are tried first, then the text is read as an id. The error text is what
// the user sees, since the commands print it without a prefix.
vesk::Result<Target> resolve(const Json& state, std::string_view name)
{
    auto find_default = [&](std::string_view list, std::string_view key) -> vesk::Result<Target> {
        const Json* node = default_audio_node(state, list, key);
        if (node == nullptr)
            return vesk::fail("Default node not found");
        return Target{std::string(list), static_cast<std::uint64_t>(optional_int(*node, "id").value_or(0))};
    };
    if (name == "@DEFAULT_AUDIO_SINK@" || name == "@DEFAULT_SINK@")
        return find_default("sinks", "default_sink");
    if (name == "@DEFAULT_AUDIO_SOURCE@" || name == "@DEFAULT_SOURCE@")
        return find_default("sources", "default_source");
    auto id = node_id(name);
    if (!id)
        return vesk::fail(fmt::format("'{}' is not a valid number", name));
    // Sinks are searched before sources, so an id found in both means the sink.
    for (std::string_view list : {"sinks", "sources"})
        if (const Json* node = find_by_number(list_at(audio_of(state), list), "id", *id);
            node != nullptr && audio_node_present(state, *node))
            return Target{std::string(list), *id};
    return vesk::fail(fmt::format("Object '{}' not found", *id));
}

// "0.75", "75%", with an optional "+" or "-" for a step from the level now.
struct VolumeChange {
    // A fraction where 1.0 is full; for a step, the size without its sign.
    double value = 0;
    // 0 sets the level outright, 1 raises it and -1 lowers it.
    int step = 0;
};

// Takes the text apart from its end, as the step sign stands after the percent sign: "5%-" loses
// "-", then "%", and gives value 0.05 with step -1. "75%" and "0.75" both give 0.75 with step 0.
std::optional<VolumeChange> parse_volume(std::string_view text)
{
    VolumeChange change;
    if (text.ends_with('+') || text.ends_with('-')) {
        change.step = text.back() == '+' ? 1 : -1;
        text.remove_suffix(1);
    }
    bool percent = text.ends_with('%');
    if (percent)
        text.remove_suffix(1);
    // `std::from_chars` would accept a leading minus by itself, so signs in front are refused
    // here. A bare "%" or "+" has nothing left by now and is refused too.
    if (text.empty() || text.front() == '-' || text.front() == '+')
        return std::nullopt;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), change.value);
    // Rejects leftovers as in "0.5x", and "inf" or "nan", which parse as numbers but are no level.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(change.value))
        return std::nullopt;
    if (percent)
        change.value /= 100.0;
    return change;
}

Answer get_volume(const Args& args, Machine& machine)
{
    if (args.size() != 2)
        return refused(1, "Usage:\n  wpctl get-volume ID\n");
    std::string line;
    auto read = machine.read("wpctl.get_volume", [&](const Json& state) -> vesk::Status {
        // On an unknown target this leaves the lambda with the error, which comes out as the
        // refusal below.
        auto target = VESK_TRY(resolve(state, args[1]));
        const Json* node = find_by_number(list_at(audio_of(state), target.list), "id", target.id);
        // Printed with two decimals though up to four are stored: 0.3333 shows as "Volume: 0.33".
        line = fmt::format("Volume: {:.2f}{}\n", number(*node, "volume"), flag(*node, "muted") ? " [MUTED]" : "");
        return {};
    });
    if (!read)
        return refused(1, read.error().text + "\n");
    return printed(line);
}

Answer set_volume(const Args& args, Machine& machine)
{
    if (args.size() != 3)
        return refused(1, "Usage:\n  wpctl set-volume ID VOL[%][-/+]\n");
    // Parsed before the machine is touched, so a bad volume is reported even if the target is
    // wrong as well.
    auto change = parse_volume(args[2]);
    if (!change)
        return refused(1, fmt::format("Invalid volume argument '{}'\n", args[2]));
    auto done = machine.change("wpctl.set_volume", [&](Json& state) -> vesk::Status {
        auto target = VESK_TRY(resolve(state, args[1]));
        Json* node = find_by_number(list_at(state["audio"], target.list), "id", target.id);
        // A step starts from the level in this same change: 0.98 with "5%+" gives 1.03, which is
        // then held at 1.0. Rounding to four decimals keeps repeated steps from gathering binary
        // noise, as in 0.30000000000000004. The mute flag is left alone.
        double level = change->value;
        if (change->step != 0)
            level = number(*node, "volume") + change->step * change->value;
        // The machine's nodes take levels from silence to full.
        (*node)["volume"] = std::round(std::clamp(level, 0.0, 1.0) * 10000.0) / 10000.0;
        return {};
    });
    if (!done)
        return refused(1, done.error().text + "\n");
    return {};
}

Answer set_default(const Args& args, Machine& machine)
{
    if (args.size() != 2)
        return refused(1, "Usage:\n  wpctl set-default ID\n");
    auto done = machine.change("wpctl.set_default", [&](Json& state) -> vesk::Status {
        auto target = VESK_TRY(resolve(state, args[1]));
        // The caller does not say which default is meant; the list that holds the id decides it.
        state["audio"][target.list == "sinks" ? "default_sink" : "default_source"] = target.id;
        return {};
    });
    if (!done)
        return refused(1, done.error().text + "\n");
    return {};
}

} // namespace

Answer wpctl(const Args& args, Machine& machine)
{
    if (args.empty())
        return refused(1, "Usage:\n  wpctl [OPTION…] COMMAND [COMMAND_OPTIONS] - WirePlumber Control CLI\n");
    // `args` is passed on with the command still in front, so the counts checked by the command
    // functions include it: `get-volume ID` is two words.
    const auto& command = args[0];
    // `status` with further words is not matched here and ends as an unknown command.
    if (command == "status" && args.size() == 1) {
        std::string text;
        auto read = machine.read("wpctl.status", [&](const Json& state) -> vesk::Status {
            text = status_text(state);
            return {};
        });
        if (!read)
            return failed("wpctl", read.error());
        return printed(text);
    }
    if (command == "get-volume")
        return get_volume(args, machine);
    if (command == "set-volume")
        return set_volume(args, machine);
    if (command == "set-default")
        return set_default(args, machine);
    return refused(1, fmt::format("Unknown command '{}'\n", command));
}

} // namespace sim::stand_in
