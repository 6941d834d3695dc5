/*
 * Shows which installed application opens each kind of file or link and lets the person choose
 * another. Installed applications and stored defaults are read through a worker, and the answer
 * fills the pane's state during sync. Each kind then has three texts that must agree: the
 * committed form value, the edit value its dropdown writes, and the entry in taken_ that the pane
 * last accepted. Sync compares them to tell a change made elsewhere from one made in the dropdown,
 * adopting the first and recording the second. A choice that cannot be used or stored puts the
 * earlier text back and leaves a sentence for the page.
 */
#include "panes/default_apps/personal_apps_pane.hpp"

#include <fmt/format.h>

#include "catalogue/control_invoke.hpp"
#include "desktop_policy/kind_names.hpp"
#include "form/form.hpp"
#include "os_actions/services.hpp"
#include "areas/default_apps/personal_apps.hpp"
#include "panes/shared/preference_changes.hpp"
#include "panes/shared/setting_rows.hpp"
#include "panes/shared/tool_button.hpp"
#include "vesk_ui/widgets/button.hpp"
#include "vesk_ui/widgets/row_column.hpp"
#include "vesk_ui/widgets/spacer.hpp"
#include "widgets/builders.hpp"
#include "widgets/look.hpp"

namespace settings::panes {

namespace {

namespace pa = areas::default_apps;
using desktop_policy::AppCandidate;
using desktop_policy::ResourceKind;

constexpr std::string_view open_rules_id = "open-workspace-app-defaults";
constexpr std::string_view reading_defaults = "Reading your default apps\u2026";

} // namespace

vesk_ui::WidgetBox PersonalAppsPane::new_boxed(const os_actions::Services* services) { return new_pane(services); }

std::unique_ptr<PersonalAppsPane> PersonalAppsPane::new_pane(const os_actions::Services* services)
{
    std::unique_ptr<PersonalAppsPane> owned(new PersonalAppsPane());
    // Without services tools_ keeps its default; reading and showing the defaults do not use it.
    if (services)
        owned->tools_ = services->tools;
    return owned;
}

// Posts one reading. With with_apps false, candidates stays empty and the answer replaces only
// personal_, so the applications, kinds and names from the earlier reading remain in use.
void PersonalAppsPane::ask_reading(bool with_apps)
{
    reads_.post([this, with_apps]() -> ServiceWorker<>::Finish {
        std::optional<std::vector<AppCandidate>> candidates;
        std::map<ResourceKind, std::string> names;
        if (with_apps) {
            candidates = pa::installed_gui_apps();
            // The MIME database is read here too, for the names of the kinds.
            const auto mime_roots = desktop_policy::mime_database_roots();
            // Names are gathered once per kind here, so building the view needs only a map lookup
            // in name_of and no database access.
            for (const auto& kind : pa::all_kinds(*candidates))
                names.emplace(kind, desktop_policy::kind_name(kind, mime_roots));
        }
        // Only the answer, taken on the interface thread, touches the pane.
        return [this, candidates = std::move(candidates), names = std::move(names),
                personal = desktop_policy::PersonalDefaults::load()] {
            // An empty optional means the applications were not asked for. That differs from a
            // list with no entries, which does replace what the pane holds.
            if (candidates) {
                candidates_ = *candidates;
                kinds_ = pa::all_kinds(candidates_);
                kind_names_ = names;
            }
            // This has to come before show_personal_defaults, which works out its labels from
            // personal_ and candidates_.
            personal_ = personal;
            // The first reading is announced; a later one is shown.
            if (std::exchange(read_, true))
                show_personal_defaults();
            mark_view_stale();
        };
    });
}

void PersonalAppsPane::take_readings(vesk_ui::SyncContext& context)
{
    // The wake handle is given once, when a context first carries one. The file watch is made in
    // the same step because its callback needs that handle too.
    if (!wake_given_ && context.wake != nullptr) {
        reads_.set_wake([wake = *context.wake] { wake.wake(); });
        wake_given_ = true;
        // Another program's change of the personal defaults is read again
        // and shown while the page is open.
        if (auto file = desktop_policy::PersonalDefaults::path())
            watch_ = std::make_unique<FileWatch>(std::vector<std::filesystem::path>{*file},
                                                 [changed = file_changed_, wake = *context.wake] {
                                                     // The flag is set before the wake, so the sync that
                                                     // follows finds it. The callback holds its own
                                                     // copies of the flag and the handle and does not
                                                     // reach into the pane.
                                                     changed->store(true);
                                                     wake.wake();
                                                 });
    }
    if (!read_asked_) {
        read_asked_ = true;
        // The first reading needs everything; the later ones asked for in this file pass false and
        // read the stored defaults alone.
        ask_reading(true);
    } else if (read_ && file_changed_->exchange(false)) {
        ask_reading(false);
    }
    reads_.finish();
}

collab_doc::Document* PersonalAppsPane::preference_form(std::string_view key)
{
    return key.starts_with("default_apps.") ? &form_ : nullptr;
}

std::optional<vesk_actions::ActionContext> PersonalAppsPane::take_change_context()
{
    return change_context("personal-apps", "Personal app defaults", "Change default apps");
}

std::string PersonalAppsPane::name_of(const ResourceKind& kind) const
{
    // A kind missing from the gathered names falls back to its own display label.
    auto named = kind_names_.find(kind);
    return named != kind_names_.end() ? named->second : kind.display_label();
}

// The label of the stored choice if that application is among the kind's candidates, otherwise
// that of the first candidate. With candidates A and B, a stored B gives B, while a stored C that
// is no longer installed gives A. The result is empty only when nothing opens the kind.
std::string PersonalAppsPane::current_label(const ResourceKind& kind) const
{
    const auto handlers = pa::candidates_for_kind(candidates_, kind);
    if (handlers.empty())
        return {};
    const auto chosen = personal_.lookup(kind);
    for (const AppCandidate* candidate : handlers)
        if (chosen && candidate->id == *chosen)
            return pa::candidate_label(*candidate);
    return pa::candidate_label(*handlers.front());
}

void PersonalAppsPane::announce()
{
    // The default in force for each kind, so the dropdowns and the
    // catalogue show it. It is not the user's choice: announcing it records
    // nothing in the personal defaults.
    for (const auto& kind : kinds_) {
        // No application resolved for a kind means nothing is announced for it, and taken_ gets no
        // entry.
        auto resolved = desktop_policy::DefaultAppResolver::resolve(kind, candidates_, personal_, std::nullopt);
        if (!resolved)
            continue;
        for (const AppCandidate* candidate : pa::candidates_for_kind(candidates_, kind)) {
            if (candidate->id != *resolved)
                continue;
            const std::string key = pa::settings_key(kind);
            const std::string label = pa::candidate_label(*candidate);
            // The edit value and taken_ follow only when the action was accepted. Recording the
            // label in taken_ makes the comparison in sync see this value as already known, so it
            // is not adopted as somebody's choice.
            if (actions::emit_settings_action(action_host_, form_, actions::SettingsAction::set_text(key, label))) {
                (void)form_.put(collab_doc::ROOT, form::edit_key(key), label);
                taken_[key] = label;
            }
            break;
        }
    }
    // Cleared even if some kinds were skipped or refused, so the announcement is made once and not
    // on each sync.
    values_in_force_unseeded_ = false;
}

// Finds the candidate a text stands for, or null. All labels are tried before any id, so an exact
// label wins over an earlier candidate whose id happens to be the same text. The pointer refers
// into candidates_ and must not be kept past a reading that replaces that list.
const AppCandidate* PersonalAppsPane::candidate_named(const ResourceKind& kind, const std::string& label) const
{
    // The catalogue offers "Name — id"; another component may name the id
    // alone, as the stored change accepts.
    for (const AppCandidate* candidate : pa::candidates_for_kind(candidates_, kind))
        if (pa::candidate_label(*candidate) == label)
            return candidate;
    for (const AppCandidate* candidate : pa::candidates_for_kind(candidates_, kind))
        if (candidate->id == label)
            return candidate;
    return nullptr;
}

// Takes over a committed value that was already recorded elsewhere, so nothing is stored here.
// False means that no candidate matches; the caller must then restore the form, since only the
// refusal text has been set.
bool PersonalAppsPane::adopt(const ResourceKind& kind, const std::string& label)
{
    const AppCandidate* chosen = candidate_named(kind, label);
    if (!chosen) {
        refusal_.show(fmt::format("\u201c{}\u201d is not an installed application that opens {}.", label,
                                  name_of(kind)));
        return false;
    }
    (void)personal_.set(kind, chosen->id, candidates_);
    const std::string key = pa::settings_key(kind);
    const std::string shown = pa::candidate_label(*chosen);
    // A value given as a bare id is rewritten as the full label, so that it matches an entry of
    // the dropdown. taken_ receives the same rewritten text, and the next sync sees no new change.
    if (shown != label)
        (void)form_.put(collab_doc::ROOT, key, shown);
    (void)form_.put(collab_doc::ROOT, form::edit_key(key), shown);
    taken_[key] = shown;
    refusal_.clear();
    return true;
}

// Stores a choice made in the dropdown. The form shows it at once, but personal_ changes only when
// the store answers with success; on failure the text in before returns.
void PersonalAppsPane::record(const ResourceKind& kind, const std::string& label, const std::string& before)
{
    const std::string key = pa::settings_key(kind);
    // All three texts go back together. If taken_ were left behind, the next sync would take the
    // restored committed value for a change made elsewhere and adopt it. The key and text are
    // captured by value because this may run long after record has returned.
    auto put_back = [this, key, before] {
        (void)form_.put(collab_doc::ROOT, key, before);
        (void)form_.put(collab_doc::ROOT, form::edit_key(key), before);
        taken_[key] = before;
    };
    const AppCandidate* chosen = candidate_named(kind, label);
    if (!chosen) {
        refusal_.show(fmt::format("\u201c{}\u201d is not an installed application that opens {}.", label,
                                  name_of(kind)));
        put_back();
        return;
    }
    const std::string shown = pa::candidate_label(*chosen);
    (void)form_.put(collab_doc::ROOT, form::edit_key(key), shown);
    taken_[key] = shown;
    // Stored on the path every change of the key takes, the action host's
    // too: decided there on the choices as stored, so a choice stored
    // meanwhile by another component or device is kept.
    preference_changes::Stores stores;
    // A copy, since the stores travel with the closure and candidates_ may be replaced by a
    // reading before the closure has finished.
    stores.candidates = candidates_;
    std::string failed =
        fmt::format("Your choice of {} for {} could not be saved: ", chosen->name, name_of(kind));
    // The answer handler keeps the chosen id and a finished sentence instead of the candidate
    // pointer, which a new reading of the applications would leave dangling.
    store_with_answer(
        key,
        [change = actions::SettingsAction::set_text(key, shown), stores = std::move(stores)] {
            return preference_changes::store(change, stores);
        },
        [this, kind, id = chosen->id, failed = std::move(failed), put_back](const PreferenceSaves::Answer& stored) {
            mark_view_stale();
            if (!stored) {
                // The control returns to the application in force, and the
                // page says why.
                std::string sentence = failed + stored.error().text;
                // The error text may or may not end its own sentence; a full stop is added only
                // where one is missing.
                if (!sentence.ends_with('.'))
                    sentence += '.';
                refusal_.show(std::move(sentence));
                put_back();
                return;
            }
            (void)personal_.set(kind, id, candidates_);
            refusal_.done(*stored);
        });
}

// Store answers and readings come first because they can rewrite the form and taken_ together;
// comparing earlier would work on texts about to be replaced. Until the first reading is in, the
// comparison is skipped and only the content is synced.
void PersonalAppsPane::sync(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame)
{
    take_store_answers(context);
    take_readings(context);
    if (!read_) {
        sync_content(context, frame);
        return;
    }
    choices_.collect(form_);
    if (values_in_force_unseeded_)
        announce();
    bool changed = false;
    for (const auto& kind : kinds_) {
        const std::string key = pa::settings_key(kind);
        const std::string edit = form::edit_key(key);
        const auto committed = form::read_text(form_, collab_doc::ROOT, key);
        const auto pending = form::read_text(form_, collab_doc::ROOT, edit);
        const auto taken = taken_.find(key);
        // No entry in taken_ gives an empty optional, which differs from any committed text, so
        // the first committed value for such a kind is adopted.
        const std::optional<std::string> before =
            taken == taken_.end() ? std::nullopt : std::optional<std::string>(taken->second);
        const std::string back = before.value_or(current_label(kind));
        // Suppose taken_ holds A. Committed B is adopted, whatever the edit value says, and the
        // edit value is overwritten with the outcome. Committed A with edit value B is a choice
        // from the dropdown and goes on to record. With A in all three, nothing happens.
        if (committed && committed != before) {
            // Written by another component through the preference action,
            // and recorded by the application before it came here.
            changed = true;
            if (!adopt(kind, *committed)) {
                // The control returns to the application in force.
                (void)form_.put(collab_doc::ROOT, key, back);
                (void)form_.put(collab_doc::ROOT, edit, back);
                taken_[key] = back;
            }
        } else if (pending && pending != committed) {
            // Chosen in the dropdown: it travels as a preference change
            // first, also for a kind that had no committed value yet.
            changed = true;
            if (!actions::emit_settings_action(action_host_, form_, actions::SettingsAction::set_text(key, *pending))) {
                refusal_.show(fmt::format("The choice for {} was refused.", name_of(kind)));
                (void)form_.put(collab_doc::ROOT, edit, back);
                // A refused action must not reach record, which would store the choice. The
                // committed value and taken_ are not touched here.
                continue;
            }
            // The text in force before the choice is passed along, so a failed store can return to
            // it even when taken_ had no entry.
            record(kind, *pending, back);
        }
    }
    if (changed)
        mark_view_stale();
    sync_content(context, frame);
}

void PersonalAppsPane::show_values_in_force()
{
    // The last reading shows at once; the defaults as stored now follow.
    show_personal_defaults();
    // Before the first reading there are no kinds to show, and take_readings asks for that reading
    // itself, so no second one is posted.
    if (read_)
        ask_reading(false);
}

// Writes the committed value, the edit value and taken_ alike, so the next comparison finds
// nothing to adopt or record. Unlike announce, it sends no settings action.
void PersonalAppsPane::show_personal_defaults()
{
    for (const auto& kind : kinds_) {
        const std::string key = pa::settings_key(kind);
        const std::string shown = current_label(kind);
        (void)form_.put(collab_doc::ROOT, key, shown);
        (void)form_.put(collab_doc::ROOT, form::edit_key(key), shown);
        taken_[key] = shown;
    }
}

vesk_ui::WidgetBox PersonalAppsPane::build_view()
{
    std::vector<vesk_ui::WidgetBox> cards;
    // A refused choice is said in the page's message strip.
    cards.push_back(store_line(storing(), refusal_));
    // What holds for the whole page as long as it lasts, whatever was
    // pressed since: the banner stays, so nothing under it moves.
    if (personal_.load_error())
        cards.push_back(widgets::status_banner(
            "Your saved default apps could not be read (" + *personal_.load_error() +
                "). They are kept as they are; the apps shown are the first that open each kind, and none can be "
                "chosen here until they read.",
            widgets::StatusTone::Error));

    {
        std::vector<vesk_ui::WidgetBox> rows;
        rows.push_back(widgets::value_list_row("Applies to", "Your identity on every device"));
        rows.push_back(widgets::card_content(widgets::caption(
            "A workspace may set a shared choice. In Workspace Settings you can follow it, return to this personal "
            "choice, or select a different app for that workspace.")));
        rows.push_back(widgets::card_content(tool_button(std::string(open_rules_id),
                                                         "Open current workspace app rules",
                                                         {"Opened the current workspace's app rules.",
                                                          "workspace settings tool"},
                                                         tools_, os_actions::tool_intent::WorkspaceAppRules{},
                                                         236.0f, rules_outcome_)));
        cards.push_back(widgets::list_card("Personal", std::move(rows)));
    }
    // An empty list of kinds here would only mean that the reading is still under way, so this
    // card says so instead of claiming that no application declares a type.
    if (!read_) {
        std::vector<vesk_ui::WidgetBox> rows;
        rows.push_back(widgets::card_content(widgets::caption(std::string(reading_defaults))));
        cards.push_back(widgets::list_card("Open files and links with", std::move(rows)));
        return widgets::content_column(std::move(cards));
    }
    {
        std::vector<vesk_ui::WidgetBox> rows;
        for (const auto& kind : kinds_) {
            const auto handlers = pa::candidates_for_kind(candidates_, kind);
            if (handlers.empty())
                continue;
            // The form keeps each app's label with its id; the dropdown
            // shows the names a person knows, in the same order.
            std::vector<std::string> labels;
            for (const AppCandidate* candidate : handlers)
                labels.push_back(pa::candidate_label(*candidate));
            // labels and names must stay index for index alike: the cell is given the labels, the
            // dropdown shows the names, and the placeholder is looked up by position.
            std::vector<std::string> names = pa::shown_names(handlers);
            const std::string edit = form::edit_key(pa::settings_key(kind));
            const std::string current = current_label(kind);
            std::string placeholder = current;
            // This search has to run before labels is moved into the cell below. If no label
            // matches, the placeholder stays the full label.
            for (std::size_t i = 0; i < labels.size(); ++i)
                if (labels[i] == current)
                    placeholder = names[i];
            const std::string kind_name = name_of(kind);
            // The cell is bound to the edit key and not the committed one, so a pick reaches sync
            // as a pending value and passes through the settings action before it is recorded.
            auto cell = choices_.cell(edit, std::move(labels), form_);
            rows.push_back(dropdown_row({.key = edit,
                                         .label = kind_name,
                                         .hint = "Your choice follows you unless this workspace chooses another app.",
                                         .name = "Open " + kind_name + " with",
                                         .id = "personal-default." + kind.identifier(),
                                         // No choice could be stored over them.
                                         .enabled = !personal_.load_error()},
                                        std::move(names), std::move(cell), std::move(placeholder)));
        }
        // Reached both when there are no kinds and when each kind was skipped for want of an
        // application.
        if (rows.empty())
            rows.push_back(widgets::card_content(widgets::caption(
                "No installed application currently declares a supported file or link type. Defaults appear here as "
                "apps are installed.")));
        cards.push_back(widgets::list_card("Open files and links with", std::move(rows)));
    }
    return widgets::content_column(std::move(cards));
}

} // namespace settings::panes
