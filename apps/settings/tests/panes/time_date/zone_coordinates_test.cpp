// The zone table as the map reads it: coordinates, labels, the first line
// per zone, the accepted zones only, map order, and the fallback table.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/testing/temp_dir.hpp"
#include "areas/time_date/zone_coordinates.hpp"

namespace settings::panes::time_date {
namespace {

TEST(Iso6709Component, ReadsDegreesMinutesAndSeconds)
{
    struct Case {
        std::string_view text;
        // Decides how many digits are degrees: "+4030" as a latitude is 40 degrees 30 minutes,
        // "-07400" as a longitude is 74 degrees and none.
        bool latitude;
        std::optional<double> degrees;
    };
    // The sign covers the whole sum, so "-0580227" is about -58.0408, not -58 plus the minutes.
    const Case cases[] = {
        {"+4030", true, 40.5},
        {"-07400", false, -74.0},
        {"+523012", true, 52.0 + 30.0 / 60.0 + 12.0 / 3600.0},
        {"-0580227", false, -(58.0 + 2.0 / 60.0 + 27.0 / 3600.0)},
        {"+9000", true, 90.0},
        {"+18000", false, 180.0},
        {"+9100", true, std::nullopt},     // past the pole
        {"+9001", true, std::nullopt},     // 90 degrees and a minute
        {"+4060", true, std::nullopt},     // 60 minutes
        {"+403060", true, std::nullopt},   // 60 seconds
        {"+40300", true, std::nullopt},    // five digits
        {"+0740", false, std::nullopt},    // a longitude of four digits
        {"4030", true, std::nullopt},      // no sign
        {"+4a30", true, std::nullopt},     // not a number
        {"", true, std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = parse_iso6709_component(c.text, c.latitude);
        // Has to be fatal: past this line a value in got means there is one in c.degrees, so both
        // can be dereferenced.
        ASSERT_EQ(got.has_value(), c.degrees.has_value()) << c.text;
        if (got) {
            EXPECT_DOUBLE_EQ(*got, *c.degrees) << c.text;
        }
    }
}

TEST(ZoneTableLine, BuildsLabelsAndMillionthsOfADegree)
{
    const ZoneSet accepted{"America/Argentina/Buenos_Aires", "America/New_York", "UTC", "Europe/Paris"};
    // Shared by the calls below: a successful call enters its zone here, and the "already taken"
    // case relies on that.
    ZoneSet taken;
    // 34 degrees 36 minutes is 34.6 and 58 degrees 27 minutes is 58.45, held as whole millionths.
    // The place is what follows the first slash, with underscores as spaces; the fourth column
    // does not enter it.
    auto zone = zone_location_from_line("AR\t-3436-05827\tAmerica/Argentina/Buenos_Aires\tBuenos Aires (BA, CF)",
                                        accepted, taken);
    ASSERT_TRUE(zone);
    EXPECT_EQ(zone->region, "America");
    EXPECT_EQ(zone->place, "Argentina · Buenos Aires");
    EXPECT_EQ(zone->latitude, -34'600'000);
    EXPECT_EQ(zone->longitude, -58'450'000);

    // Seconds round to the nearest millionth.
    zone = zone_location_from_line("US\t+404251-0740023\tAmerica/New_York", accepted, taken);
    ASSERT_TRUE(zone);
    // 42 minutes 51 seconds is 0.7141666... of a degree, so cutting off instead of rounding would
    // end in 166.
    EXPECT_EQ(zone->latitude, 40'714'167);
    EXPECT_EQ(zone->longitude, -74'006'389);

    struct Case {
        std::string_view line;
        std::string_view why;
    };
    // UTC and Europe/Paris are accepted and not yet taken, so those two rows are refused for their
    // content, not by the sets.
    const Case skipped[] = {
        {"US\t+404251-0740023", "fewer than three columns"},
        {"FR\t+4852+00220\tEurope/Berlin", "not accepted"},
        {"US\t+404251-0740023\tAmerica/New_York", "already taken"},
        {"--\t+0000+00000\tUTC", "no region"},
        {"FR\t+4852\tEurope/Paris", "no longitude"},
    };
    for (const auto& c : skipped)
        EXPECT_FALSE(zone_location_from_line(c.line, accepted, taken)) << c.why;
}

TEST(ZoneTable, KeepsTheFirstLineAndSortsIntoMapOrder)
{
    // A malformed line still claims its zone: the second Europe/Bad line is well formed, yet the
    // zone is missing from the result.
    const std::string table =
        "# tzdb\n"
        "\n"
        "   \n"
        "XX\t+9100+00000\tEurope/Bad\tmalformed first\n"
        "XX\t+5000+00000\tEurope/Bad\twell-formed second\n"
        "GB\t+513030-0000731\tEurope/London\n"
        "XX\t+1000+00000\tAfrica/South\n"
        "XX\t+3000+00000\tAfrica/North\n"
        "XX\t+3000+00000\tAfrica/Alpha\n"
        "JP\t+353916+1394441\tAsia/Tokyo\n"
        "US\t+404251-0740023\tAmerica/New_York\n"
        "--\t+0000+00000\tUTC\n";
    auto zones = zone_locations_from_table(table, {"Europe/Bad", "Europe/London", "Africa/South", "Africa/North",
                                                   "Africa/Alpha", "Asia/Tokyo", "America/New_York", "UTC"});
    // London, at 7 minutes 31 seconds west, comes before the African zones on meridian 0. Of
    // those, Alpha and North share 30 degrees and go by identifier, and South at 10 degrees is
    // last.
    std::vector<std::string> ids;
    for (const auto& zone : zones)
        ids.push_back(zone.id);
    // West to east; on one meridian north to south, then by identifier.
    EXPECT_EQ(ids, (std::vector<std::string>{"America/New_York", "Europe/London", "Africa/Alpha", "Africa/North",
                                             "Africa/South", "Asia/Tokyo"}));
}

// Replaces a file that already exists. The stream is a temporary, so the text is flushed and
// closed before the caller's next statement reads it; binary mode keeps the bytes as given.
void write(const std::filesystem::path& file, std::string_view text)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

TEST(ZoneTable, FallsBackToTheOlderTableAndToNothing)
{
    vesk::testing::TempDir root;
    const vesk::SystemPaths paths(root.path());
    const std::vector<std::string> accepted{"Europe/London", "Asia/Tokyo"};
    // With neither table on disk the result is empty, not an error.
    EXPECT_TRUE(load_zone_coordinates(accepted, paths).empty());

    write(root.path() / "usr/share/zoneinfo/zone.tab", "JP\t+353916+1394441\tAsia/Tokyo\n");
    ASSERT_EQ(load_zone_coordinates(accepted, paths).size(), 1u);

    // A newer table that is not text is passed over.
    write(root.path() / "usr/share/zoneinfo/zone1970.tab", "GB\t+513030-0000731\tEurope/London\xff\n");
    // The byte 0xff is not valid UTF-8 and spoils the whole newer table, so Tokyo comes from the
    // zone.tab written earlier.
    auto zones = load_zone_coordinates(accepted, paths);
    ASSERT_EQ(zones.size(), 1u);
    EXPECT_EQ(zones[0].id, "Asia/Tokyo");

    write(root.path() / "usr/share/zoneinfo/zone1970.tab", "GB\t+513030-0000731\tEurope/London\n");
    // The tables are not merged: once zone1970.tab is readable, Tokyo is gone although zone.tab
    // still lists it.
    zones = load_zone_coordinates(accepted, paths);
    ASSERT_EQ(zones.size(), 1u);
    EXPECT_EQ(zones[0].id, "Europe/London");
}

} // namespace
} // namespace settings::panes::time_date
