// docs/panes/network.png: the Network pane over the seeded machine, the
// whole page.

#include "pictures.hpp"

namespace {

TEST(NetworkPicture, SeededMachine)
{
    VESK_SKIP_UNLESS_WRITING_PICTURES();
    settings::testing::write_section_pictures(
        settings::sections::network,
        settings::testing::pane_pictures("network", settings::testing::PictureSet::Light, 2600.0),
        [](vesk_ui::testing::Harness& harness) { ASSERT_FALSE(harness.find_by_type("NetworkPane").empty()); });
}

} // namespace
