/*
 * Shows and edits the notification settings: the global switches, the focus schedule and the rules
 * of single applications. The values live in prefs_ and are mirrored in the form document, which
 * the controls write to. At each sync the controls are collected into the form, reconcile()
 * carries what differs into prefs_, and persist() writes only the members that differ from saved_.
 * The application list is read on the side and joins the form when it arrives. The maps shown_ and
 * mute_labels_ remember what the form was last given, so that the pane's own writes are not taken
 * for a person's choices.
 */
#include "panes/notifications/notifications_pane.hpp"

#include <cctype>
#include <functional>
#include <limits>
#include <span>

#include "base/log.hpp"
#include "form/form.hpp"
#include "media/notification_sound.hpp"
#include "media/services.hpp"
#include "os_actions/services.hpp"
#include "areas/notifications/notification_options.hpp"
#include "panes/shared/setting_rows.hpp"
#include "prefs/prefs.hpp"
#include "vesk_ui/widgets/badge.hpp"
#include "vesk_ui/widgets/button.hpp"
#include "vesk_ui/widgets/icon.hpp"
#include "widgets/builders.hpp"
#include "widgets/look.hpp"

namespace settings::panes {

namespace {

namespace nt = areas::notifications;
using Prefs = prefs::NotificationPrefs;
using Rule = settings_store::notification_policy::AppNotificationRule;

constexpr std::string_view do_not_disturb_key = "notifications.do_not_disturb";
// The focus keys are shared by announce(), the sync methods and build_view(). The controls use the
// edit key derived from each, so both sides must start from the same constant.
constexpr std::string_view focus_enabled_key = "notifications.focus.enabled";
constexpr std::string_view focus_start_key = "notifications.focus.start";
constexpr std::string_view focus_end_key = "notifications.focus.end";
constexpr std::string_view focus_days_key = "notifications.focus.days";

// Pairs a form key with the preference it stands for, so that one loop can announce or reconcile
// the whole table.
struct GlobalFlag {
    std::string_view key;
    bool Prefs::*field;
};
// A flag added here is announced and reconciled by the loops, but it is stored only if persist()
// names its member too, in both take_changed and the change set, and it is shown only if
// build_view() gives it a row.
constexpr GlobalFlag global_flags[] = {
    {do_not_disturb_key, &Prefs::do_not_disturb},
    {"notifications.show_banners", &Prefs::show_banners},
    {"notifications.show_previews", &Prefs::show_previews},
    {"notifications.play_sounds", &Prefs::play_sounds},
    {"notifications.show_on_lock_screen", &Prefs::show_on_lock_screen},
    {"notifications.show_badges", &Prefs::show_badges},
};

// A per-app choice: one of its own over a global one (`inherited`), or a
// plain flag that is off without a rule.
struct AppField {
    // The last part of the form key, as app_key() builds it.
    std::string_view field;
    std::string_view label;
    std::string_view hint;
    // Set together with `inherited`: effective() reads the global member whenever the rule leaves
    // this choice empty. An entry without `own` must set `flag` instead.
    std::optional<bool> Rule::*own = nullptr;
    bool Prefs::*inherited = nullptr;
    bool Rule::*flag = nullptr;
};
// The order matters: rule_summary() reads entry 0 as banners and entry 1 as previews. The other
// users walk the whole table.
constexpr AppField app_fields[] = {
    {"banners", "Allow banners", "Override the global banner choice for this application", &Rule::banners,
     &Prefs::show_banners},
    {"previews", "Show previews", "Allow message contents from this application", &Rule::previews,
     &Prefs::show_previews},
    {"sounds", "Play sounds", "Override the global sound choice for this application", &Rule::sounds,
     &Prefs::play_sounds},
    {"badges", "Show badges", "Allow verified unread counts in supported shell surfaces", &Rule::badges,
     &Prefs::show_badges},
    {"priority", "Priority during focus", "Let this verified application pierce scheduled focus", nullptr, nullptr,
     &Rule::priority},
    {"priority_contacts", "Priority contacts",
     "Allow this verified communications app to identify senders; only Contacts favourites can pierce focus", nullptr,
     nullptr, &Rule::priority_contacts},
};

// For the id "mail" and the field "mute" this gives "notifications.app.mail.mute". Reading and
// writing must both go through here, since the same string also indexes shown_.
std::string app_key(std::string_view id, std::string_view field)
{
    return "notifications.app." + std::string(id) + "." + std::string(field);
}

// Null means that the application has no rule. The pointer leads into prefs.per_app, so it must
// not outlive that map or the erasure of its entry.
const Rule* rule_of(const Prefs& prefs, const std::string& id)
{
    auto found = prefs.per_app.find(id);
    return found == prefs.per_app.end() ? nullptr : &found->second;
}

// The value in force for one choice of an application. With show_banners on, a rule whose banners
// is false gives false, while an empty banners or no rule at all gives true.
bool effective(const AppField& field, const Rule* rule, const Prefs& prefs)
{
    // Testing the optional first keeps an explicit false apart from "not chosen": only the latter
    // falls back to the global value.
    if (field.own)
        return rule && (rule->*field.own) ? *(rule->*field.own) : prefs.*field.inherited;
    return rule ? rule->*field.flag : false;
}

// The disclosure button of an application's rules, by the application's id.
constexpr std::string_view rules_button_prefix = "notifications.rules.";

// What an application's folded row says of its rules: whether banners come
// and show their contents, and a mute in force.
std::string rule_summary(std::span<const AppField> fields, const Rule* rule, const Prefs& prefs, std::int64_t now)
{
    // Both go through effective(), so the summary also follows the global choice where the
    // application has none of its own.
    const bool banners = effective(fields[0], rule, prefs);
    const bool previews = effective(fields[1], rule, prefs);
    std::string said = !banners   ? "To history, without a banner"
                       : !previews ? "Banners with their contents hidden"
                                   : "Banners with their contents";
    // The mute's option ("For 8 hours") read on from "muted".
    if (rule && rule->muted_until && *rule->muted_until > now) {
        // Reached only while the mute still runs; one that has passed adds nothing. "For 8 hours"
        // becomes "muted for 8 hours".
        std::string mute(nt::mute_label(rule->muted_until, now));
        // An empty label has no first character to lower. The cast to unsigned char is needed
        // because std::tolower is undefined for negative values other than EOF.
        if (!mute.empty())
            mute[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(mute[0])));
        said += " \u00b7 muted " + mute;
    }
    return said;
}

// Adds without signed overflow, which would be undefined: with a five below the maximum and b = 10
// the result is the maximum. b must not be negative, or the subtraction itself would overflow;
// sync_apps() passes only seconds above zero.
std::int64_t saturating_add(std::int64_t a, std::int64_t b)
{
    return a > std::numeric_limits<std::int64_t>::max() - b ? std::numeric_limits<std::int64_t>::max() : a + b;
}

// Each member that `mine` changed from `base`, written over `out`.
template <typename T, typename... M>
void take_changed(const T& base, const T& mine, T& out, M T::*... members)
{
    ((mine.*members != base.*members ? (void)(out.*members = mine.*members) : (void)0), ...);
}

// The labels in the order of the option table. The chosen text, not its position, reaches
// sync_schedule(), which turns it back into a minute.
std::vector<std::string> labels_of_times()
{
    std::vector<std::string> out;
    for (const auto& option : nt::focus_time_options)
        out.emplace_back(option.label);
    return out;
}

// A chosen label comes back as text and is read by nt::parse_focus_days() in sync_schedule().
std::vector<std::string> labels_of_days()
{
    std::vector<std::string> out;
    for (const auto& option : nt::focus_day_options)
        out.emplace_back(option.label);
    return out;
}

// sync_apps() hands the chosen label to nt::mute_seconds(), so the texts must stay those of the
// option table.
std::vector<std::string> labels_of_mutes()
{
    std::vector<std::string> out;
    for (const auto& option : nt::mute_options)
        out.emplace_back(option.label);
    return out;
}

// The applications that have a rule in the preferences. The reading of installed applications is
// given these ids as well.
std::vector<std::string> rule_ids(const Prefs& prefs)
{
    std::vector<std::string> ids;
    for (const auto& [id, rule] : prefs.per_app)
        ids.push_back(id);
    return ids;
}

} // namespace

vesk_ui::WidgetBox NotificationsPane::new_boxed(const os_actions::Services* services) { return new_pane(services); }

// Prepares a pane that can be shown at once: the preferences are in place, while the applications
// follow through apps_reader_. The form is not filled here but by the announce() of the first sync
// that finds it unseeded.
std::unique_ptr<NotificationsPane> NotificationsPane::new_pane(const os_actions::Services* services)
{
    std::unique_ptr<NotificationsPane> owned(new NotificationsPane());
    NotificationsPane& pane = *owned;
    pane.prefs_ = prefs::in_force().notifications;
    // Both copies start equal, so a later difference between them is exactly what the pane
    // changed.
    pane.saved_ = pane.prefs_;
    // The registry and the desktop entries are files (and the scan's cache
    // may be written): read beside the interface thread.
    pane.apps_reader_ = start_one_shot<std::vector<nt::NotificationApp>>(
        [ids = rule_ids(pane.prefs_)] { return nt::notification_apps(ids); }, pane.wake_);
    // Stays Unavailable when any link of the chain to the sound service is null, so the sounds row
    // still has a text to show.
    auto backend = media::notification_sound::SoundBackend::Unavailable;
    if (services && services->media && services->media->notification_sound)
        backend = services->media->notification_sound->sound_backend();
    pane.sound_backend_ = std::string(media::notification_sound::describe(backend));
    return owned;
}

// Offers the pane's form for keys under "notifications." and null for others, which tells the
// caller that the key does not belong to this pane.
collab_doc::Document* NotificationsPane::preference_form(std::string_view key)
{
    return key.starts_with("notifications.") ? &form_ : nullptr;
}

// Fills the form from prefs_. The global and focus values go under two keys, the plain one and its
// edit key: the controls are bound to the edit key, and a lone write would leave the two
// disagreeing.
void NotificationsPane::announce()
{
    auto put_both = [&](std::string_view key, auto value) {
        (void)form_.put(collab_doc::ROOT, key, value);
        (void)form_.put(collab_doc::ROOT, form::edit_key(key), value);
    };
    for (const auto& flag : global_flags)
        put_both(flag.key, prefs_.*flag.field);
    put_both(focus_enabled_key, prefs_.focus.enabled);
    // The values in force as they are: a minute or a day set the lists do
    // not name is shown as it is, not rounded to an entry.
    put_both(focus_start_key, nt::focus_time_text(prefs_.focus.start_minute));
    put_both(focus_end_key, nt::focus_time_text(prefs_.focus.end_minute));
    put_both(focus_days_key, nt::focus_days_text(prefs_.focus.weekdays));
    announce_apps();
    // From here on take_apps() announces a late application list itself, and sync() does not seed
    // the form again.
    values_in_force_unseeded_ = false;
}

// Writes the choices in force for the listed applications and records them in shown_ and
// mute_labels_. Before the list has arrived apps_ is empty and nothing is written.
void NotificationsPane::announce_apps()
{
    const std::int64_t now = nt::unix_now();
    for (const auto& app : apps_) {
        const Rule* rule = rule_of(prefs_, app.id);
        for (const auto& field : app_fields) {
            const std::string key = app_key(app.id, field.field);
            const bool value = effective(field, rule, prefs_);
            (void)form_.put(collab_doc::ROOT, key, value);
            // Must match what was just put in the form: sync_apps() takes a difference between the
            // two for a choice made by a person and would create a rule from it.
            shown_[key] = value;
        }
        std::string mute(nt::mute_label(rule ? rule->muted_until : std::nullopt, now));
        (void)form_.put(collab_doc::ROOT, app_key(app.id, "mute"), mute);
        // An application without a rule gets the label for "no mute", and that text is what
        // sync_apps() compares with.
        mute_labels_[app.id] = std::move(mute);
    }
}

// Polls the reading without waiting. It runs at each sync and costs nothing once the reader is
// gone.
void NotificationsPane::take_apps()
{
    if (!apps_reader_)
        return;
    auto received = apps_reader_->try_receive();
    using Poll = OneShotReceiver<std::vector<nt::NotificationApp>>::Poll;
    if (received.poll == Poll::Nothing)
        return;
    // A receiver answers once, so it is dropped whether a message came or the reading just ended.
    // The caption in build_view() also tells by this pointer that the reading is over.
    apps_reader_.reset();
    // A reading that ended without an answer lists no application: the
    // global choices still apply to all of them.
    if (received.poll == Poll::Message)
        apps_ = std::move(*received.message);
    // While the form is still unseeded the rows are left to announce(), which sync() calls shortly
    // after and which covers the applications too.
    if (!values_in_force_unseeded_)
        announce_apps();
    mark_view_stale();
}

// After a global switch moves, the applications that follow it must show the new value. With
// show_banners turned off, an application without a banners choice goes from true to false, while
// one with its own choice keeps it.
void NotificationsPane::show_inherited()
{
    for (const auto& app : apps_) {
        const Rule* rule = rule_of(prefs_, app.id);
        for (const auto& field : app_fields) {
            // Plain flags have no global value to follow, and a rule's own choice is not
            // overridden.
            if (!field.own || (rule && rule->*field.own))
                continue;
            const std::string key = app_key(app.id, field.field);
            const bool value = prefs_.*field.inherited;
            if (shown_[key] != value) {
                (void)form_.put(collab_doc::ROOT, key, value);
                // Without this the next sync_apps() would read the inherited value as the
                // application's own, and it would stop following the global switch.
                shown_[key] = value;
            }
        }
    }
}

// Takes the global switches and the focus switch into prefs_ and tells whether one moved. An
// absent answer, or one equal to the value held, is no change, so values the pane announced itself
// cause no save.
bool NotificationsPane::sync_globals()
{
    bool changed = false;
    for (const auto& flag : global_flags)
        if (auto on = sync_toggle(action_host_, flag.key, prefs_.*flag.field); on && *on != prefs_.*flag.field) {
            prefs_.*flag.field = *on;
            changed = true;
        }
    if (auto on = sync_toggle(action_host_, focus_enabled_key, prefs_.focus.enabled); on && *on != prefs_.focus.enabled) {
        prefs_.focus.enabled = *on;
        changed = true;
    }
    return changed;
}

// Takes the days and the two ends of the quiet hours. The texts are compared with the ones prefs_
// would show, so a minute outside the option list stays as it is until another is chosen.
bool NotificationsPane::sync_schedule()
{
    bool changed = false;
    // A committed text that names no value (only another component can send
    // one) is put back to the value in force, once, so it is neither
    // adopted nor seen as a change at every frame.
    auto restore = [&](std::string_view key, const std::string& value) {
        (void)form_.put(collab_doc::ROOT, key, value);
        (void)form_.put(collab_doc::ROOT, form::edit_key(key), value);
    };
    const std::string days = nt::focus_days_text(prefs_.focus.weekdays);
    if (auto synced = sync_choice(action_host_, focus_days_key, days); synced.changed && synced.value != days) {
        if (auto bits = nt::parse_focus_days(synced.value)) {
            // A different text may name the same set of days; only a different set asks for a
            // save.
            changed = changed || *bits != prefs_.focus.weekdays;
            prefs_.focus.weekdays = *bits;
        } else {
            restore(focus_days_key, days);
        }
    }
    // The pointers let one body serve both ends and write straight into prefs_.
    for (auto [key, minute] : {std::pair{focus_start_key, &prefs_.focus.start_minute},
                               std::pair{focus_end_key, &prefs_.focus.end_minute}}) {
        const std::string shown = nt::focus_time_text(*minute);
        auto synced = sync_choice(action_host_, key, shown);
        if (!synced.changed || synced.value == shown)
            continue;
        // The list's own labels are tried first, then a plain clock time, which allows a minute
        // that the list does not offer.
        auto chosen = nt::parse_focus_time(synced.value);
        if (!chosen)
            chosen = nt::parse_clock_minute(synced.value);
        if (!chosen) {
            restore(key, shown);
            // Only this end is given up; the other is still looked at.
            continue;
        }
        changed = changed || *chosen != *minute;
        *minute = *chosen;
    }
    return changed;
}

// Turns what the form holds for the applications into rules. It compares with shown_ rather than
// with the rule, because an inherited value in the form is not a choice of the application.
bool NotificationsPane::sync_apps()
{
    bool changed = false;
    const std::int64_t now = nt::unix_now();
    for (const auto& app : apps_) {
        for (const auto& field : app_fields) {
            const std::string key = app_key(app.id, field.field);
            auto value = form::read_bool(form_, collab_doc::ROOT, key);
            if (!value || shown_[key] == *value)
                continue;
            // Recorded at once, so the same flip is not counted again at the next reconciliation.
            shown_[key] = *value;
            // The first choice creates the rule. From then on this field has a value of its own,
            // even when it equals the global one, while the fields not touched go on inheriting.
            Rule& rule = prefs_.per_app[app.id];
            if (field.own)
                rule.*field.own = *value;
            else
                rule.*field.flag = *value;
            changed = true;
        }
        auto label = form::read_text(form_, collab_doc::ROOT, app_key(app.id, "mute"));
        if (!label || *label == mute_labels_[app.id])
            continue;
        auto seconds = nt::mute_seconds(*label);
        // A label that names no mute option changes nothing, and the mute in force stays.
        if (!seconds)
            continue;
        Rule& rule = prefs_.per_app[app.id];
        // Zero seconds ends the mute. Otherwise the end is stored as a point in time: at now =
        // 1000, a choice of 3600 seconds gives 4600.
        rule.muted_until = *seconds > 0 ? std::optional(saturating_add(now, *seconds)) : std::nullopt;
        mute_labels_[app.id] = *label;
        changed = true;
    }
    return changed;
}

// Gathers the rules buttons of the freshly built tree, so that presses can be polled without
// walking it at each frame.
void NotificationsPane::view_built(vesk_ui::Widget& view)
{
    PreferenceFrame::view_built(view);
    // The pointers do not own their buttons and belong to the view built before; they must go
    // before the new ones are gathered.
    rules_buttons_.clear();
    // A std::function held by name, since the lambda has to call itself for the children.
    const std::function<void(vesk_ui::Widget&)> find = [&](vesk_ui::Widget& widget) {
        if (auto* button = dynamic_cast<vesk_ui::Button*>(&widget); button && button->id().starts_with(rules_button_prefix))
            rules_buttons_.push_back(button);
        for (vesk_ui::Widget* child : widget.children_mut())
            find(*child);
    };
    find(view);
}

// Opens or folds the rules of the applications whose button was pressed. This is state of the view
// alone: neither the form nor prefs_ is touched.
void NotificationsPane::take_rules_presses()
{
    for (vesk_ui::Button* button : rules_buttons_) {
        if (!button->take_pressed())
            continue;
        const std::string app = button->id().substr(rules_button_prefix.size());
        // erase() returns 0 when the id was not in the set, so one press opens the rules and the
        // next folds them.
        if (!open_apps_.erase(app))
            open_apps_.insert(app);
        mark_view_stale();
    }
}

// The order carries the logic: finished saves and the application list come in first, the form is
// seeded before anything reads it, outside changes are taken before the controls, and the content
// is synced last, after a change may have marked the view stale.
void NotificationsPane::sync(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame)
{
    if (context.wake != nullptr)
        wake_->set(*context.wake);
    take_store_answers(context);
    take_apps();
    take_rules_presses();
    // Reconciling an unseeded form would compare prefs_ with values that were never written to it.
    if (values_in_force_unseeded_)
        announce();
    // What the application stored and wrote into the form is taken before
    // the controls are collected: it is stored already, so the section as
    // last saved holds it too.
    if (take_stored_outside() && reconcile())
        saved_ = prefs_;
    // Collecting puts the controls' changes into the form. Only then can reconcile() see that the
    // heads have moved.
    toggles_.collect(form_);
    choices_.collect(form_);
    // Only a change of value starts a save, not just any write to the form.
    if (reconcile())
        persist();
    sync_content(context, frame);
}

// Brings prefs_ in line with the form and returns whether a value changed. It does not save:
// sync() decides between persist() and simply moving saved_ along.
bool NotificationsPane::reconcile()
{
    // Every write to the form moves its heads: while they stand where the
    // last reconciliation left them, there is nothing to reconcile.
    bool changed = false;
    if (auto heads = form_.get_heads(); heads != reconciled_heads_) {
        changed = sync_globals();
        // The call stands left of the ||, so it runs even when an earlier step found a change. The
        // other way round, a second change in the same frame would be skipped.
        changed = sync_schedule() || changed;
        changed = sync_apps() || changed;
        if (changed) {
            show_inherited();
            mark_view_stale();
        }
        // Read again rather than reusing `heads`: restored texts and inherited values were written
        // meanwhile, and those writes must not trigger another round.
        reconciled_heads_ = form_.get_heads();
    }
    return changed;
}

// Saves the difference between saved_ and prefs_. Both are captured by value, so switches moved
// while the write is under way do not alter what it decides.
void NotificationsPane::persist()
{
    // Only what the pane changed is written, over the section as stored at
    // the moment of writing: a choice another component stored meanwhile is
    // kept.
    auto decide = [before = saved_, mine = prefs_](const Prefs& stored) -> vesk::Result<prefs::MemberChanges<Prefs>> {
        // Starting from the stored section is what keeps foreign changes. If the pane turned
        // banners off and another component turned sounds off meanwhile, the result has both off.
        Prefs wanted = stored;
        take_changed(before, mine, wanted, &Prefs::do_not_disturb, &Prefs::show_banners, &Prefs::show_previews,
                     &Prefs::play_sounds, &Prefs::show_on_lock_screen, &Prefs::show_badges);
        using Focus = settings_store::notification_policy::FocusSchedule;
        take_changed(before.focus, mine.focus, wanted.focus, &Focus::enabled, &Focus::start_minute,
                     &Focus::end_minute, &Focus::weekdays, &Focus::allow_priority);
        for (const auto& [id, rule] : mine.per_app) {
            const Rule* was = rule_of(before, id);
            // A rule made in this pane has no earlier version, so it is compared with an empty one
            // and only the fields that were set are carried over.
            const Rule base = was ? *was : Rule{};
            // An untouched rule must not reach wanted.per_app[id], which would create the entry
            // again if it had been removed from the store.
            if (was && *was == rule)
                continue;
            take_changed(base, rule, wanted.per_app[id], &Rule::banners, &Rule::sounds, &Rule::badges,
                         &Rule::previews, &Rule::lock_screen, &Rule::cross_device, &Rule::priority,
                         &Rule::priority_contacts, &Rule::muted_until);
        }
        prefs::MemberChanges<Prefs> changes;
        // The focus schedule and the rules are set whole. That loses nothing, because `wanted`
        // already holds the stored parts with the pane's changes laid over them.
        changes.set(&Prefs::do_not_disturb, wanted.do_not_disturb)
            .set(&Prefs::show_banners, wanted.show_banners)
            .set(&Prefs::show_previews, wanted.show_previews)
            .set(&Prefs::play_sounds, wanted.play_sounds)
            .set(&Prefs::show_on_lock_screen, wanted.show_on_lock_screen)
            .set(&Prefs::show_badges, wanted.show_badges)
            .set(&Prefs::focus, wanted.focus)
            .set(&Prefs::per_app, wanted.per_app);
        return changes;
    };
    ++saves_;
    // A change that was not stored is not shown as made: the switches go
    // back to the values in force, and the pane says why.
    const Prefs mine = prefs_;
    store_on_own_path(
        "notification settings",
        [decide]() -> vesk::Status {
            auto path = prefs::settings_path();
            // Without a path there is nothing to write to, and the save ends as a failure with
            // this text.
            if (!path)
                return vesk::fail("no configuration folder is known");
            VESK_TRY_VOID(prefs::write_members<Prefs>(*path, decide));
            return {};
        },
        [this, mine] { saved_ = mine; });
}

// Drops the pane's values for those in force and rewrites the form, so the controls show what
// really applies.
void NotificationsPane::show_values_in_force()
{
    prefs_ = prefs::in_force().notifications;
    saved_ = prefs_;
    announce();
    // Taken after announce(), whose writes move the heads; otherwise the next sync would reconcile
    // the pane's own values.
    reconciled_heads_ = form_.get_heads();
}

// Builds the cards from prefs_, the form and the application list. It only reads the settings;
// changes come back through toggles_ and choices_, which sync() collects.
vesk_ui::WidgetBox NotificationsPane::build_view()
{
    // A switch's row title may be shorter than its accessible name ("Show
    // banners" of which application); the choices have no widget id.
    auto toggle = [&](std::string_view state_key, std::string_view id, std::string_view label, std::string_view name,
                      std::string_view hint) {
        const std::string key(state_key);
        // A key that the form does not hold shows as off.
        const bool value = form::read_bool(form_, collab_doc::ROOT, key).value_or(false);
        return toggle_row({.key = key,
                           .label = std::string(label),
                           .hint = std::string(hint),
                           .name = std::string(name),
                           .id = std::string(id)},
                          toggles_, value);
    };
    auto global_toggle = [&](std::string_view key, std::string_view id, std::string_view label, std::string_view hint) {
        // Global switches are bound to the edit key, while the switches of an application below
        // use their plain key, the only one that announce_apps() and sync_apps() work with.
        return toggle(form::edit_key(key), id, label, label, hint);
    };
    auto dropdown = [&](std::string_view state_key, std::string_view label, std::string_view name,
                        std::vector<std::string> options, std::string placeholder) {
        return dropdown_row({.key = std::string(state_key),
                             .label = std::string(label),
                             .name = std::string(name),
                             .id = "",
                             .width = ControlWidth::Natural},
                            std::move(options), choices_, form_, std::move(placeholder));
    };
    auto caption_row = [](std::string_view text) { return widgets::card_content(widgets::caption(text)); };

    std::vector<vesk_ui::WidgetBox> cards;
    // Why a change was not made, or that one is on its way, shows in the
    // page's message strip: a failed save never moves the switches.
    cards.push_back(store_line(storing(), refusal_));

    {
        std::vector<vesk_ui::WidgetBox> rows;
        const bool silenced = prefs_.do_not_disturb;
        // Do Not Disturb wins over the banner switch: with both on, the badge says "Silenced". The
        // focus schedule has no part in it.
        const std::string_view state = silenced ? "Silenced" : prefs_.show_banners ? "Active" : "Banners off";
        const std::uint8_t tone = silenced ? vesk_ui::badge_tone::Danger
                                  : prefs_.show_banners ? vesk_ui::badge_tone::Success
                                                        : vesk_ui::badge_tone::Warning;
        rows.push_back(control_row("Delivery", {}, widgets::tone_badge(state, tone)));
        rows.push_back(global_toggle(do_not_disturb_key, "notifications.dnd", "Do Not Disturb",
                                     "Silence all banners and sounds until you turn it off"));
        cards.push_back(widgets::list_card("Do Not Disturb", std::move(rows)));
    }
    {
        std::vector<vesk_ui::WidgetBox> rows;
        rows.push_back(global_toggle(focus_enabled_key, "notifications.focus.enabled", "Scheduled quiet hours",
                                     "Hold banners and sounds automatically"));
        // The text in force is passed as the placeholder, so a time that is not among the options
        // can still be shown.
        rows.push_back(dropdown(form::edit_key(focus_start_key), "From", "Quiet hours from", labels_of_times(),
                                nt::focus_time_text(prefs_.focus.start_minute)));
        rows.push_back(dropdown(form::edit_key(focus_days_key), "Days", "Quiet hours on", labels_of_days(),
                                nt::focus_days_text(prefs_.focus.weekdays)));
        rows.push_back(dropdown(form::edit_key(focus_end_key), "Until", "Quiet hours until", labels_of_times(),
                                nt::focus_time_text(prefs_.focus.end_minute)));
        rows.push_back(caption_row("The schedule follows local time. User-approved priority apps may still notify; an "
                                   "app cannot mark itself as priority."));
        cards.push_back(widgets::list_card("Focus schedule", std::move(rows)));
    }
    {
        std::vector<vesk_ui::WidgetBox> rows;
        rows.push_back(global_toggle("notifications.show_banners", "notifications.banners", "Show banners",
                                     "Pop up a banner when a notification arrives"));
        rows.push_back(global_toggle("notifications.show_previews", "notifications.previews", "Show message previews",
                                     "Reveal the message body in the banner, not just the app"));
        cards.push_back(widgets::list_card("Banners", std::move(rows)));
    }
    {
        std::vector<vesk_ui::WidgetBox> rows;
        rows.push_back(global_toggle("notifications.show_on_lock_screen", "notifications.lock_screen",
                                     "Show on lock screen", "Show only a redacted count while the session is locked"));
        rows.push_back(widgets::value_list_row("Notification sounds", sound_backend_));
        rows.push_back(global_toggle("notifications.play_sounds", "notifications.sounds", "Play sounds",
                                     "Use the current desktop sound theme and audio route"));
        rows.push_back(global_toggle("notifications.show_badges", "notifications.badges", "Show notification badges",
                                     "Show verified application counts in shell surfaces that support badges"));
        cards.push_back(widgets::list_card("Lock screen & shell integration", std::move(rows)));
    }
    {
        std::vector<vesk_ui::WidgetBox> rows;
        // A live reader means the list is still on its way, so an empty list is not yet reported
        // as "no application installed".
        rows.push_back(caption_row(apps_reader_   ? "Reading the installed applications\u2026"
                                   : apps_.empty() ? "Per-application controls appear after a packaged application "
                                                     "is installed."
                                                   : "Rules use verified Vesk, system, or Flatpak identities \u2014 "
                                                     "never the name an application writes into a notification."));
        // One row per application, its rules folded under it: the list
        // stays a row per application long, and the rules of the one a
        // person opens sit in the same card, under its name.
        const std::int64_t now = nt::unix_now();
        for (const auto& app : apps_) {
            const Rule* rule = rule_of(prefs_, app.id);
            const bool open = open_apps_.contains(app.id);
            auto row = widgets::list_row(app.name)
                           .with_title_detail(app.id)
                           .with_subtitle(rule_summary(app_fields, rule, prefs_, now))
                           .with_trailing(vesk_ui::boxed(
                               vesk_ui::Button(std::string(rules_button_prefix) + app.id, open ? "Less" : "Rules")
                                   .with_style(vesk_ui::ButtonStyle::Flat)
                                   .with_accessible_name((open ? "Fewer rules for " : "Rules for ") + app.name)
                                   .with_trailing_icon(open ? vesk_ui::icon::ChevronUp : vesk_ui::icon::ChevronDown)
                                   .with_reserved_labels({"Rules", "Less"})));
            // The details are built only for opened applications. Choices of the folded ones stay
            // in the form and in prefs_, so folding loses nothing.
            if (open) {
                std::vector<vesk_ui::WidgetBox> details;
                for (const auto& field : app_fields) {
                    const std::string key = app_key(app.id, field.field);
                    // The form key doubles as the widget id, as it is already unique per
                    // application and field. The accessible name adds the application, since the
                    // label alone repeats in each one's rules.
                    details.push_back(
                        toggle(key, key, field.label, std::string(field.label) + " for " + app.name, field.hint));
                }
                // Bound to the same "mute" key that announce_apps() fills and sync_apps() reads.
                details.push_back(dropdown(app_key(app.id, "mute"), "Mute temporarily",
                                           "Mute " + app.name + " temporarily", labels_of_mutes(),
                                           std::string(nt::mute_label(rule ? rule->muted_until : std::nullopt, now))));
                row = std::move(row).with_details(std::move(details));
            }
            rows.push_back(vesk_ui::boxed(std::move(row)));
        }
        cards.push_back(widgets::list_card("Applications", std::move(rows)));
    }
    {
        std::vector<vesk_ui::WidgetBox> rows;
        rows.push_back(caption_row("These choices are read by the compositor's notification layer, so every verified "
                                   "app follows the same delivery policy. Do Not Disturb overrides the individual "
                                   "banner and sound toggles."));
        cards.push_back(widgets::list_card("How this applies", std::move(rows)));
    }
    {
        std::vector<vesk_ui::WidgetBox> rows;
        rows.push_back(widgets::value_list_row("Source", "Favourites in Contacts"));
        rows.push_back(caption_row("Contacts publishes a redacted, salted priority registry to the shell. Raw addresses "
                                   "are not stored there. Only communication apps you authorize above may assert a "
                                   "sender; the shell verifies the sender against that registry."));
        cards.push_back(widgets::list_card("Priority contacts", std::move(rows)));
    }
    return widgets::content_column(std::move(cards));
}

} // namespace settings::panes
