// The sentences for a service that could not be reached, by service and by
// kind of failure: each says what happened and nothing else, in words a
// person reads.

#include <string>

#include <gtest/gtest.h>

#include "base/service_failure.hpp"

namespace vesk {
namespace {

struct Case {
    ServiceNames names;
    ErrorKind kind;
    std::string sentence;
};

TEST(ServiceFailure, EachKindHasItsSentence)
{
    using ErrorKind::Absent, ErrorKind::TimedOut, ErrorKind::BusDown;
    const Case cases[] = {
        {services::printing, Absent, "Printing is unavailable on this device"},
        {services::printing, TimedOut, "The printing service did not answer in time"},
        {services::printing, BusDown, "The system's message bus is not answering"},
        {services::power_profiles, Absent, "Power profile control is unavailable on this device"},
        {services::power_profiles, TimedOut, "The power profile service did not answer in time"},
        {services::firmware, Absent, "Firmware updating is unavailable on this device"},
        {services::firmware, TimedOut, "The firmware update service did not answer in time"},
        {services::battery, Absent, "Battery information is unavailable on this device"},
        {services::battery, TimedOut, "The battery service did not answer in time"},
        {services::battery, BusDown, "The system's message bus is not answering"},
        {services::networking, TimedOut, "The network service did not answer in time"},
        {services::bluetooth, Absent, "Bluetooth is unavailable on this device"},
        {services::bluetooth, TimedOut, "The Bluetooth service did not answer in time"},
        {services::accounts, TimedOut, "The accounts service did not answer in time"},
        {services::time, Absent, "The time service is unavailable on this device"},
        {services::time, TimedOut, "The time service did not answer in time"},
        {services::mobile_broadband, TimedOut, "The mobile broadband service did not answer in time"},
        {services::sound, Absent, "Sound is unavailable on this device"},
        {services::sound, TimedOut, "The sound service did not answer in time"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(unreachable_text(c.names, c.kind), c.sentence);
        const auto error = unreachable_error(c.names, c.kind);
        EXPECT_EQ(error.kind, c.kind) << c.sentence;
        EXPECT_EQ(error.text, c.sentence);
    }
}

TEST(ServiceFailure, AFailureOfAKnownKindStandsAloneAndAnyOtherFollowsWhatFailed)
{
    const auto stuck = unreachable_error(services::printing, ErrorKind::TimedOut);
    EXPECT_EQ(failure_sentence("The printers could not be read", stuck), stuck.text);
    const Error refused(ErrorKind::Refused, "Changing the time zone needs an administrator's password.");
    EXPECT_EQ(failure_sentence("The time zone could not be changed", refused), refused.text);
    EXPECT_EQ(failure_sentence("The printers could not be read", Error("Bad Request")),
              "The printers could not be read: Bad Request");
}

TEST(ServiceFailureDeathTest, AKindThatIsNoFailureToReachHasNoSuchSentence)
{
    EXPECT_DEATH((void)unreachable_text(services::printing, ErrorKind::Other), "another kind");
}

} // namespace
} // namespace vesk
