// The Time & Date page over the seed machine: docs/panes/time_date.png,
// -dark.png and -2x.png.

#include "pictures.hpp"

namespace {

TEST(TimeDatePicture, Page)
{
    VESK_SKIP_UNLESS_WRITING_PICTURES();
    settings::testing::write_section_pictures(settings::sections::time_date,
                                              settings::testing::pane_pictures("time_date"));
}

} // namespace
