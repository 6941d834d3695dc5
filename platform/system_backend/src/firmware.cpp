#include "firmware.hpp"

#include <fmt/format.h>

namespace system_backend {

namespace {

using detail::read;
using namespace os_actions::firmware;

const detail::Target fwupd{"org.freedesktop.fwupd", "Firmware updating"};
constexpr const char* interface = "org.freedesktop.fwupd";

// fwupd's device flags and update states.
constexpr std::uint64_t flag_updatable = 1ULL << 1;
constexpr std::uint64_t flag_require_ac = 1ULL << 3;
constexpr std::uint32_t state_success = 2;
constexpr std::uint32_t state_failed = 3;

std::optional<std::string> non_empty(std::optional<std::string> text)
{
    if (text && text->empty())
        return std::nullopt;
    return text;
}

} // namespace

vesk::Result<std::vector<detail::Properties>> SystemFirmware::list(const std::string& method, const std::string& argument)
{
    return bus_->with_proxy<std::vector<detail::Properties>>(fwupd, "/", [&](sdbus::IProxy& proxy) {
        std::vector<detail::Properties> out;
        auto call = proxy.createMethodCall(interface, method);
        if (!argument.empty())
            call << argument;
        try {
            auto reply = proxy.callMethod(call, std::chrono::duration_cast<std::chrono::microseconds>(bus_->timeout()).count());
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
    // FIXME: fetching the metadata is the client's work with fwupd (download
    // and signature check before UpdateMetadata); not built yet.
    return vesk::fail("Refreshing the firmware list from Settings is not available on this system yet");
}

vesk::Result<std::vector<FirmwareUpdate>> SystemFirmware::get_firmware_updates()
{
    std::vector<FirmwareUpdate> out;
    for (const auto& device : VESK_TRY(list("GetDevices"))) {
        auto flags = read<std::uint64_t>(device, "Flags").value_or(0);
        auto id = read<std::string>(device, "DeviceId");
        if (!(flags & flag_updatable) || !id)
            continue;
        for (const auto& release : VESK_TRY(list("GetUpgrades", *id))) {
            FirmwareUpdate update;
            update.device_name = read<std::string>(device, "Name").value_or(*id);
            update.current_version = non_empty(read<std::string>(device, "Version"));
            update.new_version = non_empty(read<std::string>(release, "Version"));
            update.description = non_empty(read<std::string>(release, "Summary"));
            if (flags & flag_require_ac)
                update.requirements.push_back("Connect AC power");
            out.push_back(std::move(update));
            // The newest release only: fwupd lists them newest first.
            break;
        }
    }
    return out;
}

vesk::Result<std::vector<FirmwareHistoryEntry>> SystemFirmware::get_firmware_history()
{
    std::vector<FirmwareHistoryEntry> out;
    for (const auto& device : VESK_TRY(list("GetHistory"))) {
        FirmwareHistoryEntry entry;
        entry.device_name = read<std::string>(device, "Name").value_or("Unknown device");
        auto state = read<std::uint32_t>(device, "UpdateState").value_or(0);
        entry.text = state == state_success ? "Updated" : state == state_failed ? "Update failed" : "Update pending";
        entry.old_version = non_empty(read<std::string>(device, "VersionOld"));
        entry.new_version = non_empty(read<std::string>(device, "Version"));
        entry.error = non_empty(read<std::string>(device, "UpdateError"));
        out.push_back(std::move(entry));
    }
    return out;
}

vesk::Result<InstallEvents> SystemFirmware::start_firmware_install(const std::vector<FirmwareUpdate>&)
{
    // FIXME: installing needs the release's archive downloaded and checked
    // before fwupd's Install takes it; not built yet.
    return vesk::fail("Installing firmware from Settings is not available on this system yet");
}

} // namespace system_backend
