// Installing offered firmware: each release's archive is downloaded,
// checked against the checksum of fwupd's signed catalogue and handed to
// fwupd, whose progress is passed on as it comes.

#include <algorithm>

#include <fcntl.h>
#include <poll.h>

#include <fmt/format.h>

#include "base/interface_thread.hpp"
#include "download.hpp"
#include "firmware.hpp"
#include "os_actions/firmware_events.hpp"

namespace system_backend {

namespace {

using detail::read;
using namespace os_actions::firmware;

constexpr std::uint64_t flag_needs_reboot = 1ULL << 8;
constexpr std::uint64_t flag_needs_shutdown = 1ULL << 17;

// Applies to each archive separately, so a batch of several devices may take longer in all.
constexpr detail::DownloadLimits archive_limits{std::chrono::minutes(15), 512ULL << 20};
// Writing firmware may take minutes; nothing waits longer than this.
constexpr std::chrono::minutes install_timeout{30};
// How often the installation is looked at for a stop between fwupd's
// messages.
constexpr int stop_check_ms = 100;

// fwupd's status while it works on a device, as the verb of a message.
std::string_view verb_of(std::uint32_t status)
{
    switch (status) {
    case 3:
        return "Decompressing";
    case 4:
        return "Restarting";
    case 5:
        return "Writing";
    case 6:
        return "Verifying";
    case 7:
        return "Scheduling";
    case 9:
        return "Reading";
    case 10:
        return "Erasing";
    // Covers the codes without a verb of their own, such as 8, and the 0 that install_one() starts
    // from before fwupd reports a status.
    default:
        return "Installing";
    }
}

// Empty pieces are dropped: "ab,,cd" gives "ab" and "cd", and a missing or empty property gives an
// empty list.
std::vector<std::string> checksums_of(const detail::Properties& release)
{
    // One text of comma-separated checksums, or a list of them.
    if (auto list = read<std::vector<std::string>>(release, "Checksum"))
        return *list;
    std::vector<std::string> out;
    auto text = read<std::string>(release, "Checksum").value_or("");
    for (std::size_t start = 0; start <= text.size();) {
        // find() returns npos, the largest size_t, after the last comma; min() turns that into the
        // end of the text. The next start then lies past the end and stops the loop.
        auto end = std::min(text.find(',', start), text.size());
        if (end > start)
            out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Prefers the first entry of Locations and falls back to Uri. The result is empty when the release
// has neither, which plan() reports as a failure.
std::optional<std::string> location_of(const detail::Properties& release)
{
    if (auto locations = read<std::vector<std::string>>(release, "Locations"); locations && !locations->empty())
        return locations->front();
    return read<std::string>(release, "Uri");
}

} // namespace

// Detaching is what avoids the wait, because the destructor of a joinable jthread would join it.
// The stop request goes first, as the thread sees it through its own token.
SystemFirmware::~SystemFirmware()
{
    installer_.request_stop();
    if (installer_.joinable())
        installer_.detach();
}

// Asks fwupd again instead of relying on the caller's list, so an update that has changed since it
// was shown is refused. One update without a match refuses the whole batch before anything is
// downloaded.
vesk::Result<std::vector<SystemFirmware::Planned>> SystemFirmware::plan(const std::vector<FirmwareUpdate>& updates)
{
    auto offered = VESK_TRY(offers());
    std::vector<Planned> out;
    for (const auto& update : updates) {
        auto match = std::find_if(offered.begin(), offered.end(), [&](const Offer& offer) {
            auto id = read<std::string>(offer.device, "DeviceId").value_or("");
            // Both sides of the version test are optionals, so a release without a version matches
            // an update without one.
            return read<std::string>(offer.device, "Name").value_or(id) == update.device_name &&
                   read<std::string>(offer.release, "Version") == update.new_version;
        });
        if (match == offered.end())
            return vesk::fail(fmt::format("The update for {} is no longer offered", update.device_name));
        auto location = location_of(match->release);
        if (!location)
            return vesk::fail(fmt::format("The update for {} names no place to download it from", update.device_name));
        out.push_back({read<std::string>(match->device, "DeviceId").value_or(""), update.device_name, *location,
                       checksums_of(match->release)});
    }
    return out;
}

// Holds mutex_ from the check to the start of the thread, so two callers cannot both find nothing
// running. Planning happens inside the lock too, and a second caller waits for it.
vesk::Result<InstallEvents> SystemFirmware::start_firmware_install(const std::vector<FirmwareUpdate>& updates)
{
    if (updates.empty())
        return vesk::fail("No firmware updates to install");
    std::lock_guard lock(mutex_);
    if (running_) {
        // The installation thread uses the queue as well, so closed is read under the queue's own
        // mutex, taken after mutex_.
        std::lock_guard queue_lock(running_->mutex);
        if (!running_->closed)
            return vesk::fail("A firmware installation is already running");
    }
    // Planned before any member changes: if this fails, running_ and installer_ stay as they were.
    auto plans = VESK_TRY(plan(updates));
    if (installer_.joinable())
        installer_.join();
    // Shared by the thread, running_ and the caller's InstallEvents, so it lives until the last of
    // them lets go.
    auto queue = std::make_shared<os_actions::firmware::detail::EventQueue>();
    running_ = queue;
    installer_ = std::jthread([bus = bus_, plans = std::move(plans), queue](std::stop_token stop) mutable {
        install(*bus, stop, std::move(plans), std::move(queue));
    });
    return InstallEvents(queue);
}

// Sends Preparing, then Progress events, and ends with either Finished or Failed before closing
// the queue. Closing matters on both paths, since start_firmware_install() refuses new work until
// then. The first failure ends the batch, and devices already done keep their new firmware.
void SystemFirmware::install(detail::Bus& bus, std::stop_token stop, std::vector<Planned> plans,
                             std::shared_ptr<os_actions::firmware::detail::EventQueue> queue)
{
    auto fail = [&](std::string text) {
        queue->send(Failed{std::move(text)});
        queue->close();
    };
    queue->send(Preparing{plans.size()});
    bool restart_needed = false;
    for (std::size_t i = 0; i < plans.size(); ++i) {
        const auto& planned = plans[i];
        // The division needs at least one plan, which start_firmware_install() ensures by refusing
        // an empty list. Three plans start at 0, 33 and 66 with a share of 33 each.
        auto base = static_cast<unsigned>(i * 100 / plans.size());
        auto share = static_cast<unsigned>(100 / plans.size());
        queue->send(Progress{fmt::format("Downloading {}…", firmware_of(planned.device_name)), static_cast<std::uint8_t>(base)});
        auto folder = detail::PrivateFolder::create();
        if (!folder)
            return fail(folder.error().text);
        auto archive = folder->path() / "firmware.cab";
        if (auto got = detail::download(planned.location, archive, archive_limits, stop); !got)
            return fail(fmt::format("The firmware for {} could not be downloaded: {}", planned.device_name, got.error().text));
        // Must come before install_one(). An error here means the comparison could not be made,
        // while a false value means the file differs; either one keeps the archive from fwupd.
        auto checked = detail::matches_checksum(archive, planned.checksums);
        if (!checked)
            return fail(fmt::format("The firmware for {} cannot be checked: {}", planned.device_name, checked.error().text));
        if (!*checked)
            return fail(fmt::format("The firmware downloaded for {} does not match its checksum; it was not installed",
                                    planned.device_name));
        auto installed = install_one(bus, stop, planned, archive, [&](std::uint32_t status, std::uint32_t percent) {
            // The first tenth of a share stands for the download and the rest follows fwupd. For
            // the second of three plans at 50 percent: 33 + 33 / 10 + 29 * 50 / 100 = 33 + 3 + 14
            // = 50. Capping percent at 100 keeps the result within a byte.
            auto done = base + share / 10 + share * 9 / 10 * std::min<std::uint32_t>(percent, 100) / 100;
            queue->send(Progress{fmt::format("{} {}…", verb_of(status), firmware_of(planned.device_name)),
                                 static_cast<std::uint8_t>(done)});
        });
        if (!installed)
            return fail(installed.error().text);
        // Once one device needs a restart, the others are no longer asked about.
        restart_needed = restart_needed || needs_restart(bus, planned.device_id);
    }
    // Sent outright because integer division rounds down: three plans would otherwise end at 98.
    queue->send(Progress{"Installation complete", 100});
    queue->send(Finished{restart_needed});
    queue->close();
}

vesk::Status SystemFirmware::install_one(detail::Bus& bus, std::stop_token stop, const Planned& planned,
                                         const std::filesystem::path& archive,
                                         const std::function<void(std::uint32_t, std::uint32_t)>& progress)
{
    vesk::refuse_on_interface_thread("D-Bus call to", "fwupd Install");
    int archive_fd = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC);
    if (archive_fd < 0)
        return vesk::fail("The downloaded firmware cannot be read");
    sdbus::UnixFd archive_handle(archive_fd, sdbus::adopt_fd);
    try {
        // A connection of its own, driven here, so fwupd's progress arrives
        // while its long Install call runs.
        auto connection = sdbus::createSystemBusConnection();
        // The proxy only borrows the connection, and no event loop thread is started for it.
        // Signals and the reply arrive only while the loop below processes them, all on this
        // thread, so the variables they share need no lock.
        auto proxy = sdbus::createProxy(*connection, fwupd::target.service, "/");
        std::uint32_t status = 0;
        std::uint32_t percent = 0;
        proxy->uponSignal("PropertiesChanged")
            .onInterface("org.freedesktop.DBus.Properties")
            .call([&](const std::string& interface, const detail::Properties& changed, const std::vector<std::string>&) {
                if (interface != fwupd::interface)
                    return;
                // A signal carries only the properties that changed, so the last known value
                // stands in for the other. A signal with just Percentage 40 keeps the earlier
                // status.
                status = read<std::uint32_t>(changed, "Status").value_or(status);
                percent = read<std::uint32_t>(changed, "Percentage").value_or(percent);
                progress(status, percent);
            });
        // Registered before Install is sent, so that early progress is not missed.
        proxy->finishRegistration();

        auto call = proxy->createMethodCall(fwupd::interface, "Install");
        call << planned.device_id << archive_handle << detail::Properties{};
        std::optional<vesk::Status> outcome;
        // Given a callback, callMethod returns at once. The reply, an error or the time-out later
        // fills outcome, which ends the loop.
        auto pending = proxy->callMethod(
            call,
            [&](sdbus::MethodReply&, const sdbus::Error* error) {
                if (error != nullptr)
                    outcome = std::unexpected(bus.translate(fwupd::target, *error));
                else
                    outcome = vesk::Status{};
            },
            std::chrono::duration_cast<std::chrono::microseconds>(install_timeout).count());
        while (!outcome) {
            if (stop.stop_requested())
                return vesk::fail("Settings stopped following the installation; fwupd goes on with it");
            auto wait = connection->getEventLoopPollData();
            // A negative time-out means no limit. It is capped so that a stop is noticed soon: -1
            // and 5000 become 100, while 40 stays 40.
            int wait_ms = wait.getPollTimeout();
            pollfd descriptor{wait.fd, wait.events, 0};
            ::poll(&descriptor, 1, wait_ms < 0 || wait_ms > stop_check_ms ? stop_check_ms : wait_ms);
            // Handles one message per call and is repeated until none is left, because poll() does
            // not report messages already read into the connection's buffer.
            while (connection->processPendingRequest()) {
            }
        }
        return *outcome;
    } catch (const sdbus::Error& error) {
        return std::unexpected(bus.translate(fwupd::target, error));
    }
}

// Reads the flags as they stand after the installation. A failed query or a device no longer
// listed counts as no restart, so it does not turn a finished installation into a failure.
bool SystemFirmware::needs_restart(detail::Bus& bus, const std::string& device_id)
{
    auto devices = list_on(bus, "GetDevices");
    if (!devices)
        return false;
    for (const auto& device : *devices)
        if (read<std::string>(device, "DeviceId") == device_id)
            return (read<std::uint64_t>(device, "Flags").value_or(0) & (flag_needs_reboot | flag_needs_shutdown)) != 0;
    return false;
}

} // namespace system_backend
