/*
 * Checks how the simulated modem lists its SIM cards and unlocks them by PIN. The count of
 * remaining attempts and the lock state belong to the machine, so they carry over from one call to
 * the next, and the last test reopens a state file to see that an unlocked card stays so.
 */
#include "os_actions/modem.hpp"

#include <gtest/gtest.h>

#include "sim/machine.hpp"
#include "sim/testing.hpp"
#include "sim_backend/modem.hpp"

namespace {

using os_actions::modem::SimModem;

// The raw string needs its own delimiter: labels such as "Carrier (SIM 1)" contain a closing
// parenthesis followed by a quote, which would end a plain raw string early.
constexpr std::string_view modem_fixture = R"json({
  "modem": {"enabled": false, "sims": [
    {"id": "sim0", "label": "Carrier (SIM 1)", "state": "locked", "pin": "2468", "attempts_left": 3},
    {"id": "sim1", "label": "Travel (SIM 2)", "state": "ready", "pin": "1111", "attempts_left": 3}
  ]}
})json";

TEST(ModemTest, ListsSimsInOrder)
{
    SimModem modem(sim::testing::machine_from(modem_fixture));
    auto sims = modem.list_mobile_sims().value();
    ASSERT_EQ(sims.size(), 2u);
    EXPECT_EQ(sims[0].id, "sim0");
    EXPECT_EQ(sims[0].label, "Carrier (SIM 1)");
    EXPECT_EQ(sims[0].state, "locked");
    EXPECT_EQ(SimModem(sim::testing::machine_from("{}")).list_mobile_sims().error().text,
              "No mobile broadband modem");
}

TEST(ModemTest, UnlockCountsWrongPinsUntilTheSimIsBlocked)
{
    SimModem modem(sim::testing::machine_from(modem_fixture));
    // An unknown card and a malformed PIN are refused without using up an attempt: the first wrong
    // PIN after them still reports 2 of the 3 attempts left.
    EXPECT_EQ(modem.unlock_mobile_sim_on("sim9", vesk::SecretString("1234")).error().text, "No SIM card sim9");
    EXPECT_EQ(modem.unlock_mobile_sim_on("sim0", vesk::SecretString("12a4")).error().text, "A SIM PIN is 4 to 8 digits");
    EXPECT_EQ(modem.unlock_mobile_sim_on("sim0", vesk::SecretString("0000")).error().text, "Wrong PIN; 2 attempts left");
    EXPECT_EQ(modem.unlock_mobile_sim_on("sim0", vesk::SecretString("0000")).error().text, "Wrong PIN; 1 attempt left");
    EXPECT_EQ(modem.unlock_mobile_sim_on("sim0", vesk::SecretString("0000")).error().text,
              "Wrong PIN. The SIM is now blocked and needs its PUK");
    // Once the card is blocked, even the right PIN is refused.
    EXPECT_EQ(modem.unlock_mobile_sim_on("sim0", vesk::SecretString("2468")).error().text,
              "The SIM is blocked after too many wrong PINs; it needs its PUK");
    EXPECT_EQ(modem.list_mobile_sims().value()[0].state, "blocked");
}

TEST(ModemTest, RightPinUnlocksAndResetsTheCount)
{
    sim::testing::TempDir dir;
    auto file = dir.path() / "state.json";
    {
        SimModem modem(sim::testing::machine_in_file(modem_fixture, file));
        // One wrong PIN comes first, so the right one is tried on a card that has already lost an
        // attempt.
        ASSERT_FALSE(modem.unlock_mobile_sim_on("sim0", vesk::SecretString("0000")));
        ASSERT_TRUE(modem.unlock_mobile_sim_on("sim0", vesk::SecretString("2468")));
        // Already open: succeeds at once, whatever is typed.
        ASSERT_TRUE(modem.unlock_mobile_sim_on("sim1", vesk::SecretString("9999")));
    }
    // The first machine is gone by now, so the "ready" state can only come from the file.
    SimModem again(sim::Machine::open(file, sim::Delays::none()).value());
    EXPECT_EQ(again.list_mobile_sims().value()[0].state, "ready");
}

} // namespace
