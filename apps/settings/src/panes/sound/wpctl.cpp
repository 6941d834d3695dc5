/*
 * Runs the "wpctl" command line tool and turns what it prints into device lists and an input
 * level. A call on Wpctl builds an argument list, hands it to `runner_` and judges the outcome in
 * a fixed order: whether the run came back at all, then its exit status, and only then the text.
 * The two parsers work on views into a decoded copy they hold themselves, so names are copied out
 * before they return. Both changes go through one shared path that turns a failed run into a
 * sentence.
 */
#include "panes/sound/wpctl.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "media/audio.hpp"
#include "widgets/sanitize_text.hpp"

namespace settings::panes::sound {

namespace {

constexpr std::string_view program = "wpctl";

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The box-drawing glyphs "wpctl status" draws its tree with, all of them
// U+25xx and so E2 94 xx in UTF-8.
bool is_tree_glyph_tail(unsigned char c)
{
    switch (c) {
    case 0x80: case 0x82: case 0x8C: case 0x90: case 0x94: case 0x98: case 0x9C: case 0xAC: case 0xB4: case 0xBC:
        return true;
    default:
        return false;
    }
}

// Length of the whitespace or tree glyph starting at `at`, 0 for anything else.
std::size_t trim_unit_at(std::string_view text, std::size_t at)
{
    if (is_space(text[at]))
        return 1;
    // The length is checked first so the two bytes after `at` can be read. The casts matter where
    // char is signed: 0xE2 would be negative there and never match.
    if (at + 3 <= text.size() && static_cast<unsigned char>(text[at]) == 0xE2 &&
        static_cast<unsigned char>(text[at + 1]) == 0x94 && is_tree_glyph_tail(static_cast<unsigned char>(text[at + 2])))
        return 3;
    return 0;
}

// The same, for the unit that ends just before `end`.
std::size_t trim_unit_before(std::string_view text, std::size_t end)
{
    if (is_space(text[end - 1]))
        return 1;
    // Looks forward from three bytes back; a space found there answers 1, not 3, so it is not
    // mistaken for a glyph.
    if (end >= 3 && trim_unit_at(text, end - 3) == 3)
        return 3;
    return 0;
}

std::string_view trim_tree(std::string_view text)
{
    std::size_t start = 0;
    while (start < text.size()) {
        auto unit = trim_unit_at(text, start);
        if (unit == 0)
            break;
        start += unit;
    }
    std::size_t end = text.size();
    while (end > start) {
        auto unit = trim_unit_before(text, end);
        if (unit == 0)
            break;
        end -= unit;
    }
    return text.substr(start, end - start);
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && is_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_space(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string_view first_line(std::string_view text)
{
    auto end = text.find('\n');
    return end == std::string_view::npos ? text : text.substr(0, end);
}

// The whole text must be the number: "46a", an empty text or a value too large for the type all
// give none. Leading spaces are not skipped, so callers trim first.
template <typename Number>
std::optional<Number> parse_number(std::string_view text)
{
    Number value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Reads "*   46. Speakers [vol: 0.40]" as the default device 46 named "Speakers". Expects the tree
// glyphs and outer spaces to be gone already.
std::optional<WpctlDevice> device_line(std::string_view trimmed)
{
    WpctlDevice device;
    if (trimmed.starts_with('*')) {
        device.is_default = true;
        trimmed.remove_prefix(1);
        while (!trimmed.empty() && is_space(trimmed.front()))
            trimmed.remove_prefix(1);
    }
    // The first dot ends the number, so dots further on stay in the name.
    auto dot = trimmed.find('.');
    if (dot == std::string_view::npos)
        return std::nullopt;
    auto id = parse_number<std::uint32_t>(trim(trimmed.substr(0, dot)));
    if (!id)
        return std::nullopt;
    device.id = *id;
    std::string_view name = trim(trimmed.substr(dot + 1));
    // Cuts at the last bracket only: "Mic [USB] [vol: 1.00]" keeps "Mic [USB]".
    if (auto bracket = name.rfind('['); bracket != std::string_view::npos)
        name = trim(name.substr(0, bracket));
    if (name.empty())
        return std::nullopt;
    device.name = std::string(name);
    return device;
}

// A run past its time limit means the audio system did not answer, said as
// every audio call says it; a program that is not there becomes
// `otherwise`; the runner's other reports (its output cap, a start that
// failed) are passed on as they stand.
vesk::Error bound_or(const vesk::Error& error, std::string otherwise)
{
    if (error.kind == vesk::ErrorKind::TimedOut)
        return media::audio::timed_out();
    if (error.kind == vesk::ErrorKind::Absent)
        return vesk::Error{std::move(otherwise)};
    return error;
}

// The input by its number, or the one the session manager names default.
std::string node_argument(std::optional<std::uint32_t> node)
{
    return node ? std::to_string(*node) : std::string("@DEFAULT_AUDIO_SOURCE@");
}

} // namespace

// Takes the first word after the first colon: "Volume: 0.40 [MUTED]" gives 0.4. A level above 1,
// such as 1.20, comes back as 1.
std::optional<float> parse_input_level(std::string_view output)
{
    std::string decoded = widgets::decode_utf8_lossy(output);
    std::string_view line = first_line(decoded);
    auto colon = line.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    std::string_view piece = line.substr(colon + 1);
    if (auto next = piece.find(':'); next != std::string_view::npos)
        piece = piece.substr(0, next);
    piece = trim(piece);
    auto token_end = std::find_if(piece.begin(), piece.end(), is_space);
    std::string_view token = piece.substr(0, static_cast<std::size_t>(token_end - piece.begin()));
    if (token.empty())
        return std::nullopt;
    auto value = parse_number<float>(token);
    // "nan" parses as a float and would pass through the clamp unchanged, so it is refused here.
    if (!value || std::isnan(*value))
        return std::nullopt;
    return std::clamp(*value, 0.0f, 1.0f);
}

// Goes line by line, keeping the part and section it is in: an unindented line picks the part, a
// heading picks the section, and other lines are tried as devices of that section.
WpctlDevices parse_status(std::string_view output)
{
    enum class Section { None, Sinks, Sources };
    std::string decoded = widgets::decode_utf8_lossy(output);
    std::string_view rest = decoded;
    WpctlDevices devices;
    Section section = Section::None;
    // The tool lists Audio, Video and Settings at the top level, and the
    // Video part has its own Sinks and Sources (cameras among them): only
    // the audio ones are sound devices.
    bool in_audio = true;
    while (!rest.empty()) {
        std::string_view line = first_line(rest);
        // Drops the line and its newline; the last line may have none, and removing more than is
        // left would be undefined.
        rest.remove_prefix(std::min(rest.size(), line.size() + 1));
        std::string_view trimmed = trim_tree(line);
        if (trimmed.empty())
            continue;
        // Asks the untrimmed line, since trimming has taken away the indentation that tells a
        // top-level title from its contents.
        if (trim_unit_at(line, 0) == 0) {
            section = Section::None;
            in_audio = trimmed == "Audio";
            continue;
        }
        if (trimmed == "Sinks:" || trimmed == "Sources:") {
            section = !in_audio ? Section::None : trimmed == "Sinks:" ? Section::Sinks : Section::Sources;
            continue;
        }
        // Any other heading closes the section, so numbered entries below it are not taken for
        // sinks or sources.
        if (trimmed.ends_with(':')) {
            section = Section::None;
            continue;
        }
        if (section == Section::None)
            continue;
        if (auto device = device_line(trimmed))
            (section == Section::Sinks ? devices.sinks : devices.sources).push_back(std::move(*device));
    }
    return devices;
}

// Turns percent into the fraction the tool takes, in whole percent steps: 45 gives "0.45", 150
// gives "1.00". NaN becomes 0 before the clamp, which would let it through.
std::string input_level_argument(float percent)
{
    float clamped = std::isnan(percent) ? 0.0f : std::clamp(percent, 0.0f, 100.0f);
    return fmt::format("{:.2f}", std::clamp(clamped / 100.0f, 0.0f, 1.0f));
}

Wpctl::Wpctl()
    : runner_([](const std::vector<std::string>& args) {
          return bounded_command::run(std::string(program), args, std::nullopt, bounded_command::default_output_cap,
                                      std::chrono::duration_cast<std::chrono::milliseconds>(wpctl_time_limit));
      })
{
}

// The runner gets the arguments alone, without the program's name.
Wpctl::Wpctl(Runner runner) : runner_(std::move(runner)) {}

vesk::Result<float> Wpctl::read_input_level(std::optional<std::uint32_t> node) const
{
    auto ran = runner_({"get-volume", node_argument(node)});
    if (!ran)
        return std::unexpected(bound_or(ran.error(), "The input level could not be read"));
    if (ran->exit_status != 0)
        return vesk::fail("The input level could not be read");
    auto level = parse_input_level(ran->stdout_bytes);
    if (!level)
        return vesk::fail("The input level could not be read");
    return *level;
}

// A run that fails or times out gives empty lists, just as a status without devices does.
WpctlDevices Wpctl::read_status() const
{
    auto ran = runner_({"status"});
    if (!ran || ran->exit_status != 0)
        return {};
    return parse_status(ran->stdout_bytes);
}

vesk::Status Wpctl::run_change(const std::vector<std::string>& args) const
{
    auto ran = runner_(args);
    if (!ran)
        return std::unexpected(bound_or(ran.error(), "wpctl control failed: " + ran.error().text));
    if (ran->exit_status != 0) {
        // The tool's own error output becomes the sentence, cleaned and limited before it is
        // trimmed, so text that is only whitespace counts as empty below.
        std::string text(trim(widgets::sanitize_text(widgets::decode_utf8_lossy(ran->stderr_bytes), 512)));
        // A tool that fails without a word still gets a sentence.
        if (text.empty())
            text = fmt::format("wpctl exited with status {}", ran->exit_status);
        return vesk::fail(std::move(text));
    }
    return {};
}

// For node 46 and 45 percent this runs "wpctl set-volume 46 0.45".
vesk::Status Wpctl::set_input_level(std::optional<std::uint32_t> node, float percent) const
{
    return run_change({"set-volume", node_argument(node), input_level_argument(percent)});
}

vesk::Status Wpctl::set_default(std::uint32_t node_id) const
{
    return run_change({"set-default", std::to_string(node_id)});
}

} // namespace settings::panes::sound
