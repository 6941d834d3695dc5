/*
 * Pins how raw IPP attribute text becomes the values shown for printers: supply levels, queue
 * states, queue names and job references. Each test feeds literal attribute values to the parsers
 * and compares whole results, with tables where many inputs share one rule. Malformed input is
 * covered beside good input, since the parsers answer it with a missing value or a fallback name.
 */
#include "ipp_records.hpp"

#include <gtest/gtest.h>

namespace {

using namespace printing_cups::detail;
using os_actions::printing::PrinterSupply;
using os_actions::printing::QueueState;

// Reduces supplies to name and level pairs that EXPECT_EQ can compare. A missing list and an empty
// one both come out empty, so absence needs its own EXPECT_FALSE.
std::vector<std::pair<std::string, std::optional<int>>> flat(const std::optional<std::vector<PrinterSupply>>& supplies)
{
    std::vector<std::pair<std::string, std::optional<int>>> out;
    for (const auto& supply : supplies.value_or(std::vector<PrinterSupply>{}))
        out.emplace_back(supply.name, supply.level ? std::optional<int>(*supply.level) : std::nullopt);
    return out;
}

TEST(IppRecords, PrinterSupplyValuesBecomePercentLevels)
{
    using Flat = std::vector<std::pair<std::string, std::optional<int>>>;
    struct Case {
        std::vector<std::string> values;
        std::vector<std::string> descriptions;
        Flat expected;
    };
    // A description wins as the name, then colorant and type ("cyan ink"), then the type alone,
    // then "Supply". A level of 100 with capacity 400 gives 25.
    const Case cases[] = {
        {{"index=1;class=supplyThatIsConsumed;type=toner;unit=percent;maxcapacity=100;level=75;colorantname=black;"},
         {"Black Toner"},
         {{"Black Toner", 75}}},
        // Levels in the printer's own units are scaled to its capacity.
        {{"type=ink;maxcapacity=400;level=100;colorantname=cyan;"}, {}, {{"cyan ink", 25}}},
        // Negative levels are IPP's "unknown" and "some remaining".
        {{"type=toner;unit=percent;level=-3;", "type=toner;level=-2;maxcapacity=-2;"}, {"A", ""}, {{"A", std::nullopt}, {"toner", std::nullopt}}},
        {{"type=toner;level=5;"}, {"No capacity"}, {{"No capacity", std::nullopt}}},
        {{"garbage"}, {}, {{"Supply", std::nullopt}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(flat(supplies_from_printer_supply(c.values, c.descriptions)), c.expected) << c.values.front();
    // Without supply values there is no list at all, even when a description is present.
    EXPECT_FALSE(supplies_from_printer_supply({}, {"A"}));
    EXPECT_EQ(flat(supplies_from_markers({"Black", "Cyan"}, {38, -1})), (Flat{{"Black", 38}, {"Cyan", std::nullopt}}));
    EXPECT_FALSE(supplies_from_markers({}, {}));
}

TEST(IppRecords, QueueStateFollowsStateAndReasons)
{
    EXPECT_EQ(queue_state(3, {}), QueueState::Ready);
    EXPECT_EQ(queue_state(4, {}), QueueState::Printing);
    // Paused wins over offline when both reasons are given; in the next check offline wins over
    // the processing state, 4.
    EXPECT_EQ(queue_state(5, {"paused", "offline-report"}), QueueState::Paused);
    EXPECT_EQ(queue_state(4, {"offline-report"}), QueueState::Offline);
    EXPECT_EQ(reasons_of({"none"}), std::vector<std::string>{});
}

TEST(IppRecords, NamesAndIds)
{
    // Each replaced character gets its own underscore, so space, slash and space give three in a
    // row.
    EXPECT_EQ(queue_name_for("Hall Printer / 2F"), "Hall_Printer___2F");
    EXPECT_EQ(queue_name_for("a@b#c?d'e\"f\\g\th"), "a_b_c_d_e_f_g_h");
    EXPECT_EQ(queue_name_for("Büro"), "Büro");
    EXPECT_EQ(queue_name_for(std::string(200, 'x')).size(), 127u);

    struct Case {
        std::string_view id;
        std::optional<std::pair<std::string, int>> ref;
    };
    // The split is at the last hyphen, so "Laser-2nd-3" is job 3 of "Laser-2nd". An empty queue, a
    // zero, a non-digit and a number too large for int are refused.
    const Case ids[] = {
        {"Office-12", std::pair<std::string, int>{"Office", 12}},
        {"Laser-2nd-3", std::pair<std::string, int>{"Laser-2nd", 3}},
        {"Office-", std::nullopt},
        {"-4", std::nullopt},
        {"Office-0", std::nullopt},
        {"Office-x1", std::nullopt},
        {"Office-99999999999", std::nullopt},
    };
    for (const auto& [id, ref] : ids) {
        auto parsed = parse_job_id(id);
        EXPECT_EQ(parsed ? std::optional(std::pair(parsed->queue, parsed->number)) : std::nullopt, ref) << id;
    }
    EXPECT_EQ(queue_of_uri("ipp://localhost/printers/B%C3%BCro"), "Büro");
    // An escape cut short stays as literal text.
    EXPECT_EQ(queue_of_uri("ipp://localhost/classes/Lab%2"), "Lab%2");
}

} // namespace
