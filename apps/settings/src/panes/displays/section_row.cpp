// The displays section as every part of the application reads it (see
// section_row.hpp).

#include "section_row.hpp"

#include "actions/operation_encoding.hpp"
#include "vesk_ui/widgets/icon.hpp"

namespace settings::registry {

namespace displays_words {
using namespace std::string_view_literals;
constexpr std::array keywords{
    "monitor"sv, "screen"sv, "resolution"sv, "scale"sv, "brightness"sv, "night light"sv, "blue light"sv,
    "arrangement"sv, "external"sv, "automatic brightness"sv, "colour profile"sv, "color profile"sv,
    "display arrangement"sv, "primary display"sv, "resolution & refresh rate"sv, "refresh rate"sv, "rotation"sv,
    "orientation"sv, "use this display"sv, "mirror"sv, "test staged layout"sv};
// The labels of the pane's controls and rows, as the pane shows them.
constexpr std::array labels{
    "apply display changes"sv, "applying display configuration"sv, "display change was not applied"sv,
    "display configuration"sv, "displays"sv, "everything looks correct"sv, "keep this display configuration?"sv,
    "night light warmth"sv, "something is wrong"sv, "test the newly edited layout"sv};
} // namespace displays_words

constexpr SectionRow displays_row{
    .slug = "displays",
    .title = "Displays",
    .subtitle = "Resolution, scale, arrangement, and brightness",
    .icon = vesk_ui::icon::Display,
    .group = SectionGroup::devices,
    .keywords = displays_words::keywords,
    .labels = displays_words::labels,
    .operations = {actions::display_operation_id},
    .item_prefixes = {"settings.display-output:"},
    .stored_sections = {"display"},
    .stored_words = "display",
};

} // namespace settings::registry
