/*
 * Reads the panel's brightness from sysfs, sets it over D-Bus and asks the sensor service about
 * ambient light. Reading and setting both begin with the same backlight lookup, which scans the
 * folder anew each time, so no name or maximum is kept between calls. Brightness is read as a
 * fraction from 0 to 1 but set as a percentage from 0 to 100.
 */
#include "display.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "base/read_file.hpp"

namespace system_backend {

namespace {

const detail::Target sensors{"net.hadess.SensorProxy", vesk::services::light_sensor};
const detail::Target logind{"org.freedesktop.login1", vesk::services::brightness};

// Takes the leading digits and ignores the rest, so "120\n" gives 120; empty text, "-5" or a
// number beyond 32 bits gives none.
std::optional<std::uint32_t> number_in(const std::filesystem::path& file)
{
    auto text = vesk::read_file(file, 64);
    if (!text)
        return std::nullopt;
    std::uint32_t value = 0;
    auto begin = text->data();
    auto [end, error] = std::from_chars(begin, begin + text->size(), value);
    if (error != std::errc() || end == begin)
        return std::nullopt;
    return value;
}

} // namespace

vesk::Result<SystemDisplay::Backlight> SystemDisplay::backlight()
{
    std::error_code error;
    auto folder = paths_.resolve("/sys/class/backlight");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    // The same panel the kernel lists first every time.
    std::sort(names.begin(), names.end());
    // The first entry with both numbers wins. A zero maximum is passed over because get_brightness
    // divides by it, and an unreadable folder leaves the list empty and ends in the failure below.
    for (const auto& name : names) {
        auto value = number_in(folder / name / "brightness");
        auto max = number_in(folder / name / "max_brightness");
        if (value && max && *max > 0)
            return Backlight{name, *value, *max};
    }
    return vesk::fail("This computer has no adjustable backlight");
}

vesk::Result<float> SystemDisplay::get_brightness()
{
    auto light = VESK_TRY(backlight());
    return std::clamp(static_cast<float>(light.value) / static_cast<float>(light.max), 0.0f, 1.0f);
}

vesk::Result<bool> SystemDisplay::has_ambient_light_sensor()
{
    auto has = VESK_TRY(
        bus_->get_property(sensors, "/net/hadess/SensorProxy", "net.hadess.SensorProxy", "HasAmbientLight"));
    return has.containsValueOfType<bool>() && has.get<bool>();
}

vesk::Status SystemDisplay::set_brightness(float percent)
{
    // NaN is false in both comparisons, so only the finite check stops it.
    if (!std::isfinite(percent) || percent < 0.0f || percent > 100.0f)
        return vesk::fail("The brightness is a percentage from 0 to 100");
    auto light = VESK_TRY(backlight());
    // Scaled to the device's own steps: 33% of a maximum of 255 is 84.15, sent as 84.
    auto value = static_cast<std::uint32_t>(std::lround(percent / 100.0f * static_cast<float>(light.max)));
    if (value == light.value)
        return {};
    // The session of this program: logind lets its own user change the
    // backlight of the seat it sits at.
    std::string session = "/org/freedesktop/login1/session/auto";
    if (const char* id = std::getenv("XDG_SESSION_ID"); id != nullptr && *id != '\0') {
        auto path = bus_->with_proxy<sdbus::ObjectPath>(logind, "/org/freedesktop/login1", [&](sdbus::IProxy& proxy) {
            sdbus::ObjectPath found;
            proxy.callMethod("GetSession")
                .onInterface("org.freedesktop.login1.Manager")
                .withTimeout(bus_->time_left())
                .withArguments(std::string(id))
                .storeResultsTo(found);
            return found;
        });
        // A failed lookup is not an error: the "auto" path stays in use.
        if (path)
            session = *path;
    }
    return bus_->call(logind, session, "org.freedesktop.login1.Session", "SetBrightness", bus_->limit(),
                      std::string("backlight"), light.name, value);
}

} // namespace system_backend
