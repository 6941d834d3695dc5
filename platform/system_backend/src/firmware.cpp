/*
 * Talks to fwupd over D-Bus to refresh the catalogues of online firmware sources, list the updates
 * on offer and report past ones. Queries go through list_on(), which returns rows of raw fwupd
 * properties, and the public methods turn those rows into the structures of the interface.
 * offers() pairs a device with its newest release, and both get_firmware_updates() and plan()
 * build on it, so what is shown and what is installed come from the same selection. Results are
 * not kept between calls: fwupd is asked anew each time.
 */
#include "firmware.hpp"

#include <algorithm>
#include <fstream>

#include <fcntl.h>

#include <fmt/format.h>

#include "download.hpp"
#include "name_presence.hpp"

namespace system_backend {

namespace {

using detail::read;
using namespace os_actions::firmware;

const auto& service = fwupd::target;
using fwupd::interface;

// fwupd's device flags and update states.
constexpr std::uint64_t flag_updatable = 1ULL << 1;
constexpr std::uint64_t flag_require_ac = 1ULL << 3;
constexpr std::uint32_t state_success = 2;
// Written, and waiting for the machine to restart to run it.
constexpr std::uint32_t state_needs_reboot = 4;
constexpr std::uint32_t remote_download = 1;
constexpr std::uint32_t keyring_none = 1;
constexpr std::uint32_t keyring_gpg = 2;
constexpr std::uint32_t keyring_pkcs7 = 3;
constexpr std::uint32_t keyring_jcat = 4;

// Holds for one download, and a signed source needs two. The refresh therefore allows 2 × 2
// minutes plus 60 seconds, 5 minutes, for each source: three sources get 15 minutes, and an empty
// list is counted as one.
constexpr detail::DownloadLimits metadata_limits{std::chrono::minutes(2), 64ULL << 20};
// fwupd checks the signature and reads the catalogue before it answers.
constexpr std::chrono::seconds update_metadata_timeout{60};
constexpr std::uint32_t state_failed = 3;

// Folds an empty text into nullopt, so that callers have a single way to see that fwupd gave no
// value.
std::optional<std::string> non_empty(std::optional<std::string> text)
{
    if (text && text->empty())
        return std::nullopt;
    return text;
}

// Used only when a source does not name its signature's address. keyring_none never arrives here,
// because the caller handles it first; an unknown kind is treated like jcat.
std::string signature_suffix(std::uint32_t keyring)
{
    switch (keyring) {
    case keyring_gpg:
        return ".asc";
    case keyring_pkcs7:
        return ".p7b";
    default:
        return ".jcat";
    }
}

// adopt_fd hands the descriptor to the UnixFd without duplicating it, so it is closed with the
// UnixFd and must not be closed here as well. O_CLOEXEC keeps it out of programs started
// meanwhile.
std::optional<sdbus::UnixFd> open_file(const std::filesystem::path& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    return sdbus::UnixFd(fd, sdbus::adopt_fd);
}

} // namespace

vesk::Result<std::vector<detail::Properties>> SystemFirmware::list(const std::string& method, const std::string& argument)
{
    return list_on(*bus_, method, argument);
}

// Static and given its bus, so that the installation thread can use it after the SystemFirmware
// object is gone. An empty argument means that none is appended to the call, which is how
// GetDevices and GetUpgrades share this code.
vesk::Result<std::vector<detail::Properties>> SystemFirmware::list_on(detail::Bus& bus, const std::string& method,
                                                                      const std::string& argument)
{
    return bus.with_proxy<std::vector<detail::Properties>>(service, "/", [&](sdbus::IProxy& proxy) {
        std::vector<detail::Properties> out;
        auto call = proxy.createMethodCall(interface, method);
        if (!argument.empty())
            call << argument;
        try {
            // sdbus takes the time-out as a count of microseconds, hence the conversion.
            auto reply = proxy.callMethod(call, std::chrono::duration_cast<std::chrono::microseconds>(bus.time_left()).count());
            reply >> out;
        } catch (const sdbus::Error& error) {
            // fwupd answers "nothing to do" as an error: for a list, it is empty.
            if (error.getName() != "org.freedesktop.fwupd.NothingToDo")
                throw;
        }
        return out;
    });
}

vesk::Status SystemFirmware::refresh_firmware_metadata()
{
    // fwupd leaves fetching to its clients: each online source's catalogue
    // and signature are downloaded here and handed over, and fwupd checks
    // the signature against its own keyring before it takes the catalogue.
    auto remotes = VESK_TRY(list("GetRemotes"));
    // Each source's catalogue and signature are downloaded, then handed over.
    detail::Bus::LongOperation refreshing(std::chrono::duration_cast<std::chrono::milliseconds>(
        (2 * metadata_limits.time + update_metadata_timeout) * static_cast<int>(std::max<std::size_t>(remotes.size(), 1))));
    std::size_t refreshed = 0;
    for (const auto& remote : remotes) {
        // fwupd releases differ in how they name a source's address and
        // state: both forms are read.
        auto enabled = read<bool>(remote, "Enabled").value_or((read<std::uint64_t>(remote, "Flags").value_or(0) & 1) != 0);
        auto id = read<std::string>(remote, "RemoteId");
        auto uri = read<std::string>(remote, "MetadataUri");
        if (!uri)
            uri = read<std::string>(remote, "Uri");
        auto kind = read<std::uint32_t>(remote, "Type");
        bool online = kind ? *kind == remote_download : uri && (uri->starts_with("https://") || uri->starts_with("http://"));
        if (!enabled || !id || !uri || !online)
            continue;
        auto folder = VESK_TRY(detail::PrivateFolder::create());
        auto catalogue = folder.path() / "metadata";
        auto signature = folder.path() / "signature";
        // The first failure ends the whole refresh. Sources handed over earlier in the loop keep
        // their new catalogue in fwupd.
        if (auto got = detail::download(*uri, catalogue, metadata_limits); !got)
            return vesk::fail(fmt::format("The firmware list of {} could not be downloaded: {}", *id, got.error().text));
        // A source that states no keyring counts as signed, so a signature is still fetched for
        // it.
        auto keyring = read<std::uint32_t>(remote, "Keyring").value_or(keyring_jcat);
        if (keyring != keyring_none) {
            // Without an address of its own, the signature is sought beside the catalogue:
            // "list.xml.gz" with keyring 2 gives "list.xml.gz.asc".
            auto signature_uri = read<std::string>(remote, "MetadataUriSig").value_or(*uri + signature_suffix(keyring));
            auto got = detail::download(signature_uri, signature, metadata_limits);
            if (!got)
                return vesk::fail(fmt::format("The signature of the firmware list of {} could not be downloaded: {}", *id,
                                              got.error().text));
        } else if (!std::ofstream(signature)) {
            return vesk::fail("The firmware list could not be stored");
        }
        // fwupd receives open descriptors rather than paths, so it does not need access to the
        // private folder.
        auto data_fd = open_file(catalogue);
        auto signature_fd = open_file(signature);
        if (!data_fd || !signature_fd)
            return vesk::fail("The firmware list could not be stored");
        VESK_TRY_VOID(bus_->call(service, "/", interface, "UpdateMetadata", update_metadata_timeout, *id, *data_fd,
                                 *signature_fd));
        ++refreshed;
    }
    // Also reached when fwupd lists no sources at all, since list_on() turns "nothing to do" into
    // an empty list.
    if (refreshed == 0)
        return vesk::fail("No online firmware source is enabled");
    return {};
}

// Makes one GetUpgrades call for each updatable device. A device with nothing to upgrade yields an
// empty list and is left out, while any other error ends the whole listing.
vesk::Result<std::vector<SystemFirmware::Offer>> SystemFirmware::offers()
{
    std::vector<Offer> out;
    for (auto& device : VESK_TRY(list("GetDevices"))) {
        auto flags = read<std::uint64_t>(device, "Flags").value_or(0);
        auto id = read<std::string>(device, "DeviceId");
        // Flags is a bit mask: 10 (8 + 2) is an updatable device that needs AC power, while 8
        // alone lacks the updatable bit and is skipped.
        if (!(flags & flag_updatable) || !id)
            continue;
        auto releases = VESK_TRY(list("GetUpgrades", *id));
        // The newest release only: fwupd lists them newest first.
        if (!releases.empty())
            out.push_back({std::move(device), std::move(releases.front())});
    }
    return out;
}

vesk::Result<std::vector<FirmwareUpdate>> SystemFirmware::get_firmware_updates()
{
    std::vector<FirmwareUpdate> out;
    for (const auto& [device, release] : VESK_TRY(offers())) {
        FirmwareUpdate update;
        // plan() finds the offer again by this name, with the same fallback to DeviceId, so the
        // two must change together.
        update.device_name = read<std::string>(device, "Name").value_or(read<std::string>(device, "DeviceId").value_or(""));
        update.current_version = non_empty(read<std::string>(device, "Version"));
        update.new_version = non_empty(read<std::string>(release, "Version"));
        update.description = non_empty(read<std::string>(release, "Summary"));
        if (read<std::uint64_t>(device, "Flags").value_or(0) & flag_require_ac)
            update.requirements.push_back("Connect AC power");
        out.push_back(std::move(update));
    }
    return out;
}

vesk::Result<std::vector<FirmwareHistoryEntry>> SystemFirmware::get_firmware_history()
{
    std::vector<FirmwareHistoryEntry> out;
    for (const auto& device : VESK_TRY(list("GetHistory"))) {
        FirmwareHistoryEntry entry;
        entry.device_name = read<std::string>(device, "Name").value_or("Unknown device");
        // A missing state reads as 0 and, like any code not named here, ends up as "Update
        // pending".
        auto state = read<std::uint32_t>(device, "UpdateState").value_or(0);
        entry.awaiting_restart = state == state_needs_reboot;
        entry.text = state == state_success        ? "Updated"
                     : state == state_failed       ? "Update failed"
                     : entry.awaiting_restart      ? "Waiting for a restart"
                                                   : "Update pending";
        // In a history row, Version is the one the update brought and VersionOld the one it
        // replaced.
        entry.old_version = non_empty(read<std::string>(device, "VersionOld"));
        entry.new_version = non_empty(read<std::string>(device, "Version"));
        entry.error = non_empty(read<std::string>(device, "UpdateError"));
        out.push_back(std::move(entry));
    }
    return out;
}

std::shared_ptr<os_actions::ServicePresence> SystemFirmware::presence()
{
    return std::make_shared<detail::NamePresence>(bus_, service.service);
}

} // namespace system_backend
