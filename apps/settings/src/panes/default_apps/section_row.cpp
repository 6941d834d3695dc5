// The default_apps section as every part of the application reads it (see
// section_row.hpp).

#include "section_row.hpp"

#include "vesk_ui/widgets/icon.hpp"

namespace settings::registry {

namespace default_apps_words {
using namespace std::string_view_literals;
constexpr std::array keywords{
    "default app"sv, "open with"sv, "file association"sv, "handler"sv, "browser"sv, "mail"sv, "pdf"sv};
// The labels of the pane's controls and rows, as the pane shows them.
constexpr std::array labels{
    "applies to"sv, "open files and links with"sv, "personal"sv};

using enum actions::PreferenceType;
using S = actions::PreferenceStore;
using actions::family_key;
constexpr auto keys = std::to_array<actions::PreferenceKey>({
    // The application that opens one kind of resource: "default_apps." + the
    // kind's identifier ("scheme.mailto", "mime.text.html"). Which kinds
    // exist is known only from the installed applications, checked when
    // the change is stored.
    family_key("default_apps.", "", Text, S::DefaultApp),
});
} // namespace default_apps_words

constexpr SectionRow default_apps_row{
    .slug = "default-apps",
    .title = "Apps & Files",
    .subtitle = "Your preferred apps for links and file types",
    .icon = vesk_ui::icon::AppsGrid,
    .group = SectionGroup::system,
    .keywords = default_apps_words::keywords,
    .labels = default_apps_words::labels,
    .item_prefixes = {"settings.default-app:"},
    .catalogue_kind = "settings.default-apps",
    .preference_keys = default_apps_words::keys,
};

} // namespace settings::registry
