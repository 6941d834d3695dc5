/*
 * Renders the machine state as the text of Linux system files and writes them under a folder that
 * stands in for the system root. The text builders each take a section of the state and fill gaps
 * with defaults; write_system_root then passes the results through a RootWriter in a fixed order
 * and stops at the first failure, with the earlier files already in place. A file whose bytes
 * already match is not written again. Uptime depends on the clock, so it can also be refreshed
 * alone.
 */
#include "sim/system_root.hpp"

#include <chrono>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "atomic_file/atomic_file.hpp"
#include "base/read_file.hpp"
#include "root_files.hpp"
#include "sim/state_json.hpp"

namespace sim {

namespace fs = std::filesystem;

namespace {

const Json& section(const Json& state, std::string_view key)
{
    // Static, so the returned reference stays valid and callers can look up fields without first
    // checking that the section exists.
    static const Json empty = Json::object();
    auto it = state.find(key);
    return it != state.end() && it->is_object() ? *it : empty;
}

// A field of a passwd or group line: a ":" or a line break would split the
// record, so they never reach the file.
std::string field(std::string_view value)
{
    // Commas are dropped too, because group_text joins member names with them: "a,b" becomes "ab"
    // instead of counting as two members.
    std::string out;
    for (char c : value)
        if (c != ':' && c != '\n' && c != '\r' && c != ',')
            out.push_back(c);
    return out;
}

std::uint64_t id_of(const Json& entry)
{
    // An entry without a usable uid falls back to 65534 rather than 0, so it is not listed as
    // root.
    auto uid = optional_int(entry, "uid");
    return uid && *uid >= 0 ? static_cast<std::uint64_t>(*uid) : 65534;
}

} // namespace

// The uid is written as the group id too. group_text must keep to this by giving the same number
// to the group it writes for each account.
std::string passwd_text(const Json& users)
{
    std::string out;
    for (const auto& entry : list_at(users, "system_accounts")) {
        if (!entry.is_object() || text(entry, "name").empty())
            continue;
        auto uid = id_of(entry);
        out += fmt::format("{}:x:{}:{}:{}:{}:{}\n", field(text(entry, "name")), uid, uid, field(text(entry, "full_name")),
                           field(text(entry, "home", "/")), field(text(entry, "shell", "/usr/sbin/nologin")));
    }
    for (const auto& entry : list_at(users, "accounts")) {
        if (!entry.is_object() || text(entry, "name").empty())
            continue;
        auto uid = id_of(entry);
        // The cleaned name also builds the default home, so "a:b" gets "/home/ab" and both fields
        // agree.
        auto name = field(text(entry, "name"));
        out += fmt::format("{}:x:{}:{}:{}:{}:{}\n", name, uid, uid, field(text(entry, "full_name")),
                           field(text(entry, "home", "/home/" + name)), field(text(entry, "shell", "/bin/bash")));
    }
    return out;
}

std::string group_text(const Json& users)
{
    // Admins are gathered first because the wheel line comes before the groups of the accounts.
    // With ada and lee it reads "wheel:x:10:ada,lee"; with no admins the line stays, its member
    // list empty.
    std::string admins;
    for (const auto& entry : list_at(users, "accounts"))
        if (entry.is_object() && flag(entry, "admin") && !text(entry, "name").empty()) {
            if (!admins.empty())
                admins += ',';
            admins += field(text(entry, "name"));
        }
    std::string out = "root:x:0:\nwheel:x:10:" + admins + "\n";
    // An account with id 0 is left out here, since the fixed root line already covers group 0.
    for (const auto& entry : list_at(users, "system_accounts"))
        if (entry.is_object() && id_of(entry) != 0 && !text(entry, "name").empty())
            out += fmt::format("{}:x:{}:\n", field(text(entry, "name")), id_of(entry));
    for (const auto& entry : list_at(users, "accounts"))
        if (entry.is_object() && !text(entry, "name").empty())
            out += fmt::format("{}:x:{}:\n", field(text(entry, "name")), id_of(entry));
    return out;
}

namespace {

// os-release values are quoted; a quote or backslash inside is escaped as
// the format asks.
std::string os_release_value(std::string_view value)
{
    // The dollar sign and the backtick are escaped as well, since a shell that sources the file
    // would expand them inside double quotes. Line breaks are dropped to keep one assignment on
    // each line.
    std::string out = "\"";
    for (char c : value) {
        if (c == '\n' || c == '\r')
            continue;
        if (c == '"' || c == '\\' || c == '$' || c == '`')
            out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

std::string os_release_text(const Json& os)
{
    // The file follows the order of this table. A key the state lacks is left out, not written
    // with an empty value.
    constexpr std::pair<std::string_view, std::string_view> keys[] = {
        {"NAME", "name"}, {"VERSION", "version"}, {"ID", "id"}, {"ID_LIKE", "id_like"}, {"VERSION_ID", "version_id"},
        {"PRETTY_NAME", "pretty_name"}, {"VARIANT", "variant"}, {"HOME_URL", "home_url"},
    };
    std::string out;
    for (auto [key, member] : keys)
        if (auto value = optional_text(os, member))
            out += fmt::format("{}={}\n", key, os_release_value(*value));
    return out;
}

std::string uptime_text(const Json& os)
{
    using namespace std::chrono;
    auto now = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    // Without a boot time the machine counts as booted now, which gives 0.00; a boot time ahead of
    // the clock is held at 0 as well. The second figure is idle time, which Linux sums over the
    // cores, so it may exceed the first: a boot 10000 ms ago gives "10.00 35.00".
    auto booted = optional_int(os, "booted_at_ms").value_or(now);
    double up = static_cast<double>(std::max<std::int64_t>(0, now - booted)) / 1000.0;
    return fmt::format("{:.2f} {:.2f}\n", up, up * 3.5);
}

std::string cpuinfo_text(const Json& hardware)
{
    // Bounds the loop below whatever the state says: 0 cores still give one block, and 1000 give
    // 256.
    auto cores = std::clamp<std::int64_t>(optional_int(hardware, "cpu_cores").value_or(1), 1, 256);
    std::string out;
    for (std::int64_t i = 0; i < cores; ++i)
        out += fmt::format("processor\t: {}\nvendor_id\t: {}\nmodel name\t: {}\ncpu MHz\t\t: {}\ncache size\t: {} KB\n\n", i,
                           text(hardware, "cpu_vendor", "GenuineIntel"), text(hardware, "cpu_model", "Processor"),
                           text(hardware, "cpu_mhz", "2400.000"), optional_int(hardware, "cache_kib").value_or(12288));
    return out;
}

std::string meminfo_text(const Json& hardware)
{
    // Only the total comes from the state; the rest are whole-number fractions of it. The default
    // gives 2796202 free, 4194304 available, 167772 for buffers and 1677721 cached.
    auto total = optional_int(hardware, "memory_kib").value_or(8388608);
    return fmt::format("MemTotal:       {:>8} kB\nMemFree:        {:>8} kB\nMemAvailable:   {:>8} kB\nBuffers:        "
                       "{:>8} kB\nCached:         {:>8} kB\n",
                       total, total / 3, total / 2, total / 50, total / 5);
}

std::string update_policy_text(const Json& updates)
{
    const auto& policy = section(updates, "policy");
    std::string out;
    // A schedule of "system" leaves the line out, just as a missing one does, while the metered
    // line is written in either case.
    if (auto schedule = optional_text(policy, "schedule"); schedule && *schedule != "system")
        out += "schedule=" + *schedule + "\n";
    out += "metered=" + text(policy, "metered", "avoid") + "\n";
    return out;
}

} // namespace

vesk::Status RootWriter::file(std::string_view system_path, std::string_view bytes, mode_t mode)
{
    // A failed read simply leads to the write. When the bytes match, the mode is not applied
    // again, so the file keeps the one it has.
    if (auto now = root_.read_file(system_path, bytes.size()); now && *now == bytes)
        return {};
    return root_.write_file(system_path, bytes, mode);
}

vesk::Status RootWriter::link(std::string_view system_path, const fs::path& target)
{
    return root_.make_link(system_path, target);
}

vesk::Status RootWriter::directory(std::string_view system_path, mode_t mode)
{
    return root_.make_folder(system_path, mode);
}

vesk::Status RootWriter::remove(std::string_view system_path) { return root_.remove_all(system_path); }

vesk::Status write_system_root(const Json& state, const fs::path& root, ClockFiles clock)
{
    // The simulated root replaces system files: never the real ones.
    std::error_code ec;
    // Resolving the path first catches spellings such as "/usr/.." that also end at the real root.
    if (root.empty() || !root.is_absolute() || fs::weakly_canonical(root, ec) == fs::path("/"))
        return vesk::fail(fmt::format("\"{}\" cannot be the simulated system root", root.string()));
    RootWriter out(VESK_TRY(RootDir::open(root)));
    const auto& users = section(state, "users");
    VESK_TRY_VOID(out.file("/etc/passwd", passwd_text(users), 0644));
    VESK_TRY_VOID(out.file("/etc/group", group_text(users), 0644));

    auto host = text(section(state, "machine"), "hostname", "vesk");
    VESK_TRY_VOID(out.file("/etc/hostname", host + "\n", 0644));
    VESK_TRY_VOID(out.file("/proc/sys/kernel/hostname", host + "\n", 0444));

    // Time-zone rules and keyboard layouts are the host's data, shared as
    // they are; the machine's own zone is the localtime link into them.
    VESK_TRY_VOID(out.link("/usr/share/zoneinfo", "/usr/share/zoneinfo"));
    VESK_TRY_VOID(out.link("/usr/share/X11", "/usr/share/X11"));
    auto zone = text(section(state, "time"), "zone", "UTC");
    // The zone becomes part of a link target, so a value that could climb out of the zoneinfo
    // folder is passed over, and whatever an earlier run wrote stays. The link is relative, so it
    // resolves inside the simulated root.
    if (!zone.empty() && zone.find("..") == std::string::npos && zone.front() != '/') {
        VESK_TRY_VOID(out.file("/etc/timezone", zone + "\n", 0644));
        VESK_TRY_VOID(out.link("/etc/localtime", fs::path("../usr/share/zoneinfo") / zone));
    }

    const auto& os = section(state, "os");
    VESK_TRY_VOID(out.file("/etc/os-release", os_release_text(os), 0644));
    VESK_TRY_VOID(out.file("/proc/sys/kernel/osrelease", text(os, "kernel", "6.0.0") + "\n", 0444));
    // The uptime differs at every write, and a durable write can take a
    // busy disk hundreds of milliseconds: a start keeps the one written
    // before and has it refreshed off the interface thread.
    if (clock == ClockFiles::Refresh || !out.root().exists("/proc/uptime"))
        VESK_TRY_VOID(out.file("/proc/uptime", uptime_text(os), 0444));
    const auto& hardware = section(state, "hardware");
    VESK_TRY_VOID(out.file("/proc/cpuinfo", cpuinfo_text(hardware), 0444));
    VESK_TRY_VOID(out.file("/proc/meminfo", meminfo_text(hardware), 0444));

    // An EFI variable file: four attribute bytes, then the value.
    const auto& security = section(state, "security");
    if (flag(security, "efi", true)) {
        // The explicit length is needed: built from the literal alone, the string would end at the
        // first zero byte and hold one byte instead of four.
        std::string variable("\x06\x00\x00\x00", 4);
        variable.push_back(flag(security, "secure_boot") ? '\x01' : '\x00');
        VESK_TRY_VOID(out.file("/sys/firmware/efi/efivars/" + std::string(secure_boot_variable), variable, 0644));
    } else {
        // Takes away what an earlier run as an EFI machine left; on Linux the presence of this
        // folder is the usual sign of an EFI boot.
        VESK_TRY_VOID(out.remove("/sys/firmware/efi"));
    }

    VESK_TRY_VOID(out.file("/var/lib/vesk/update-policy", update_policy_text(section(state, "updates")), 0644));
    VESK_TRY_VOID(write_mesh_files(state, out));
    VESK_TRY_VOID(write_app_files(state, out));
    return {};
}

// Rewrites the uptime alone, for the refresh that write_system_root leaves for later when it keeps
// an existing file.
vesk::Status write_clock_files(const Json& state, const fs::path& root)
{
    RootWriter out(VESK_TRY(RootDir::open(root)));
    return out.file("/proc/uptime", uptime_text(section(state, "os")), 0444);
}

vesk::Result<fs::path> default_system_root()
{
    auto file = VESK_TRY(Machine::default_state_file());
    return file.parent_path() / "sim-root";
}

} // namespace sim
