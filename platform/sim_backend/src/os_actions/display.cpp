/*
 * Reads and sets the screen brightness and reports whether there is an ambient light sensor, using
 * the `display` section of the machine's JSON state. Brightness calls need a `backlight` entry and
 * fail without one, while the sensor query answers false when its section is missing. The setter
 * takes a percentage but the getter returns a fraction, so setting 50 reads back as 0.5.
 */
#include "sim_backend/display.hpp"

#include <cmath>

#include "sim/machine.hpp"
#include "sim/state_json.hpp"

namespace os_actions::display {

namespace {

using sim::Json;

constexpr std::string_view no_backlight = "This display has no adjustable backlight";

// Read-only and editable lookups share one error text, so a missing backlight reads the same from
// the getter and the setter.
vesk::Result<const Json*> backlight_of(const Json& state) { return sim::member(state, "display", "backlight", no_backlight); }
vesk::Result<Json*> backlight_of(Json& state) { return sim::member(state, "display", "backlight", no_backlight); }

} // namespace

SimDisplay::SimDisplay(std::shared_ptr<sim::Machine> machine) : machine_(std::move(machine)) {}

vesk::Result<float> SimDisplay::get_brightness()
{
    return machine_->query<float>("display.get_brightness", [](const Json& state) -> vesk::Result<float> {
        auto backlight = VESK_TRY(backlight_of(state));
        auto value = sim::optional_number(*backlight, "brightness");
        // An unusable value is an error and is not clamped: 1.2 fails instead of reading as full
        // brightness.
        if (!value || !std::isfinite(*value) || *value < 0.0 || *value > 1.0)
            return vesk::fail("The backlight reports no brightness");
        return static_cast<float>(*value);
    });
}

vesk::Result<bool> SimDisplay::has_ambient_light_sensor()
{
    // A machine without a display section has no sensor either.
    return machine_->query<bool>("display.has_ambient_light_sensor", [](const Json& state) -> vesk::Result<bool> {
        auto display = sim::member(state, "display", "no display");
        // The lookup failure is turned into an answer here, so it is not passed on with
        // `VESK_TRY`.
        if (!display)
            return false;
        auto sensor = (*display)->find("ambient_light_sensor");
        // The entry must be an object; null or a plain true counts as no sensor.
        return sensor != (*display)->end() && sensor->is_object();
    });
}

vesk::Status SimDisplay::set_brightness(float percent)
{
    if (!std::isfinite(percent) || percent < 0.0f || percent > 100.0f)
        return vesk::fail("Brightness must be between 0 and 100 percent");
    return machine_->change("display.set_brightness", [&](Json& state) -> vesk::Status {
        // For example, 45.678 becomes 4567.8, rounds to 4568 and is stored as 0.4568.
        auto backlight = VESK_TRY(backlight_of(state));
        // Kept to four decimals, as the backlight's steps are far coarser.
        (*backlight)["brightness"] = std::round(static_cast<double>(percent) * 100.0) / 10000.0;
        return {};
    });
}

} // namespace os_actions::display
