/*
 * Applies input, keyboard source and time or date changes at once and answers with a sentence for
 * the user: the value of a success, the error of a refusal. The input and keyboard changes share
 * one path, in which a decision made on the stored section names the members to set, and the
 * settings store writes them and tells whether anything changed. Automatic time and the time zone
 * go to the time service instead, while the clock format is written to the settings file. The
 * routes run these entry points on the executor's worker, so they may block on the store's lock or
 * on a slow service.
 */
#include "executor/immediate.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <utility>

#include "base/overloaded.hpp"
#include "base/service_failure.hpp"
#include "os_actions/time.hpp"
#include "areas/mouse_keyboard/keyboard_layouts.hpp"
#include "areas/time_date/shown_time_date.hpp"
#include "prefs/prefs.hpp"

namespace settings::executor {

namespace {

using vesk::Overloaded;

// Follows a prefix that says what could not be stored, as in "could not persist clock format: no
// configuration folder is known".
constexpr std::string_view no_config_folder = "no configuration folder is known";

// Pairs the label an operation carries with the value written for it. An empty `stored` is a real
// choice, which sets the member to no value; it does not mean that the label is unknown.
struct ComposeChoice {
    std::string_view label;
    std::optional<std::string_view> stored;
};
constexpr std::array<ComposeChoice, 6> compose_keys = {{
    {"Disabled", std::nullopt},
    {"Right Alt", "ralt"},
    {"Menu", "menu"},
    {"Caps Lock", "caps"},
    {"Right Super", "rwin"},
    {"Left Super", "lwin"},
}};

// The environment's own source of layouts wins when it is set, so a caller can supply a list in
// place of the device's. The list is asked for afresh on each call.
std::vector<KeyboardLayoutRecord> installed_layouts(const ImmediateEnvironment& env)
{
    return env.installed_keyboard_layouts ? env.installed_keyboard_layouts() : installed_keyboard_layouts();
}

// Labels must match exactly, and the first layout with the label wins if two share it. The id can
// be moved out because the list is a temporary of this call.
std::optional<std::string> layout_id_for_label(const ImmediateEnvironment& env, std::string_view label)
{
    for (auto& layout : installed_layouts(env))
        if (layout.label == label)
            return std::move(layout.id);
    return std::nullopt;
}

// Both ends are accepted, so 0.0 and 1.0 pass, while 1.01, NaN and the infinities are refused.
// Callers check before they build a change, which keeps such values out of the settings and out of
// `percent`.
vesk::Result<double> check_unit_interval(double value)
{
    if (std::isfinite(value) && value >= 0.0 && value <= 1.0)
        return value;
    return vesk::fail("input value must be between 0.0 and 1.0");
}

using InputChanges = prefs::MemberChanges<prefs::InputPrefs>;

// A change of the input section: the members it sets, the sentence that
// says it was made and the one that says they already held their values.
struct InputChange {
    // Left empty when there is nothing to write, as when a keyboard source is added a second time.
    InputChanges members;
    std::string done;
    // Left empty when the change has no such sentence; `done` is then the answer even if the store
    // wrote nothing.
    std::string already;
};

std::string on_off(bool enabled) { return enabled ? "on" : "off"; }
// Rounds to the nearest whole percent, so 0.456 reads "46%". The text is for the sentence alone;
// the unrounded fraction is what gets stored.
std::string percent(double fraction) { return std::to_string(std::lround(fraction * 100.0)) + "%"; }

// Decides `change` on the input section as stored now and writes it, under
// the settings store's lock. A refusal of the change itself is answered as
// it is; a failure to store it after `persist_failure`.
AppliedResult change_stored_input(const ImmediateEnvironment& env, std::string_view persist_failure,
                                  const std::function<vesk::Result<InputChange>(const prefs::InputPrefs&)>& change)
{
    // Kept apart from the store's own error. Both come back from the write as a failure, and this
    // is what tells a refused change from one that could not be stored.
    std::optional<std::string> refused;
    std::string done;
    std::string already;
    // Called back by the store with the section it holds, so the decision and the write see the
    // same values. The sentences leave through the captured variables, since the store takes
    // nothing but the members.
    auto decide = [&](const prefs::InputPrefs& stored) -> vesk::Result<InputChanges> {
        auto changed = change(stored);
        if (!changed) {
            refused = changed.error().text;
            return std::unexpected(changed.error());
        }
        done = std::move(changed->done);
        already = std::move(changed->already);
        return std::move(changed->members);
    };
    if (!env.settings_file) {
        // Nowhere to store it: a change that would be refused anyway is
        // answered with its own reason.
        (void)decide(prefs::InputPrefs{});
        // Comes before the missing folder is reported, so an unsupported compose key is answered
        // as such even where nothing could be stored.
        if (refused)
            return std::unexpected(std::move(*refused));
        return std::unexpected(std::string(persist_failure) + std::string(no_config_folder));
    }
    auto written = prefs::write_members<prefs::InputPrefs>(*env.settings_file, decide);
    // Must be tested before `written`: a refusal makes the write fail too, and would otherwise be
    // told as a storage failure with `persist_failure` in front.
    if (refused)
        return std::unexpected(std::move(*refused));
    if (!written)
        return std::unexpected(std::string(persist_failure) + written.error().text);
    // Decided on the section as stored under the lock: nothing written is
    // said as such.
    if (!written->changed && !already.empty())
        return already;
    // Also reached when nothing was written but `already` is empty, as for a change of the
    // keyboard source list that leaves the stored values as they were.
    return done;
}

// Turns an operation into members and sentences without looking at the stored section. Both
// sentences are prepared here, and `change_stored_input` picks one once the store has said whether
// anything changed.
vesk::Result<InputChange> change_input(const actions::InputOperation& operation)
{
    using O = actions::InputOperation;
    using I = prefs::InputPrefs;
    auto set = [](auto member, auto value, std::string done, std::string already) -> vesk::Result<InputChange> {
        InputChange change{{}, std::move(done), std::move(already)};
        change.members.set(member, std::move(value));
        return change;
    };
    // A switch: "Tap to click updated." / "Tap to click is already off."
    auto flag = [&](auto member, auto value, bool enabled, std::string_view done, std::string_view name) {
        // `value` and `enabled` are separate because some members are optional: the member takes
        // the wrapped value, the sentence needs the plain bool.
        return set(member, std::move(value), std::string(done), std::string(name) + " is already " + on_off(enabled) + ".");
    };
    return std::visit(
        Overloaded{
            [&](const O::SetTouchpadNaturalScroll& op) {
                return flag(&I::touchpad_natural_scroll, std::optional<bool>(op.enabled), op.enabled,
                            "Touchpad natural scrolling updated.", "Touchpad natural scrolling");
            },
            [&](const O::SetMouseNaturalScroll& op) {
                return flag(&I::mouse_natural_scroll, std::optional<bool>(op.enabled), op.enabled,
                            "Mouse natural scrolling updated.", "Mouse natural scrolling");
            },
            [&](const O::SetTapToClick& op) {
                return flag(&I::tap_to_click, op.enabled, op.enabled, "Tap to click updated.", "Tap to click");
            },
            [&](const O::SetTouchpadPointerSpeed& op) -> vesk::Result<InputChange> {
                // An out-of-range value ends the operation here with the check's error. A valid
                // 0.35 gives "Touchpad speed is already 35%." if it is stored already.
                const double value = VESK_TRY(check_unit_interval(op.value));
                return set(&I::touchpad_pointer_speed, std::optional<double>(value), "Touchpad speed updated.",
                           "Touchpad speed is already " + percent(value) + ".");
            },
            [&](const O::SetMousePointerSpeed& op) -> vesk::Result<InputChange> {
                const double value = VESK_TRY(check_unit_interval(op.value));
                return set(&I::mouse_pointer_speed, std::optional<double>(value), "Mouse speed updated.",
                           "Mouse speed is already " + percent(value) + ".");
            },
            [&](const O::SetKeyRepeat& op) -> vesk::Result<InputChange> {
                const double value = VESK_TRY(check_unit_interval(op.value));
                // The three members go out as one change. Setting the single value also clears the
                // separate delay and rate, so that no earlier pair stays stored beside it.
                InputChange change{{}, "Key repeat updated.", "Key repeat is already " + percent(value) + "."};
                change.members.set(&I::key_repeat, value)
                    .set(&I::key_repeat_delay_ms, std::optional<std::uint32_t>())
                    .set(&I::key_repeat_rate_hz, std::optional<std::uint32_t>());
                return change;
            },
            [&](const O::SetTapDrag& op) {
                return flag(&I::tap_drag, op.enabled, op.enabled, "Tap and drag updated.", "Tap and drag");
            },
            [&](const O::SetDisableWhileTyping& op) {
                return flag(&I::disable_while_typing, op.enabled, op.enabled, "Disable while typing updated.",
                            "Disable while typing");
            },
            [&](const O::SetMiddleEmulation& op) {
                return flag(&I::middle_emulation, op.enabled, op.enabled, "Middle-button emulation updated.",
                            "Middle-button emulation");
            },
            [&](const O::SetLeftHanded& op) {
                // Uses `set` rather than `flag` because the sentence names a hand, not "on" or
                // "off".
                return set(&I::left_handed, op.enabled, "Pointer handedness updated.",
                           std::string("The pointer is already ") + (op.enabled ? "left" : "right") + "-handed.");
            },
            [&](const O::SetTouchpadGestures& op) {
                return flag(&I::touchpad_gestures, op.enabled, op.enabled, "Touchpad gestures updated.",
                            "Touchpad gestures");
            },
            [&](const O::SetAccelerationProfile& op) -> vesk::Result<InputChange> {
                // The labels are matched with their capitals, and the lower-case form is stored:
                // "Flat" becomes "flat". Anything else is refused here, so the choice below has
                // just two cases.
                if (op.profile != "Adaptive" && op.profile != "Flat")
                    return vesk::fail("unsupported acceleration profile");
                return set(&I::accel_profile, std::string(op.profile == "Adaptive" ? "adaptive" : "flat"),
                           "Pointer acceleration updated.", "Pointer acceleration is already " + op.profile + ".");
            },
            [&](const O::SetComposeKey& op) -> vesk::Result<InputChange> {
                auto choice = std::find_if(compose_keys.begin(), compose_keys.end(),
                                           [&](const ComposeChoice& c) { return c.label == op.key; });
                // An unknown label is refused, whereas "Disabled" is found in the table and clears
                // the member. "Right Alt" is stored as "ralt".
                if (choice == compose_keys.end())
                    return vesk::fail("unsupported compose key");
                return set(&I::compose_key,
                           choice->stored ? std::optional<std::string>(*choice->stored) : std::nullopt,
                           "Compose key updated.", "The compose key is already " + op.key + ".");
            },
            [&](const O::SetActiveSource&) -> vesk::Result<InputChange> {
                // Needs the installed layouts; handled by the caller.
                return vesk::fail("keyboard input source is no longer installed");
            },
        },
        operation.value);
}

} // namespace

// Copies the area's entries into the executor's own record type, moving the strings out of the
// temporary list. This is the default source for `installed_layouts`.
std::vector<KeyboardLayoutRecord> installed_keyboard_layouts()
{
    std::vector<KeyboardLayoutRecord> records;
    for (auto& entry : areas::mouse_keyboard::installed_keyboard_layouts())
        records.push_back({std::move(entry.id), std::move(entry.label)});
    return records;
}

AppliedResult apply_input_operation(const actions::InputOperation& operation, const ImmediateEnvironment& env)
{
    return change_stored_input(env, "could not persist input preferences: ",
                               [&](const prefs::InputPrefs& stored) -> vesk::Result<InputChange> {
                                   // Choosing the active source needs the installed layouts and
                                   // the stored list, which `change_input` does not receive, so it
                                   // is decided here. The other input operations are passed on.
                                   const auto* active = std::get_if<actions::InputOperation::SetActiveSource>(&operation.value);
                                   if (!active)
                                       return change_input(operation);
                                   auto id = layout_id_for_label(env, active->label);
                                   if (!id)
                                       return vesk::fail("keyboard input source is no longer installed");
                                   // Being installed is not enough: the id must also be in the
                                   // stored source list, or the active source would point outside
                                   // it. The id is still needed for this search and is moved out
                                   // only afterwards.
                                   if (std::find(stored.keyboard_layouts.begin(), stored.keyboard_layouts.end(), *id) ==
                                       stored.keyboard_layouts.end())
                                       return vesk::fail("keyboard input source is not active on this device");
                                   InputChange change{{}, "Active keyboard source updated.",
                                                      active->label + " is already the active input source."};
                                   // Sets the active source alone; the list and its order stay as
                                   // they are.
                                   change.members.set(&prefs::InputPrefs::keyboard_layout, std::move(*id));
                                   return change;
                               });
}

AppliedResult apply_keyboard_source_operation(const actions::KeyboardSourceOperation& operation,
                                              const ImmediateEnvironment& env)
{
    using O = actions::KeyboardSourceOperation;
    using I = prefs::InputPrefs;
    // Each operation edits a private copy of the section, then sends the list and the active
    // source out together. A refusal on the way returns before any member is set, so a half-made
    // edit is not written.
    return change_stored_input(env, "could not persist keyboard input sources: ",
                               [&](const I& stored) -> vesk::Result<InputChange> {
        // The list and the active source are decided together, on the
        // sources as they are stored now.
        I input = stored;
        // Done before the index checks, so an operation's index counts places in the normalised
        // list, not in the raw stored one.
        input.normalise_sources();
        // A reference into `input`, so the edits below are what `sources` later reads.
        auto& list = input.keyboard_layouts;
        // The count before any edit. It does not follow the list, and the removal below relies on
        // that.
        const std::uint64_t n = list.size();
        // Call it after the edits, as it copies the list and the active source as they stand at
        // that moment. It leaves `already` empty, so these changes are answered with `done`.
        auto sources = [&](std::string_view done) -> vesk::Result<InputChange> {
            InputChange change{{}, std::string(done), {}};
            change.members.set(&I::keyboard_layouts, list).set(&I::keyboard_layout, input.keyboard_layout);
            return change;
        };

        return std::visit(
            Overloaded{
                [&](const O::Add& op) -> vesk::Result<InputChange> {
                    auto id = layout_id_for_label(env, op.label);
                    if (!id)
                        return vesk::fail("keyboard input source is no longer installed");
                    // Asked again, the source is there: nothing to write.
                    if (std::find(list.begin(), list.end(), *id) != list.end())
                        return InputChange{{}, {}, op.label + " is already an input source."};
                    // Four sources at most: with three stored the new one becomes the fourth, with
                    // four it is refused. Since the search for a duplicate comes first, adding a
                    // present source to a full list is still answered as already there.
                    if (n >= 4)
                        return vesk::fail("the maximum number of keyboard input sources is already active");
                    list.push_back(std::move(*id));
                    return sources("Keyboard input source added.");
                },
                [&](const O::MoveUp& op) -> vesk::Result<InputChange> {
                    // The first source has none above it, so index 0 is refused. With three
                    // sources, index 2 trades places with index 1. The active source is kept by id
                    // and is not affected by the move.
                    if (!(op.index > 0 && op.index < n))
                        return vesk::fail("keyboard input source can no longer move up");
                    std::swap(list[op.index - 1], list[op.index]);
                    return sources("keyboard input source moved up");
                },
                [&](const O::MoveDown& op) -> vesk::Result<InputChange> {
                    // The second test catches the wrap of the unsigned sum: at the largest index,
                    // `op.index + 1` is 0 and passes the first test alone. With three sources,
                    // index 1 can move down and index 2 cannot.
                    if (!(op.index + 1 < n) || op.index >= n)
                        return vesk::fail("keyboard input source can no longer move down");
                    std::swap(list[op.index], list[op.index + 1]);
                    return sources("keyboard input source moved down");
                },
                [&](const O::Remove& op) -> vesk::Result<InputChange> {
                    // The last source cannot be removed, so the list never becomes empty here.
                    // Having `n` at 2 or more also keeps `n - 2` below from wrapping.
                    if (!(n > 1 && op.index < n))
                        return vesk::fail("keyboard input source can no longer be removed");
                    // Read before the erase, after which this index holds the following source or
                    // none.
                    const bool was_active = list[op.index] == input.keyboard_layout;
                    list.erase(list.begin() + static_cast<std::ptrdiff_t>(op.index));
                    if (was_active) {
                        // `n - 2` is the last index once one source is gone. With three sources,
                        // removing an active one at index 0 makes the source that followed it
                        // active (next is 0); removing one at index 2 falls back to the new last
                        // source (next is 1).
                        const std::uint64_t next = std::min(op.index, n - 2);
                        if (next >= list.size())
                            return vesk::fail("no keyboard source remains active");
                        input.keyboard_layout = list[next];
                    }
                    return sources("Keyboard input source removed.");
                },
            },
            operation.value);
    });
}

namespace {

std::string no_time_service() { return vesk::unreachable_text(vesk::services::time, vesk::ErrorKind::Absent); }

// A service's refusal that is already a whole sentence ("Changing the time
// zone needs an administrator's password.", "The time service is
// unavailable on this device", "The time service did not answer in time")
// stands alone; other failures are told with what could not be done.
std::string whole_sentence_or(std::string_view what_failed, const vesk::Error& error)
{
    // A closing full stop or a kind other than `Other` marks text that stands alone. A failure of
    // kind `Other` reading "bus closed" becomes "time zone could not be changed: bus closed".
    if (error.text.ends_with('.') || error.kind != vesk::ErrorKind::Other)
        return error.text;
    return std::string(what_failed) + error.text;
}

} // namespace

namespace {

// Needs differ by operation: the first two need the time service, the hour cycle needs only the
// settings file. Each checks its own need, so the clock format can be changed without a time
// service.
AppliedResult change_time_date(const actions::TimeDateOperation& operation, const ImmediateEnvironment& env)
{
    using O = actions::TimeDateOperation;
    return std::visit(
        Overloaded{
            [&](const O::SetAutomaticTime& op) -> AppliedResult {
                if (!env.time)
                    return std::unexpected(no_time_service());
                // Decided on what the time service holds now.
                auto now = env.time->get_ntp();
                if (!now)
                    return std::unexpected(whole_sentence_or("automatic time could not be changed: ", now.error()));
                // Answered as a success, without calling the service to set what it already holds.
                if (*now == op.enabled)
                    return "Automatic time is already " + std::string(op.enabled ? "on." : "off.");
                if (auto set = env.time->set_ntp(op.enabled); !set)
                    return std::unexpected(whole_sentence_or("automatic time could not be changed: ", set.error()));
                return "Automatic time updated.";
            },
            [&](const O::SetTimezone& op) -> AppliedResult {
                if (!env.time)
                    return std::unexpected(no_time_service());
                // A list that cannot be read says nothing about the zone.
                auto zones = env.time->list_timezones();
                if (!zones)
                    return std::unexpected(whole_sentence_or("time zone could not be changed: ", zones.error()));
                // The name must match an entry exactly. This comes before the comparison with the
                // current zone, so a name missing from the list is refused and never reaches
                // `set_timezone`.
                if (std::find(zones->begin(), zones->end(), op.timezone) == zones->end())
                    return std::unexpected("time zone is not available on this device");
                // Spares a set call for the zone already in force, which could otherwise ask for a
                // password to change nothing.
                if (env.time->get_time_sync_status().zone == op.timezone)
                    return "The time zone is already " + op.timezone + ".";
                if (auto set = env.time->set_timezone(op.timezone); !set)
                    return std::unexpected(whole_sentence_or("time zone could not be changed: ", set.error()));
                return "Time zone updated.";
            },
            [&](const O::SetHourCycle& op) -> AppliedResult {
                if (!env.settings_file)
                    return std::unexpected("could not persist clock format: " + std::string(no_config_folder));
                // The same write path as Region & Formats, with its check that
                // the stored locale reads.
                const auto wanted = op.h24 ? prefs::HourCycle::H24 : prefs::HourCycle::H12;
                // The member is fixed beforehand, so no decision callback is needed; the store's
                // `changed` tells whether the clock already had this format.
                auto saved = prefs::write_members(
                    *env.settings_file, prefs::MemberChanges<prefs::Locale>{}.set(&prefs::Locale::time_format, wanted));
                if (!saved)
                    return std::unexpected("could not persist clock format: " + saved.error().text);
                if (!saved->changed)
                    return std::string("The clock is already ") + (op.h24 ? "24-hour." : "12-hour.");
                return "Clock format updated.";
            },
        },
        operation.value);
}

} // namespace

AppliedResult apply_time_date_operation(const actions::TimeDateOperation& operation, const ImmediateEnvironment& env)
{
    auto result = change_time_date(operation, env);
    // Told after a success alone, so a refused change is not reported as made. An "already" answer
    // is a success too and is passed on. The pointer may be null, and the result is returned
    // unaltered either way.
    if (result && env.time_date_shown)
        env.time_date_shown->made(operation);
    return result;
}


} // namespace settings::executor
