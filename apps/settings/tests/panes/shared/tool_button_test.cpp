// What a button that opens another desktop tool says about how that went.
#include "panes/shared/tool_button.hpp"

#include <gtest/gtest.h>

namespace settings::panes {
namespace {

TEST(ToolOpenSentence, SaysWhatOpenedOrWhyNot)
{
    const ToolWords backup{"Opened the backup tool.", "backup tool"};
    struct Case {
        vesk::Status opened;
        const char* sentence;
    };
    // Success gives the first of the words unchanged. Two different failure texts about nothing
    // being installed end in the same sentence, built around the second of the words. The last
    // failure is quoted after the tool's name, with a full stop added to its text.
    const Case cases[] = {
        {{}, "Opened the backup tool."},
        {vesk::fail("Identity backup is not installed"), "The backup tool is not installed on this device."},
        {vesk::fail("No desktop tools are installed"), "The backup tool is not installed on this device."},
        {vesk::fail("Opening system tools is unavailable"),
         "Could not open the backup tool: Opening system tools is unavailable."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tool_open_sentence(backup, c.opened), c.sentence);
}

} // namespace
} // namespace settings::panes
