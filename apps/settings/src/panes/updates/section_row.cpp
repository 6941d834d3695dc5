// The updates section as every part of the application reads it (see
// section_row.hpp).

#include "section_row.hpp"

#include "actions/operation_encoding.hpp"
#include "vesk_ui/widgets/icon.hpp"

namespace settings::registry {

namespace updates_words {
using namespace std::string_view_literals;
constexpr std::array keywords{
    "software"sv, "upgrade"sv, "version"sv, "bootc"sv, "firmware"sv, "rollback"sv, "release"sv, "automatic updates"sv,
    "current version"sv, "device firmware"sv, "download schedule"sv, "metered connections"sv, "release channel"sv,
    "release notes"sv, "rollback health"sv, "check for updates"sv, "last checked"sv};
// The labels of the pane's controls and rows, as the pane shows them.
constexpr std::array labels{
    "activation"sv, "details"sv, "firmware history"sv, "go back to the previous image"sv,
    "history & recovery health"sv, "how updates work"sv, "installation"sv, "installing"sv, "operating system"sv,
    "software updates"sv, "status"sv, "update overview"sv};
} // namespace updates_words

constexpr SectionRow updates_row{
    .slug = "updates",
    .title = "Updates",
    .subtitle = "Operating-system and firmware updates",
    .icon = vesk_ui::icon::Updates,
    .group = SectionGroup::maintenance,
    .keywords = updates_words::keywords,
    .labels = updates_words::labels,
    .operations = {actions::update_operation_id},
    .stored_sections = {"updates"},
    .stored_words = "update",
};

} // namespace settings::registry
