#pragma once

// A pane whose controls show preferences. A preference change that arrives
// through the action host while such a pane is open is stored first and
// then also written into the pane's form document, where the pane's next
// synchronisation takes it up as a change from outside.

#include <string_view>

namespace collab_doc {
class Document;
}

namespace settings::panes {

class PreferenceForm {
public:
    virtual ~PreferenceForm() = default;
    // The form document that holds the setting's key; null when the pane
    // does not show that setting.
    virtual collab_doc::Document* preference_form(std::string_view key) = 0;
};

} // namespace settings::panes
