#pragma once

// A pane whose controls show preferences. A preference change that arrives
// through the action host while such a pane is open is stored first and
// then also written into the pane's form document, where the pane's next
// synchronisation takes it up as a change from outside.
//
// The one rule of every control that changes a preference: a change that is
// refused or cannot be stored, whichever way it came (the pane's own save,
// the toolkit's invocation of a bound control, another component's request
// while the pane is open), never shows as made. The pane shows the
// refusal's sentence in its status line, in the error style, and every
// control the value in force again (`preference_refused`).

#include <string>
#include <string_view>

namespace collab_doc {
class Document;
}

namespace settings::actions {
struct SettingsAction;
}

namespace settings::panes {

class PreferenceForm {
public:
    virtual ~PreferenceForm() = default;
    // The form document that holds the setting's key; null when the pane
    // does not show that setting.
    virtual collab_doc::Document* preference_form(std::string_view key) = 0;
    // A change of `key`, a setting the pane shows, was refused or not
    // stored: the pane shows `sentence` and the values in force.
    virtual void preference_refused(std::string_view key, const std::string& sentence) = 0;
    // A change of a setting the pane shows was stored by the application:
    // by default it is written into the form document, where the pane's
    // next synchronisation takes it up as a change from outside.
    virtual void preference_stored(const actions::SettingsAction& action);
};

} // namespace settings::panes
