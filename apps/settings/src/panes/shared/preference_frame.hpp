#pragma once

// What the panes that show preferences share (Appearance, Accessibility,
// Notifications, Apps & Files): the frame core, with the cells the pane's
// controls keep their values in (so a rebuilt control shows the same value).
//
// A page whose settings are its section's own values in settings.json
// (PreferenceStore::SectionValue) binds each to its key and says where it
// shows it; the frame does the rest:
//
//     CapturePane() { bind_stored_switch("capture.shutter_sound", true); }
//     ...  (in build_view)
//     rows.push_back(stored_switch_row("capture.shutter_sound", "Play a sound when …"));
//
// (docs/adding-a-pane.md, "Example: a section with one stored switch").

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/bindings.hpp"
#include "collab_doc/document.hpp"
#include "preference_declaration.hpp"
#include "panes/shared/form_controls.hpp"
#include "panes/shared/choice_controls.hpp"
#include "panes/shared/follows_stored_preferences.hpp"
#include "panes/shared/pane_frame.hpp"
#include "panes/shared/preference_form.hpp"
#include "panes/shared/preference_saves.hpp"
#include "panes/shared/refusal_line.hpp"

namespace settings::panes {

class PreferenceFrame : public PaneFrame, public PreferenceForm, public SavesPreferences,
                        public FollowsStoredPreferences {
public:
    // Another program's change shows in every control at once, without
    // building the page again. While a change of the page's own is on its
    // way its control keeps the value asked for: the reading of that write
    // comes after it and is taken then.
    void stored_preferences_read(const prefs::SettingsPrefs& stored) override;
    // For a page whose controls are all bound: the stores' answers, what
    // the person did in the controls, each bound control's change stored
    // (not one that came stored from outside), then the view.
    void sync(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame) override;
    // The form of a bound key.
    collab_doc::Document* preference_form(std::string_view key) override;
    // Changes in the bound controls are announced under their section; a
    // page with none answers as any widget does.
    std::optional<vesk_actions::ActionContext> take_change_context() override;

    // What a bound control shows: the value in force, or the one on its way
    // to its store.
    bool stored_switch(std::string_view key) const;
    std::string stored_choice(std::string_view key) const;

    bool saving_preferences() const override { return saves_.saving(); }
    // Also while the view is stale: it is built afresh at the next layout.
    bool take_structure_dirty() override;

    const collab_doc::Document& form() const { return form_; }
    collab_doc::Document& form() { return form_; }

    // The sentence is shown, the values in force are read again and every
    // control shows them.
    void preference_refused(std::string_view key, const std::string& sentence) override;
    // Written into the form, and remembered: the pane takes it as stored
    // already, so it is not stored a second time.
    void preference_stored(const actions::SettingsAction& action) override;
    const RefusalLine& refusal() const { return refusal_; }

protected:
    // Binds a switch to a key its section keeps as its own value: the frame
    // shows the value in force, as the window last read settings.json
    // (`fallback` while none is stored or it does not read), stores a
    // person's change through `store_change`, takes a change stored from
    // outside as stored, and shows the value in force again after a refusal.
    // Bind in the page's constructor, before its first synchronisation.
    void bind_stored_switch(std::string_view key, bool fallback);
    // The same for a choice among the texts the key's declaration lists.
    void bind_stored_choice(std::string_view key, std::string fallback);
    // The row of a bound control, titled with the name its declaration gives
    // the key; the key is the control's id.
    vesk_ui::WidgetBox stored_switch_row(std::string_view key, std::string hint = {});
    vesk_ui::WidgetBox stored_choice_row(std::string_view key, std::string hint = {});

    // Reads the values in force again and puts them into the form, so every
    // control shows them (after a change that was refused or not stored).
    // By default the bound controls'; a page with controls of its own reads
    // those too, and calls this for the bound ones.
    virtual void show_values_in_force();

    // Stores one change the pane took, on the path every change of the key
    // takes, the action host's too, off the interface thread: the control
    // shows the value asked for meanwhile. A refusal, taken at a later
    // synchronisation, is shown and the values in force put back
    // (`preference_refused`).
    void store_change(const actions::SettingsAction& change);
    // The same for a change the pane stores on its own path: `store` runs on
    // the worker and touches nothing of the pane; `what` names the settings
    // for the sentence; `stored` runs once it was stored.
    void store_on_own_path(std::string what, std::function<vesk::Status()> store, std::function<void()> stored);
    // The same where the pane words the answer itself: `store` runs on the
    // worker and touches nothing of the pane; `answered` takes its answer
    // on the interface thread.
    void store_with_answer(std::string key, std::function<PreferenceSaves::Answer()> store,
                           std::function<void(const PreferenceSaves::Answer&)> answered)
    {
        mark_view_stale();
        saves_.post(std::move(key), std::move(store), std::move(answered));
    }
    // A change is on its way to its store.
    bool storing() const { return saves_.saving(); }
    // For tests: waits up to `limit` until every change was written.
    bool wait_for_stores(std::chrono::milliseconds limit) const { return saves_.wait_idle(limit); }

    // The controls of a fresh view show the form.
    void view_built(vesk_ui::Widget& view) override;
    // Start of a synchronisation: the stores' answers are taken.
    void take_store_answers(vesk_ui::SyncContext& context);
    // Then what the user did in the controls since the last one goes into
    // the form document.
    void collect_controls();
    // Whether the application wrote a change it stored into the form since
    // the last call. A pane reconciles those before it collects its
    // controls: what it adopts then is stored already, and is not stored
    // again.
    bool take_stored_outside() { return std::exchange(stored_outside_, false); }
    void sync_content(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame);

    // Reconciles one setting kept under its committed key and its ".edit"
    // key: a committed value that differs from `current` is copied into the
    // edit key and answered as changed; else a pending edit is dispatched
    // through `host` as a preference change and answered as changed; else
    // `current`, unchanged. A refused dispatch returns the control to the
    // value in force, so it is not sent again at every frame.
    // `outside`: the value came through the committed key, stored already
    // by whoever wrote it there.
    struct Synced {
        std::string value;
        bool changed = false;
        bool outside = false;
    };
    Synced sync_choice(actions::PaneActionHost& host, std::string_view key, const std::string& current);
    struct SyncedFlag {
        std::optional<bool> value;
        bool outside = false;
    };
    SyncedFlag sync_flag(actions::PaneActionHost& host, std::string_view key, bool current);
    std::optional<bool> sync_toggle(actions::PaneActionHost& host, std::string_view key, bool current)
    {
        return sync_flag(host, key, current).value;
    }

    FormControls toggles_;
    choices::ChoiceControls choices_;
    RefusalLine refusal_;

private:
    struct BoundControl {
        std::string key;
        actions::SettingValue fallback;
        // The value in force, or the one on its way to its store.
        actions::SettingValue shown;
    };
    void bind(std::string_view key, actions::PreferenceType type, actions::SettingValue fallback);
    const BoundControl& bound(std::string_view key) const;
    // Reads the control's value in force and shows it.
    void show_in_force(BoundControl& control);
    // Takes each bound control's change: stored when the person made it.
    void sync_bound_controls();

    PreferenceSaves saves_;
    bool stored_outside_ = false;
    std::vector<BoundControl> bound_;
    actions::PaneActionHost bound_host_;
};

// The line a page shows while a change is on its way to its store, else the
// sentence of the last one refused.
vesk_ui::WidgetBox store_line(bool storing, const RefusalLine& refusal);

// What a page's changes come to while its settings.json sections do not
// read: all wait (none given), or only `waiting` does, while what the
// device itself keeps (`kept_by_device`) can still be changed.
struct WaitingChanges {
    std::string_view waiting;
    std::string_view kept_by_device;
};

// The banner that says so: "Your saved <settings> settings could not be
// read (<error>)", that the defaults are shown, and which changes wait.
vesk_ui::WidgetBox unreadable_banner(std::string_view settings, const std::string& error,
                                     WaitingChanges changes = {});

// The labels a dropdown offers for a table of options: each option's label,
// or the option itself where it is a text.
template <typename Options>
std::vector<std::string> option_labels(const Options& options)
{
    std::vector<std::string> out;
    for (const auto& option : options) {
        if constexpr (requires { option.label; })
            out.emplace_back(option.label);
        else
            out.emplace_back(option);
    }
    return out;
}

} // namespace settings::panes
