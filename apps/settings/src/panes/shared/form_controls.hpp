#pragma once

// The tie between a pane's controls and its form document. The stock
// controls keep their values to themselves (a toggle in its cell, a button
// as a one-shot press mark, a field in its buffer); the pane collects what
// the user did into the document before its handlers run, and shows the
// document's values in the controls afterwards.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "collab_doc/document.hpp"
#include "vesk_ui/local_state.hpp"
#include "vesk_ui/widget.hpp"

namespace vesk_ui {
class Button;
class TextInput;
class VirtualList;
} // namespace vesk_ui

namespace settings::panes {

class FormControls;

// A part of a pane's tree that builds and drops controls of its own while
// it lives (rows built as they scroll into view) binds them itself. The
// pane's controls leave its subtree alone and collect from it.
class ControlsOwner {
public:
    virtual FormControls& own_controls() = 0;

protected:
    ~ControlsOwner() = default;
};

class FormControls {
public:
    // The cell a toggle bound to `key` keeps its value in. It outlives the
    // child tree, so a rebuilt toggle shows the same value. `initial` is used
    // only when the cell is created.
    vesk_ui::LocalState<bool> toggle_cell(const std::string& key, bool initial);

    // Finds the buttons that carry a form key and the fields that carry a
    // change path in a freshly built tree. The tree must stay alive until
    // `detach` or the next `attach`. In a virtual list only buttons are
    // bound, those of the rows that exist when the form collects.
    void attach(vesk_ui::Widget& tree);
    void detach();

    // Writes what the user did since the last call into the form: the value
    // of a flipped toggle, true at the key of a pressed button, the text of
    // an edited field. Answers the keys written.
    std::vector<std::string> collect(collab_doc::Document& form);

    // Shows the form's values in the controls (a handler may have written a
    // live value back).
    void reflect(const collab_doc::Document& form);

private:
    struct BoundToggle {
        vesk_ui::LocalState<bool> cell;
        bool shown;
    };
    struct BoundField {
        vesk_ui::TextInput* input;
        std::string path;
        std::string shown;
    };

    std::map<std::string, BoundToggle, std::less<>> toggles_;
    std::vector<ControlsOwner*> owners_;
    std::vector<vesk_ui::Button*> buttons_;
    std::vector<BoundField> fields_;
    std::vector<vesk_ui::VirtualList*> lists_;
};

} // namespace settings::panes
