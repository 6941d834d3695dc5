/*
 * Simulates the SIM side of a mobile modem on top of the shared machine state: it lists the SIM
 * cards and unlocks one of them with its PIN. Both operations first find the modem object in the
 * state's JSON and fail when it is absent. Unlocking runs in three steps: a read that turns away
 * calls with no chance, a pause for the simulated delay, and a change that looks everything up
 * again before it compares the PIN. The card's state and its attempt count live in the JSON, so
 * they carry over from one call to the next.
 */
#include "sim_backend/modem.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "sim/machine.hpp"
#include "sim/state_json.hpp"

namespace os_actions::modem {

namespace {

using sim::Json;

// Used when a card has no stored count, and written back after a correct PIN.
constexpr std::int64_t pin_attempts = 3;

vesk::Result<const Json*> modem_of(const Json& state) { return sim::member(state, "modem", "No mobile broadband modem"); }
vesk::Result<Json*> modem_of(Json& state) { return sim::member(state, "modem", "No mobile broadband modem"); }

// The pointer leads into the modem's own list, so it holds only while that list is not resized.
vesk::Result<Json*> sim_of(Json& modem, const std::string& id)
{
    Json* card = sim::find_by(sim::list_at(modem, "sims"), "id", id);
    if (card == nullptr)
        return vesk::fail(fmt::format("No SIM card {}", id));
    return card;
}

// Run before the pause and again inside the change, since another call may block the card in
// between.
vesk::Status check_card(const Json& card)
{
    if (sim::text(card, "state") == "blocked")
        return vesk::fail("The SIM is blocked after too many wrong PINs; it needs its PUK");
    return {};
}

} // namespace

SimModem::SimModem(std::shared_ptr<sim::Machine> machine) : machine_(std::move(machine)) {}

vesk::Result<std::vector<MobileSim>> SimModem::list_mobile_sims()
{
    return machine_->query<std::vector<MobileSim>>("modem.list_mobile_sims",
                                                   [](const Json& state) -> vesk::Result<std::vector<MobileSim>> {
                                                       auto modem = VESK_TRY(modem_of(state));
                                                       std::vector<MobileSim> out;
                                                       for (const auto& card : sim::list_at(*modem, "sims"))
                                                           out.push_back(MobileSim{sim::text(card, "id"),
                                                                                   sim::text(card, "label"),
                                                                                   sim::text(card, "state")});
                                                       return out;
                                                   });
}

vesk::Status SimModem::unlock_mobile_sim_on(const std::string& id, const vesk::SecretString& pin)
{
    bool already_open = false;
    VESK_TRY_VOID(machine_->read("modem.unlock_mobile_sim_on", [&](const Json& state) -> vesk::Status {
        auto modem = VESK_TRY(modem_of(state));
        const Json* card = sim::find_by(sim::list_at(*modem, "sims"), "id", id);
        if (card == nullptr)
            return vesk::fail(fmt::format("No SIM card {}", id));
        VESK_TRY_VOID(check_card(*card));
        // A card that is already ready succeeds without its PIN being looked at, so no attempt can
        // be lost.
        already_open = sim::text(*card, "state") == "ready";
        return {};
    }));
    if (already_open)
        return {};
    auto digits = pin.expose();
    // Tested before the change, so a malformed PIN such as 12a4 or 123 costs no attempt.
    bool well_formed = digits.size() >= 4 && digits.size() <= 8 &&
                       std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!well_formed)
        return vesk::fail("A SIM PIN is 4 to 8 digits");
    machine_->pause(machine_->delays().sim_unlock);

    std::optional<vesk::Error> refused;
    auto saved = machine_->change("modem.unlock_mobile_sim_on.complete", [&](Json& state) -> vesk::Status {
        auto modem = VESK_TRY(modem_of(state));
        auto card = VESK_TRY(sim_of(*modem, id));
        VESK_TRY_VOID(check_card(*card));
        if (sim::secret_matches((*card)["pin"], digits)) {
            (*card)["state"] = "ready";
            (*card)["attempts_left"] = pin_attempts;
            return {};
        }
        // A wrong PIN costs an attempt, and that must be kept even though
        // the call fails; the refusal is reported after the change is saved.
        auto left = std::max<std::int64_t>(0, sim::optional_int(*card, "attempts_left").value_or(pin_attempts) - 1);
        (*card)["attempts_left"] = left;
        // With no stored count the first wrong PIN leaves 3 - 1 = 2 and the third leaves 0. From
        // then on check_card refuses even the right PIN.
        if (left == 0) {
            (*card)["state"] = "blocked";
            refused = vesk::Error("Wrong PIN. The SIM is now blocked and needs its PUK");
        } else {
            refused = vesk::Error(fmt::format("Wrong PIN; {} {} left", left, left == 1 ? "attempt" : "attempts"));
        }
        return {};
    });
    // A failed change outranks a wrong PIN: the lost attempt was not recorded, so it must not be
    // reported.
    if (!saved)
        return saved;
    if (refused)
        return std::unexpected(*refused);
    return {};
}

} // namespace os_actions::modem
