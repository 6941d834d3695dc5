#pragma once

// Descriptions of the store's shared records for the typed JSON layer
// (base/json), so a component that keeps them inside its own documents (the
// "notifications" section, display operations) reads and writes them with
// the same names and rules as the store.
// A member that `.or_default()` lets be absent keeps the record's own default
// (a focus schedule without "start_minute" still starts at 22:00).

#include "base/json/codec.hpp"
#include "settings_store/hardware/display.hpp"
#include "settings_store/notification_policy.hpp"

namespace settings_store::notification_policy {

inline constexpr auto describe_json(vesk::json::Tag<FocusSchedule>)
{
    using namespace vesk::json;
    using F = FocusSchedule;
    return record<F>("FocusSchedule", field("enabled", &F::enabled).or_default(),
                     field("start_minute", &F::start_minute).or_default(), field("end_minute", &F::end_minute).or_default(),
                     field("weekdays", &F::weekdays).or_default(), field("allow_priority", &F::allow_priority).or_default());
}

inline constexpr auto describe_json(vesk::json::Tag<AppNotificationRule>)
{
    using namespace vesk::json;
    using R = AppNotificationRule;
    return record<R>("AppNotificationRule", field("banners", &R::banners), field("sounds", &R::sounds),
                     field("badges", &R::badges), field("previews", &R::previews), field("lock_screen", &R::lock_screen),
                     field("cross_device", &R::cross_device), field("priority", &R::priority).or_default(),
                     field("priority_contacts", &R::priority_contacts).or_default(), field("muted_until", &R::muted_until));
}

} // namespace settings_store::notification_policy

namespace settings_store::hardware {

inline constexpr auto describe_json(vesk::json::Tag<OutputMode>)
{
    using namespace vesk::json;
    return record<OutputMode>("OutputMode", field("width", &OutputMode::width), field("height", &OutputMode::height),
                              field("refresh_mhz", &OutputMode::refresh_mhz));
}

inline constexpr auto describe_json(vesk::json::Tag<OutputTransform>)
{
    return vesk::json::unit_enum<OutputTransform>("OutputTransform", {"normal", "rotate90", "rotate180", "rotate270"});
}

} // namespace settings_store::hardware
