// The notifications section as every part of the application reads it (see
// section_row.hpp).

#include "section_row.hpp"

#include "vesk_ui/widgets/icon.hpp"

namespace settings::registry {

namespace notifications_words {
using namespace std::string_view_literals;
// The element type is deduced from the list, so each word needs the sv suffix: a plain literal
// among them would not compile. The count is deduced too, and a new word needs no size changed.
constexpr std::array keywords{
    "notification"sv, "notify"sv, "banner"sv, "alert"sv, "do not disturb"sv, "dnd"sv, "focus"sv, "quiet"sv,
    "sounds"sv, "lock screen"sv, "previews"sv, "badge"sv, "notification sounds"sv, "delivery"sv,
    "verified application"sv};
// The labels of the pane's controls and rows, as the pane shows them.
constexpr std::array labels{
    "applications"sv, "banners"sv, "focus schedule"sv, "how this applies"sv, "lock screen & shell integration"sv,
    "priority contacts"sv, "source"sv};

using enum actions::PreferenceType;
using S = actions::PreferenceStore;
using actions::exact_key;
using actions::family_key;
// An exact key names one preference and carries its label. A family key gives the text before and
// after an application's id and has no label: for the id "org.example.Mail", the prefix
// "notifications.app." and the suffix ".banners" make
// "notifications.app.org.example.Mail.banners". The two kinds are also tagged with different
// stores. A key here has to match the one the pane's form uses, letter for letter.
constexpr auto keys = std::to_array<actions::PreferenceKey>({
    exact_key("notifications.do_not_disturb", Bool, S::Notifications, "Do Not Disturb"),
    exact_key("notifications.show_banners", Bool, S::Notifications, "Show banners"),
    exact_key("notifications.show_previews", Bool, S::Notifications, "Show message previews"),
    exact_key("notifications.play_sounds", Bool, S::Notifications, "Play sounds"),
    exact_key("notifications.show_on_lock_screen", Bool, S::Notifications, "Show on lock screen"),
    exact_key("notifications.show_badges", Bool, S::Notifications, "Show notification badges"),
    exact_key("notifications.focus.enabled", Bool, S::Notifications, "Scheduled quiet hours"),
    exact_key("notifications.focus.start", Text, S::Notifications, "Quiet hours from"),
    exact_key("notifications.focus.end", Text, S::Notifications, "Quiet hours until"),
    exact_key("notifications.focus.days", Text, S::Notifications, "Quiet hours on"),
    // One application's notification rule: "notifications.app." + id + field.
    family_key("notifications.app.", ".banners", Bool, S::NotificationApp),
    family_key("notifications.app.", ".previews", Bool, S::NotificationApp),
    family_key("notifications.app.", ".sounds", Bool, S::NotificationApp),
    family_key("notifications.app.", ".badges", Bool, S::NotificationApp),
    family_key("notifications.app.", ".priority", Bool, S::NotificationApp),
    family_key("notifications.app.", ".priority_contacts", Bool, S::NotificationApp),
    family_key("notifications.app.", ".mute", Text, S::NotificationApp),
});
} // namespace notifications_words

// Designated initialisers must stay in the order in which SectionRow declares its members, so a
// new field goes in at its declared place. The stored section is the "notifications" section of
// "settings.json" that the pane saves; the slug has the same spelling but is a separate field.
constexpr SectionRow notifications_row{
    .slug = "notifications",
    .title = "Notifications",
    .subtitle = "Banners, previews, sounds, and Do Not Disturb",
    .icon = vesk_ui::icon::Bell,
    .group = SectionGroup::system,
    .keywords = notifications_words::keywords,
    .labels = notifications_words::labels,
    .item_prefixes = {"settings.notification-app:"},
    .preference_keys = notifications_words::keys,
    .stored_sections = {"notifications"},
    .stored_words = "notification",
};

} // namespace settings::registry
