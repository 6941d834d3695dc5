/*
 * Lists and unlocks SIM cards through ModemManager, and holds the PIN check and the wrong-PIN
 * wording that the oFono code uses too. cards() joins two D-Bus objects: the SIM gives the
 * provider, the modem gives the lock. list() passes on only the SIM part, while unlock() also
 * needs the modem's path to see what a refused PIN has done.
 */
#include "modem_manager.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace system_backend {

namespace {

using detail::read;

const detail::Target modem_manager{"org.freedesktop.ModemManager1", vesk::services::mobile_broadband};
constexpr const char* root_path = "/org/freedesktop/ModemManager1";
constexpr const char* modem_interface = "org.freedesktop.ModemManager1.Modem";
constexpr const char* mm_sim_interface = "org.freedesktop.ModemManager1.Sim";

// PIN checks wait for the card.
constexpr std::chrono::seconds mm_unlock_timeout{30};

// ModemManager's lock kinds (MMModemLock).
constexpr std::uint32_t lock_none = 1;
constexpr std::uint32_t lock_sim_pin = 2;
constexpr std::uint32_t lock_sim_puk = 4;
constexpr std::uint32_t lock_sim_puk2 = 5;

// 1 gives "ready", 4 and 5 give "blocked", and 2 gives "locked". So does 0, which callers pass
// when the property is missing.
std::string state_of(std::uint32_t lock)
{
    if (lock == lock_none)
        return "ready";
    if (lock == lock_sim_puk || lock == lock_sim_puk2)
        return "blocked";
    // Any other lock, or one not known yet, keeps the SIM from use.
    return "locked";
}

} // namespace

namespace detail {

// "1234" passes, while "123" and "12a4" are refused. The characters are compared directly, so the
// locale plays no part.
vesk::Status sim_pin_acceptable(std::string_view pin)
{
    bool well_formed = pin.size() >= 4 && pin.size() <= 8 &&
                       std::all_of(pin.begin(), pin.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!well_formed)
        return vesk::fail("A SIM PIN is 4 to 8 digits");
    return {};
}

// A blocked card takes precedence over the count, which is then not mentioned. The count is left
// out when unknown.
std::string wrong_pin_text(bool now_blocked, std::optional<unsigned> attempts_left)
{
    if (now_blocked)
        return "Wrong PIN. The SIM is now blocked and needs its PUK";
    if (attempts_left)
        return fmt::format("Wrong PIN; {} {} left", *attempts_left, *attempts_left == 1 ? "attempt" : "attempts");
    return "Wrong PIN";
}

} // namespace detail

// The added slash makes this match only paths below the root: neither the root itself nor a longer
// name such as "/org/freedesktop/ModemManager10/SIM/0" counts.
bool ModemManagerSims::owns(const std::string& id) { return id.starts_with(std::string(root_path) + "/"); }

vesk::Result<std::vector<ModemManagerSims::Card>> ModemManagerSims::cards()
{
    auto objects = VESK_TRY(bus_->managed_objects(modem_manager, root_path));
    std::vector<Card> out;
    // Tells a machine without a modem, which is a failure, from one whose modems hold no card,
    // which gives an empty list.
    bool any_modem = false;
    for (const auto& [path, interfaces] : objects) {
        auto modem = interfaces.find(modem_interface);
        if (modem == interfaces.end())
            continue;
        any_modem = true;
        auto sim_path = read<sdbus::ObjectPath>(modem->second, "Sim").value_or(sdbus::ObjectPath("/"));
        // A modem without a card names the root path.
        if (sim_path == "/")
            continue;
        // A SIM that cannot be read loses only its provider name. It stays listed, since its lock
        // comes from the modem.
        auto sim = bus_->get_all(modem_manager, sim_path, mm_sim_interface);
        auto provider = sim ? read<std::string>(*sim, "OperatorName").value_or("") : std::string();
        auto label = fmt::format("SIM {}", out.size() + 1);
        auto lock = read<std::uint32_t>(modem->second, "UnlockRequired").value_or(0);
        out.push_back({{sim_path, provider.empty() ? label : fmt::format("{} ({})", provider, label), state_of(lock)},
                       path});
    }
    if (!any_modem)
        return vesk::fail("No mobile broadband modem");
    return out;
}

vesk::Result<std::vector<os_actions::modem::MobileSim>> ModemManagerSims::list()
{
    std::vector<os_actions::modem::MobileSim> out;
    for (auto& card : VESK_TRY(cards()))
        out.push_back(std::move(card.sim));
    return out;
}

vesk::Status ModemManagerSims::unlock(const std::string& id, const vesk::SecretString& pin)
{
    auto all = VESK_TRY(cards());
    auto card = std::find_if(all.begin(), all.end(), [&](const Card& c) { return c.sim.id == id; });
    if (card == all.end())
        return vesk::fail(fmt::format("No SIM card {}", id));
    if (card->sim.state == "ready")
        return {};
    if (card->sim.state == "blocked")
        return vesk::fail(detail::sim_blocked_text);
    // Refuses a malformed PIN before SendPin, so it costs the card no attempt.
    VESK_TRY_VOID(detail::sim_pin_acceptable(pin.expose()));
    detail::Bus::LongOperation unlocking(mm_unlock_timeout);
    auto sent = bus_->call(modem_manager, id, mm_sim_interface, "SendPin", mm_unlock_timeout, std::string(pin.expose()));
    if (sent)
        return {};
    // The lock belongs to the modem, so the modem is read again here and not the SIM.
    auto modem = bus_->get_all(modem_manager, card->modem, modem_interface);
    if (!modem)
        return sent;
    auto lock = read<std::uint32_t>(*modem, "UnlockRequired").value_or(0);
    // The modem is not locked although the call failed, so a wrong PIN is not the cause and the
    // call's own error is returned.
    if (lock == lock_none)
        return sent;
    std::optional<unsigned> left;
    // Keyed by lock kind: an entry of 2 with the value 1 becomes "Wrong PIN; 1 attempt left".
    // Without an entry for the PIN, no number is given.
    auto retries = read<std::map<std::uint32_t, std::uint32_t>>(*modem, "UnlockRetries").value_or(
        std::map<std::uint32_t, std::uint32_t>{});
    if (auto found = retries.find(lock_sim_pin); found != retries.end())
        left = found->second;
    return vesk::fail(detail::wrong_pin_text(state_of(lock) == "blocked", left));
}

} // namespace system_backend
