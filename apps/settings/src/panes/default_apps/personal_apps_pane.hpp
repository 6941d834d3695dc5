#pragma once

// The Apps & Files section's pane: for every kind of file or link that an
// installed application declares it opens, which application opens it. The
// choices are the user's personal defaults (desktop_policy), which follow
// the user on every device; a workspace may set a shared choice of its own,
// managed in the workspace settings tool the pane opens.
//
// The installed applications and the personal defaults are read on the
// pane's worker when it opens (the page says it is reading meanwhile), and
// the personal defaults again after a change was refused (the page shows
// the last reading meanwhile). While the personal defaults do not read, no
// choice is offered: none could be stored.
//
// A dropdown writes its kind's ".edit" key; the pane dispatches the choice
// as a preference change, which writes the committed key, and records it in
// the personal defaults off the interface thread (another program may hold
// the file's lock). A committed value the pane announced itself (the
// default in force when it opened) is shown, never recorded as the user's
// own choice; one another component asked for was recorded by the
// application before it reached the form, and is shown, not recorded again.

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop_policy/default_apps.hpp"
#include "panes/shared/file_watch.hpp"
#include "panes/shared/preference_frame.hpp"
#include "panes/shared/service_worker.hpp"
#include "panes/shared/tool_button.hpp"

namespace os_actions {
struct Services;
namespace tool_intent {
class ToolOpener;
}
} // namespace os_actions

namespace settings::panes {

class PersonalAppsPane final : public PreferenceFrame {
public:
    static vesk_ui::WidgetBox new_boxed(const os_actions::Services* services);
    static std::unique_ptr<PersonalAppsPane> new_pane(const os_actions::Services* services);

    void sync(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame) override;
    std::string_view type_name() const override { return "PersonalAppsPane"; }
    std::optional<vesk_actions::ActionContext> take_change_context() override;
    // Also while the installed applications or the defaults are being read.
    bool saving_preferences() const override { return PreferenceFrame::saving_preferences() || reads_.busy(); }
    // Whether the first reading is in.
    bool read() const { return read_; }
    collab_doc::Document* preference_form(std::string_view key) override;

    const std::vector<desktop_policy::AppCandidate>& candidates() const { return candidates_; }
    const desktop_policy::PersonalDefaults& personal_defaults() const { return personal_; }
    // The sentence the pane shows about its last failure; none after a
    // success.
    std::optional<std::string> problem() const { return refusal_.text(); }

protected:
    vesk_ui::WidgetBox build_view() override;

private:
    PersonalAppsPane() = default;

    // Asks the worker for the installed applications (when `with_apps`) and
    // the personal defaults as stored now; takes what came in.
    void ask_reading(bool with_apps);
    void take_readings(vesk_ui::SyncContext& context);
    // The personal defaults in force go into the form, so every control
    // shows them.
    void show_personal_defaults();
    void announce();
    // The installed application that opens `kind` named by `label` (the
    // catalogue's "Name — id", or the id alone); null when none is.
    const desktop_policy::AppCandidate* candidate_named(const desktop_policy::ResourceKind& kind,
                                                        const std::string& label) const;
    // Shows a choice recorded already (by the application, for another
    // component); answers whether it names an application that opens the
    // kind.
    bool adopt(const desktop_policy::ResourceKind& kind, const std::string& label);
    // Records the user's choice as the kind's personal default, beside the
    // interface thread; a refusal or a failed save is said on the page and
    // the control returns to `before`.
    void record(const desktop_policy::ResourceKind& kind, const std::string& label, const std::string& before);
    std::string current_label(const desktop_policy::ResourceKind& kind) const;
    // The name a person reads for the kind, as read with the applications.
    std::string name_of(const desktop_policy::ResourceKind& kind) const;
    void show_values_in_force() override;

    std::vector<desktop_policy::AppCandidate> candidates_;
    std::vector<desktop_policy::ResourceKind> kinds_;
    std::map<desktop_policy::ResourceKind, std::string> kind_names_;
    desktop_policy::PersonalDefaults personal_;
    std::shared_ptr<os_actions::tool_intent::ToolOpener> tools_;
    // What the last press of the app rules button came to, kept across
    // rebuilds.
    ToolOutcome rules_outcome_ = std::make_shared<ToolPress>();
    actions::PaneActionHost action_host_;
    // Per committed key, the label last taken from it: only a different
    // label is a choice to record.
    std::map<std::string, std::string, std::less<>> taken_;
    // The form does not hold the values in force yet: the first
    // synchronisation puts them there, so the controls show them as chosen.
    bool values_in_force_unseeded_ = true;
    bool read_asked_ = false;
    bool read_ = false;
    // Raised by the watch of default-apps.json, taken by the next frame.
    std::shared_ptr<std::atomic<bool>> file_changed_ = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<FileWatch> watch_;
    bool wake_given_ = false;
    ServiceWorker<> reads_;
};

} // namespace settings::panes
