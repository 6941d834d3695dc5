#include "base/log.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Log, EventLineCarriesTargetAndOnlyTheFieldsGiven)
{
    vesk::log::Event event{.message = "could not save", .error = "disk full", .op = "power_prefs_save"};
    std::string line = vesk::log::format_event(event);
    EXPECT_EQ(line, R"(vesk::settings: message="could not save" error="disk full" op="power_prefs_save")");
}

TEST(Log, FieldValuesAreQuotedSoTheyCannotForgeFields)
{
    vesk::log::Event event{.message = "x\" op=\"fake", .error = "line\nbreak"};
    std::string line = vesk::log::format_event(event);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_NE(line.find(R"(message="x\" op=\"fake")"), std::string::npos);
}

} // namespace
