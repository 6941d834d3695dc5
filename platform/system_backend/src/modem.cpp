/*
 * Lists SIM cards and unlocks them with a PIN, through oFono first and ModemManager when oFono is
 * absent. A card's id is its D-Bus object path, and unlocking uses that path to pick the service
 * that listed it. The unlock path reads the cards again, so it acts on the present state and not
 * on what the caller last saw.
 */
#include "modem.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace system_backend {

namespace {

using detail::read;

const detail::Target ofono{"org.ofono", vesk::services::mobile_broadband};
constexpr const char* sim_interface = "org.ofono.SimManager";

// PIN checks wait for the card.
constexpr std::chrono::seconds unlock_timeout{30};

using Modems = std::vector<sdbus::Struct<sdbus::ObjectPath, detail::Properties>>;

// A missing PinRequired counts as "none" and so as ready. Any value other than "none" and "puk",
// such as "pin", gives "locked".
std::string state_of(const detail::Properties& sim)
{
    auto required = read<std::string>(sim, "PinRequired").value_or("none");
    if (required == "none")
        return "ready";
    if (required == "puk")
        return "blocked";
    return "locked";
}

} // namespace

vesk::Result<std::vector<os_actions::modem::MobileSim>> SystemModem::list_mobile_sims()
{
    auto sims = ofono_sims();
    // Without oFono, ModemManager may drive the modem.
    if (!sims && sims.error().kind == vesk::ErrorKind::Absent)
        return modem_manager_.list();
    return sims;
}

vesk::Result<std::vector<os_actions::modem::MobileSim>> SystemModem::ofono_sims()
{
    auto modems = VESK_TRY(bus_->with_proxy<Modems>(ofono, "/", [&](sdbus::IProxy& proxy) {
        Modems found;
        proxy.callMethod("GetModems").onInterface("org.ofono.Manager").withTimeout(bus_->time_left()).storeResultsTo(found);
        return found;
    }));
    if (modems.empty())
        return vesk::fail("No mobile broadband modem");
    std::vector<os_actions::modem::MobileSim> out;
    for (const auto& modem : modems) {
        const auto& path = std::get<0>(modem);
        auto interfaces = read<std::vector<std::string>>(std::get<1>(modem), "Interfaces").value_or(std::vector<std::string>{});
        // Modems without SIM support, and below them those without a readable, present card, are
        // passed over. The result may thus be an empty list, which is not a failure; only having
        // no modem is.
        if (std::find(interfaces.begin(), interfaces.end(), sim_interface) == interfaces.end())
            continue;
        auto sim = bus_->get_all(ofono, path, sim_interface);
        if (!sim || !read<bool>(*sim, "Present").value_or(false))
            continue;
        auto provider = read<std::string>(*sim, "ServiceProviderName").value_or("");
        // Numbers the cards listed, not the modems: if the second of three modems has no card, the
        // third one's is "SIM 2".
        auto label = fmt::format("SIM {}", out.size() + 1);
        out.push_back({path, provider.empty() ? label : fmt::format("{} ({})", provider, label), state_of(*sim)});
    }
    return out;
}

vesk::Status SystemModem::unlock_mobile_sim_on(const std::string& id, const vesk::SecretString& pin)
{
    if (ModemManagerSims::owns(id))
        return modem_manager_.unlock(id, pin);
    auto sims = VESK_TRY(ofono_sims());
    auto card = std::find_if(sims.begin(), sims.end(), [&](const auto& sim) { return sim.id == id; });
    if (card == sims.end())
        return vesk::fail(fmt::format("No SIM card {}", id));
    if (card->state == "ready")
        return {};
    if (card->state == "blocked")
        return vesk::fail(detail::sim_blocked_text);
    auto digits = pin.expose();
    // Checked before anything is sent, so a mistyped PIN of the wrong form does not use up one of
    // the card's attempts.
    VESK_TRY_VOID(detail::sim_pin_acceptable(digits));
    detail::Bus::LongOperation unlocking(unlock_timeout);
    auto entered = bus_->call(ofono, id, sim_interface, "EnterPin", unlock_timeout, std::string("pin"), std::string(digits));
    if (entered)
        return {};
    // The card is read again because the attempt may have changed its lock and its count of
    // retries. If that fails, the error of EnterPin is returned instead.
    auto sim = bus_->get_all(ofono, id, sim_interface);
    if (!sim)
        return entered;
    auto retries = read<std::map<std::string, std::uint8_t>>(*sim, "Retries").value_or(std::map<std::string, std::uint8_t>{});
    std::optional<unsigned> left;
    if (auto found = retries.find("pin"); found != retries.end())
        left = found->second;
    return vesk::fail(detail::wrong_pin_text(state_of(*sim) == "blocked", left));
}

} // namespace system_backend
