/*
 * Turns the output of system programs and one EFI variable into the short state texts for disk
 * encryption, Secure Boot and the firewall. Program output passes through run_probe, which cleans
 * it and reduces every failure to none, so callers need only tell none from an empty answer. The
 * disk check first finds the device under the root file system and then walks what that device
 * stands on. No state is kept between calls.
 */
#include "panes/permissions/security_probes.hpp"

#include <array>
#include <expected>
#include <filesystem>

#include "base/read_file.hpp"
#include "bounded_command/bounded_command.hpp"

namespace settings::panes::permissions {

namespace {

constexpr std::chrono::seconds probe_limit{5};

// The result is a view into the caller's text, so that text must outlive it. With " a b\n" the
// first kept index is 1 and the last is 3, giving a length of 3: "a b".
std::string_view trim(std::string_view text)
{
    constexpr std::string_view blank = " \t\r\n\v\f";
    const auto first = text.find_first_not_of(blank);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blank) - first + 1);
}

// Invalid UTF-8 sequences become U+FFFD.
std::string utf8_lossy(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        // The lead byte's high bits give the sequence length; 0 marks a byte that cannot start
        // one, such as a stray continuation byte.
        std::size_t length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 0;
        bool valid = length != 0 && i + length <= bytes.size();
        for (std::size_t k = 1; valid && k < length; ++k)
            valid = (static_cast<unsigned char>(bytes[i + k]) & 0xC0) == 0x80;
        // Only one byte is skipped, so decoding resumes at the very next one. A text cut off after
        // E2 82 therefore yields two replacement characters, one for each byte.
        if (!valid) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        out.append(bytes.substr(i, length));
        i += length;
    }
    return out;
}

// The last line a program printed: findmnt lists every mount stacked on a
// target, the one in force last.
std::string_view last_line(std::string_view text)
{
    text = trim(text);
    const auto newline = text.find_last_of('\n');
    return newline == std::string_view::npos ? text : trim(text.substr(newline + 1));
}

constexpr std::string_view unavailable = "Unavailable";

// The root file system's block device, or why there is none to look at
// ("Unavailable", with the reason where one is known).
std::expected<std::string, std::string> root_device()
{
    // The error side already holds the finished row text, which disk_encryption_state returns
    // unchanged.
    auto source = run_probe("findmnt", {"-no", "SOURCE", "/"});
    if (!source || source->empty())
        return std::unexpected(std::string(unavailable));
    std::string device = mount_device(last_line(*source));
    if (!device.starts_with("/")) {
        // An overlay (or composefs) root has no device of its own; an image
        // based system keeps its physical root at /sysroot.
        auto physical = run_probe("findmnt", {"-no", "SOURCE", "/sysroot"});
        std::string below = physical && !physical->empty() ? mount_device(last_line(*physical)) : std::string();
        if (!below.starts_with("/"))
            return std::unexpected(std::string(overlay_root_unavailable));
        device = std::move(below);
    }
    return device;
}

} // namespace

std::optional<std::string> run_probe(const std::string& program, const std::vector<std::string>& args)
{
    auto output = bounded_command::run(program, args, std::nullopt, bounded_command::default_output_cap,
                                       std::chrono::duration_cast<std::chrono::milliseconds>(probe_limit));
    // A program that succeeds but prints nothing gives an empty string, not none; firewall_state
    // depends on that difference.
    if (!output || output->exit_status != 0)
        return std::nullopt;
    return std::string(trim(utf8_lossy(output->stdout_bytes)));
}

std::string mount_device(std::string_view source)
{
    source = trim(source);
    // "/dev/sda2[/root]" has its bracket at index 9 and becomes "/dev/sda2". A source that starts
    // with its only bracket is kept whole, since cutting there would leave nothing.
    if (source.ends_with(']'))
        if (auto open = source.rfind('['); open != std::string_view::npos && open > 0)
            source = source.substr(0, open);
    return std::string(source);
}

std::string disk_encryption_state()
{
    auto device = root_device();
    if (!device)
        return device.error();
    // The device is outside text: "--" keeps one that begins with "-" from
    // reading as an option.
    auto types = run_probe("lsblk", {"-s", "-n", "-o", "TYPE", "--", *device});
    if (!types || types->empty())
        return "Unavailable";
    // With -s lsblk lists the device and then those beneath it, one type per line. For "lvm",
    // "crypt", "part", "disk" the second line settles the answer; a crypt layer at any depth
    // counts.
    std::string_view rest = *types;
    while (!rest.empty()) {
        const auto newline = rest.find('\n');
        if (trim(rest.substr(0, newline)) == "crypt")
            return "Encrypted";
        if (newline == std::string_view::npos)
            break;
        rest.remove_prefix(newline + 1);
    }
    return "Not encrypted";
}

std::string secure_boot_state(const vesk::SystemPaths& paths)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::directory_iterator it(paths.resolve("/sys/firmware/efi/efivars"), ec);
    if (ec)
        return "Unavailable";
    std::optional<fs::path> variable;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        if (it->path().filename().string().starts_with("SecureBoot-")) {
            variable = it->path();
            break;
        }
    }
    if (!variable)
        return "Disabled";
    auto bytes = vesk::read_file(*variable, 4096);
    // An efivarfs file starts with four bytes of attributes, so the value is the fifth byte and
    // anything shorter holds none.
    if (!bytes || bytes->size() < 5)
        return "Unavailable";
    return (*bytes)[4] == 1 ? "Enabled" : "Disabled";
}

std::string firewall_state(const std::optional<std::string>& firewalld, const std::optional<std::string>& nft)
{
    // firewalld is asked first, so its answer stands even when the nftables rules could not be
    // read.
    if (firewalld && *firewalld == "running")
        return "Active \u00b7 firewalld";
    if (!nft)
        return "Unavailable";
    return trim(*nft).empty() ? "Not active" : "Active \u00b7 nftables";
}

} // namespace settings::panes::permissions
