/*
 * Answers each question with one service call and turns the result into a sentence. The service
 * functions share one order: a missing service first, then a failed call with its error text, then
 * the value. Nothing is cached, so each call asks again on the caller's thread. The accounts line
 * needs no services and loads the account store instead. Every path here gives a sentence, so the
 * empty optional is not used.
 */
#include "panes/live_state.hpp"

#include <cmath>

#include <fmt/format.h>

#include "accounts/account_store.hpp"
#include "os_actions/services.hpp"

namespace settings::panes::live {

namespace {

constexpr const char* no_services = "The device services are not available.";

// Rounds to the nearest whole number: 0.456 becomes 45.6 and then "46 %". There is no clamp, so
// 1.2 reads "120 %".
std::string percent(double fraction) { return fmt::format("{} %", static_cast<int>(std::lround(fraction * 100.0))); }

} // namespace

std::optional<std::string> network_line(ServicesRef services)
{
    // The pointer is tested first, as the member may only be looked at when there are services at
    // all.
    if (services == nullptr || !services->network)
        return no_services;
    auto wifi = services->network->get_wifi();
    if (!wifi)
        return fmt::format("Wi-Fi state is unavailable: {}", wifi.error().text);
    // The test above asks whether the call succeeded; the dereferenced value is the answer. A
    // radio that is off is therefore no failure.
    return *wifi ? "Wi-Fi is on." : "Wi-Fi is off.";
}

std::optional<std::string> bluetooth_line(ServicesRef services)
{
    if (services == nullptr || !services->bluez)
        return no_services;
    auto powered = services->bluez->is_powered();
    if (!powered)
        return fmt::format("Bluetooth state is unavailable: {}", powered.error().text);
    return *powered ? "Bluetooth is on." : "Bluetooth is off.";
}

std::optional<std::string> printers_line(ServicesRef services)
{
    if (services == nullptr || !services->printing)
        return no_services;
    auto queues = services->printing->queues();
    if (!queues)
        return fmt::format("Printers are unavailable: {}", queues.error().text);
    if (queues->empty())
        return "No printers are set up.";
    // One is told apart from the rest only for the singular wording.
    if (queues->size() == 1)
        return "1 printer is set up.";
    return fmt::format("{} printers are set up.", queues->size());
}

std::optional<std::string> sound_line(ServicesRef services)
{
    if (services == nullptr || !services->audio)
        return no_services;
    auto volume = services->audio->get_volume_state();
    if (!volume)
        return fmt::format("Sound state is unavailable: {}", volume.error().text);
    // Muted wins over the level: output muted at 0.4 is not said to be at 40 %.
    if (volume->muted)
        return "Output is muted.";
    return fmt::format("Output volume is {}.", percent(volume->volume));
}

std::optional<std::string> displays_line(ServicesRef services)
{
    if (services == nullptr || !services->display)
        return no_services;
    auto brightness = services->display->get_brightness();
    if (!brightness)
        return fmt::format("Brightness is unavailable: {}", brightness.error().text);
    return fmt::format("Brightness is {}.", percent(*brightness));
}

std::optional<std::string> power_line(ServicesRef services)
{
    if (services == nullptr || !services->power)
        return no_services;
    auto profile = services->power->get_power_profile();
    if (!profile)
        return fmt::format("The power profile is unavailable: {}", profile.error().text);
    return fmt::format("Power profile: {}.", os_actions::power::label(*profile));
}

std::optional<std::string> time_line(ServicesRef services)
{
    if (services == nullptr || !services->time)
        return no_services;
    auto ntp = services->time->get_ntp();
    if (!ntp)
        return fmt::format("Time settings are unavailable: {}", ntp.error().text);
    return *ntp ? "Automatic time is on." : "Automatic time is off.";
}

std::optional<std::string> accounts_line()
{
    // A store comes back even when loading failed, with the error inside it. The error has to be
    // looked at before the count, or a failed read could pass for an empty account list.
    auto store = accounts::AccountStore::load();
    if (store.load_error())
        return fmt::format("The account list could not be read: {}", *store.load_error());
    if (store.accounts.empty())
        return "No accounts are set up.";
    if (store.accounts.size() == 1)
        return "1 account is set up.";
    return fmt::format("{} accounts are set up.", store.accounts.size());
}

} // namespace settings::panes::live
