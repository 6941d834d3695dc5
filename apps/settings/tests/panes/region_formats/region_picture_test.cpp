// The Region & Formats page over the seed machine: docs/panes/region_formats.png,
// -dark.png and -2x.png.

#include "pictures.hpp"

namespace {

TEST(RegionPicture, Page)
{
    VESK_SKIP_UNLESS_WRITING_PICTURES();
    settings::testing::write_section_pictures(settings::sections::region_formats,
                                              settings::testing::pane_pictures("region_formats"));
}

} // namespace
