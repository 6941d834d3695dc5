// The about section as every part of the application reads it (see
// section_row.hpp).

#include "section_row.hpp"

#include "vesk_ui/widgets/icon.hpp"

namespace settings::registry {

namespace about_words {
using namespace std::string_view_literals;
constexpr std::array keywords{
    "device"sv, "identity"sv, "os"sv, "kernel"sv, "hostname"sv, "system"sv, "version"sv, "fingerprint"sv, "backup"sv,
    "portable backup"sv, "encrypted backup"sv, "recovery"sv, "architecture"sv, "memory"sv, "processor"sv, "uptime"sv,
    "device name"sv};
// The labels of the pane's controls and rows, as the pane shows them.
constexpr std::array labels{
    "hardware"sv, "identity backup"sv, "person"sv, "workspace identity"sv};
} // namespace about_words

constexpr SectionRow about_row{
    .slug = "about",
    .title = "About",
    .subtitle = "Device identity and transfer",
    .icon = vesk_ui::icon::Info,
    .group = SectionGroup::maintenance,
    .keywords = about_words::keywords,
    .labels = about_words::labels,
};

} // namespace settings::registry
