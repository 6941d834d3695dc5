#include "charge_thresholds.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "base/interface_thread.hpp"
#include "base/read_file.hpp"
#include "base/unique_fd.hpp"

namespace system_backend {

namespace {

using os_actions::battery::ChargeCapability;
using os_actions::battery::ChargeControlKind;

constexpr const char* end_file = "charge_control_end_threshold";
constexpr const char* start_file = "charge_control_start_threshold";
constexpr std::size_t attribute_limit = 64;

// The kernel takes any percentage; these are the steps offered.
constexpr std::uint32_t offered[] = {50, 60, 70, 80, 90, 100};

// The start threshold sits this far below a lowered stop threshold, so the
// battery is not topped up for every percent it loses.
constexpr std::uint32_t start_gap = 5;

std::string attribute(const std::filesystem::path& file)
{
    auto text = vesk::read_file(file, attribute_limit);
    if (!text)
        return {};
    auto end = text->find_last_not_of(" \n");
    return end == std::string::npos ? std::string() : text->substr(0, end + 1);
}

std::optional<std::uint32_t> percent_in(const std::filesystem::path& file)
{
    auto text = attribute(file);
    std::uint32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > 100)
        return std::nullopt;
    return value;
}

vesk::Status write_percent(const std::filesystem::path& file, std::uint32_t percent)
{
    vesk::refuse_file_access_on_interface_thread("charge limit write", file.native());
    // A kernel attribute: written in place, in one write, never replaced
    // (truncation means nothing to the kernel, but keeps a plain file whole).
    vesk::UniqueFd fd(::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.valid()) {
        if (errno == EACCES || errno == EPERM)
            return vesk::fail("Changing the charge limit needs administrator rights");
        return vesk::fail(fmt::format("The charge limit cannot be changed: {}", std::strerror(errno)));
    }
    auto text = std::to_string(percent);
    if (::write(fd.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        return vesk::fail(fmt::format("The battery refused a {}% charge limit: {}", percent, std::strerror(errno)));
    return {};
}

} // namespace

std::optional<std::filesystem::path> ChargeThresholds::battery() const
{
    std::error_code error;
    auto folder = paths_.resolve("/sys/class/power_supply");
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    for (const auto& supply : found) {
        // The computer's own battery: not a mouse or headset ("Device").
        if (attribute(supply / "type") != "Battery" || attribute(supply / "scope") == "Device")
            continue;
        if (std::filesystem::exists(supply / end_file, error))
            return supply;
    }
    return std::nullopt;
}

std::optional<ChargeCapability> ChargeThresholds::capability() const
{
    auto supply = battery();
    if (!supply)
        return std::nullopt;
    auto current = percent_in(*supply / end_file);
    if (!current)
        return std::nullopt;
    ChargeCapability out;
    out.kind = std::filesystem::exists(*supply / start_file) ? ChargeControlKind::KernelStartStop
                                                             : ChargeControlKind::KernelStop;
    out.supported.assign(std::begin(offered), std::end(offered));
    // A limit set elsewhere stays choosable.
    if (std::find(out.supported.begin(), out.supported.end(), *current) == out.supported.end() && *current > 0) {
        out.supported.push_back(*current);
        std::sort(out.supported.begin(), out.supported.end());
    }
    out.current = *current;
    return out;
}

vesk::Result<ChargeCapability> ChargeThresholds::set(std::uint32_t percent) const
{
    auto capability = this->capability();
    auto supply = battery();
    if (!capability || !supply)
        return vesk::fail("This battery has no charge limit control");
    if (std::find(capability->supported.begin(), capability->supported.end(), percent) == capability->supported.end())
        return vesk::fail(fmt::format("{}% is not a charge limit this hardware supports", percent));
    if (capability->current == percent)
        return *capability;
    if (capability->kind == ChargeControlKind::KernelStartStop) {
        // The kernel refuses a stop below the start: the start moves first,
        // and only when it is in the way.
        auto start = percent_in(*supply / start_file);
        if (start && *start >= percent)
            VESK_TRY_VOID(write_percent(*supply / start_file, percent > start_gap ? percent - start_gap : 0));
    }
    VESK_TRY_VOID(write_percent(*supply / end_file, percent));
    // Read back: a driver may round or keep its own value.
    auto after = this->capability();
    if (!after)
        return vesk::fail("The charge limit control went away");
    if (after->current != percent)
        return vesk::fail(fmt::format("The hardware kept a {}% charge limit", after->current));
    return *after;
}

} // namespace system_backend
