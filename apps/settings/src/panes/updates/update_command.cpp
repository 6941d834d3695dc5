/*
 * Runs the update programs under a time and output limit and turns what they print into short text
 * for the pane. Callers get the Output back whatever its exit status, judge that status themselves
 * and then pass the bytes on to the decoders. No state is kept between calls.
 */
#include "panes/updates/update_command.hpp"

#include <optional>

#include "base/log.hpp"
#include "widgets/sanitize_text.hpp"

namespace settings::panes::updates {

vesk::Result<bounded_command::Output> run_bounded(const std::string& program, const std::vector<std::string>& args,
                                                  std::uint64_t limit_seconds)
{
    auto output = bounded_command::run(program, args, std::nullopt, output_cap, limit_seconds);
    if (!output)
        return vesk::fail(output.error().kind, program + " command failed: " + output.error().text);
    return output;
}

// The result is a view into `text`, so the caller must keep that text alive; blank input gives an
// empty view.
std::string_view trim(std::string_view text)
{
    constexpr std::string_view blanks = " \t\r\n\v\f";
    auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

std::string decode_command_output(std::string_view bytes)
{
    return std::string(trim(widgets::sanitize_text(widgets::decode_utf8_lossy(bytes), 512)));
}

std::string command_error_sentence(std::string_view program, std::string_view bytes)
{
    const std::string text = decode_command_output(bytes);
    std::string_view line = trim(std::string_view(text).substr(0, text.find('\n')));
    // The cut keeps the full stop and drops the rest: "Access denied. Try again" becomes "Access
    // denied.", while a line without ". " stays whole.
    if (auto end = line.find(". "); end != std::string_view::npos)
        line = line.substr(0, end + 1);
    std::string shown(line);
    if (shown != text)
        vesk::log::warn(std::string(program) + " answered with an error", text);
    return shown;
}

std::string strip_control_chars(std::string_view text, std::size_t max_chars)
{
    std::string kept;
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size() && count < max_chars;) {
        const auto lead = static_cast<unsigned char>(text[at]);
        std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : 4;
        length = std::min(length, text.size() - at);
        std::uint32_t point = lead;
        // Two-byte sequences are the only longer ones decoded, because U+0080..U+009F are encoded
        // that way: C2 85 gives (2 << 6) | 5 = 0x85 and is dropped. For three and four bytes
        // `point` stays the lead byte, 0xE0 or more, which is outside both control ranges.
        if (length == 2)
            point = ((lead & 0x1Fu) << 6) | (static_cast<unsigned char>(text[at + 1]) & 0x3Fu);
        const bool control = point < 0x20 || (point >= 0x7F && point <= 0x9F);
        if (!control) {
            kept.append(text.substr(at, length));
            ++count;
        }
        at += length;
    }
    return kept;
}

} // namespace settings::panes::updates
