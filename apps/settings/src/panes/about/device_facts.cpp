/*
 * Gathers facts about the machine from small system files and the active identity, and turns them
 * into text for display. The collector reads each file through one size-limited reader and hands
 * most of the texts to a parser, which returns none for content it cannot use. Only usable results
 * replace the defaults in DeviceFacts, so one bad file does not disturb the other facts. The
 * parsers work on plain text and open nothing, and the fingerprint is computed later from the
 * collected facts alone.
 */
#include "panes/about/device_facts.hpp"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "base/read_file.hpp"
#include "runtime/identity.hpp"

namespace settings::panes::about {

namespace {

constexpr std::string_view blank = " \t\r\n\v\f";

std::string_view trim(std::string_view text)
{
    const auto first = text.find_first_not_of(blank);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blank) - first + 1);
}

std::optional<std::string> read_text(const vesk::SystemPaths& paths, std::string_view file)
{
    // System files are small; a FIFO or a huge file in their place is not
    // waited on or read whole.
    auto text = vesk::read_file(paths.resolve(file), 1u << 20);
    if (!text)
        return std::nullopt;
    return std::move(*text);
}

// Calls `each` with one line at a time, without its newline, until it returns false. A last line
// without a newline is still handed over, and a newline at the very end does not produce an extra
// empty line.
template <typename Each>
void for_each_line(std::string_view text, Each each)
{
    while (!text.empty()) {
        const auto newline = text.find('\n');
        if (!each(text.substr(0, newline)))
            return;
        if (newline == std::string_view::npos)
            return;
        text.remove_prefix(newline + 1);
    }
}

std::string_view first_token(std::string_view text)
{
    text = trim(text);
    // With no blank after the word, find_first_of gives npos and substr takes all that is left, so
    // a lone word or an empty text needs no case of its own.
    return text.substr(0, text.find_first_of(blank));
}

// Settled when the program is compiled and not asked of the kernel: an i386 build says "i686" on a
// 64-bit system too.
std::string_view build_architecture()
{
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "aarch64";
#elif defined(__i386__)
    return "i686";
#elif defined(__riscv) && __riscv_xlen == 64
    return "riscv64";
#elif defined(__arm__)
    return "arm";
#elif defined(__powerpc64__)
    return "powerpc64";
#else
    return "unknown";
#endif
}

} // namespace

std::optional<std::string> os_name_from(std::string_view os_release)
{
    std::optional<std::string> found;
    for_each_line(os_release, [&](std::string_view line) {
        line = trim(line);
        if (!line.starts_with("PRETTY_NAME="))
            return true;
        std::string_view value = line.substr(12);
        // Takes quotes off both ends, however many there are and whether or not they pair up. The
        // second emptiness test matters for a value that is a single quote, which the first
        // removal uses up.
        while (!value.empty() && (value.front() == '"' || value.back() == '"')) {
            if (value.front() == '"')
                value.remove_prefix(1);
            if (!value.empty() && value.back() == '"')
                value.remove_suffix(1);
        }
        while (!value.empty() && (value.front() == '\'' || value.back() == '\'')) {
            if (value.front() == '\'')
                value.remove_prefix(1);
            if (!value.empty() && value.back() == '\'')
                value.remove_suffix(1);
        }
        // An empty value does not end the walk, so a later PRETTY_NAME line can still give the
        // name.
        if (value.empty())
            return true;
        found = std::string(value);
        return false;
    });
    return found;
}

std::optional<std::string> uptime_from(std::string_view proc_uptime)
{
    const std::string token(first_token(proc_uptime));
    if (token.empty())
        return std::nullopt;
    double seconds = 0.0;
    auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), seconds);
    // The whole token must be a number. from_chars also accepts "inf" and "nan", hence the finite
    // test, and the upper bound stays under 2^64 (about 1.845e19) because converting a larger
    // double to this integer type is undefined.
    if (error != std::errc() || end != token.data() + token.size() || !std::isfinite(seconds) || seconds < 0.0 ||
        seconds >= 1.8e19)
        return std::nullopt;
    const auto s = static_cast<std::uint64_t>(seconds);
    // For "93784.5" the fraction is dropped: 93784 s is 1 day with 7384 s left, which is 2 hours
    // with 184 s left, so the text is "1d 2h 3m". Less than a minute gives "0m".
    const auto days = s / 86400;
    const auto hours = (s % 86400) / 3600;
    const auto minutes = (s % 3600) / 60;
    if (s >= 86400)
        return fmt::format("{}d {}h {}m", days, hours, minutes);
    if (s >= 3600)
        return fmt::format("{}h {}m", hours, minutes);
    return fmt::format("{}m", minutes);
}

std::optional<std::string> processor_from(std::string_view cpuinfo)
{
    std::optional<std::string> found;
    for_each_line(cpuinfo, [&](std::string_view line) {
        const auto colon = line.find(':');
        // The name is padded before the colon, so it is trimmed, and it is compared whole so that
        // the plain "model" line is not taken. The first match ends the walk, as the file repeats
        // its block for each logical processor.
        if (colon == std::string_view::npos || trim(line.substr(0, colon)) != "model name")
            return true;
        found = std::string(trim(line.substr(colon + 1)));
        return false;
    });
    return found;
}

std::optional<std::string> memory_from(std::string_view meminfo)
{
    std::optional<std::string> found;
    for_each_line(meminfo, [&](std::string_view line) {
        if (!line.starts_with("MemTotal:"))
            return true;
        const auto token = first_token(line.substr(9));
        std::uint64_t kib = 0;
        auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), kib);
        if (error == std::errc() && end == token.data() + token.size() && !token.empty()) {
            // The file counts in units of 1024 bytes, and both steps here divide by 1024: 8050000
            // becomes 7861 and is shown as "7.7 GB", while 524288 becomes 512 and is shown as "512
            // MB".
            const std::uint64_t mib = kib / 1024;
            found = mib < 1024 ? fmt::format("{} MB", mib) : fmt::format("{:.1f} GB", static_cast<double>(mib) / 1024.0);
        }
        // The walk stops at the MemTotal line even if its number could not be read; the result is
        // then none.
        return false;
    });
    return found;
}

DeviceFacts collect_device_facts(const vesk::SystemPaths& paths)
{
    DeviceFacts facts;
    facts.architecture = std::string(build_architecture());
    if (auto text = read_text(paths, "/etc/os-release"))
        if (auto name = os_name_from(*text))
            facts.os_name = std::move(*name);
    // The kernel ends these one-line files with a newline, so the text is trimmed, and a blank one
    // leaves the default in place.
    if (auto text = read_text(paths, "/proc/sys/kernel/osrelease"); text && !trim(*text).empty())
        facts.kernel = std::string(trim(*text));
    if (auto text = read_text(paths, "/proc/uptime"))
        if (auto uptime = uptime_from(*text))
            facts.uptime = std::move(*uptime);
    if (auto text = read_text(paths, "/proc/sys/kernel/hostname"); text && !trim(*text).empty())
        facts.host_name = std::string(trim(*text));
    if (auto text = read_text(paths, "/proc/cpuinfo"))
        if (auto processor = processor_from(*text))
            facts.processor = std::move(*processor);
    if (auto text = read_text(paths, "/proc/meminfo"))
        if (auto memory = memory_from(*text))
            facts.memory = std::move(*memory);
    if (auto identity = runtime_identity::unix::load()) {
        // Name and key are taken separately: an identity with a blank name still supplies its key
        // for the fingerprint.
        if (auto name = trim(identity->name); !name.empty())
            facts.identity_name = std::string(name);
        std::array<std::uint8_t, 32> key{};
        static_assert(sizeof(identity->public_key) == 32);
        std::copy(identity->public_key.begin(), identity->public_key.end(), key.begin());
        facts.identity_key = key;
    }
    return facts;
}

std::string identity_fingerprint(const DeviceFacts& facts)
{
    std::uint64_t number = 0;
    if (facts.identity_key) {
        // The first byte ends up highest, so the hex digits read in the same order as the key's
        // bytes.
        for (std::size_t i = 0; i < 8; ++i)
            number = (number << 8) | (*facts.identity_key)[i];
    } else {
        number = 14695981039346656037ull;
        for (unsigned char byte : facts.host_name) {
            // FNV-1a mixes the byte in before it multiplies; swapping the two steps would give
            // other fingerprints. The product is meant to wrap at 64 bits, which unsigned
            // arithmetic does.
            number ^= byte;
            number *= 1099511628211ull;
        }
    }
    // Zero-padded to sixteen digits: a small number would otherwise give a shorter string,
    // shifting the groups or making substr throw.
    const std::string hex = fmt::format("{:016x}", number);
    return hex.substr(0, 4) + "\u00b7" + hex.substr(4, 4) + "\u00b7" + hex.substr(8, 4) + "\u00b7" + hex.substr(12, 4);
}

} // namespace settings::panes::about
