#pragma once

// The tie between a pane's dropdowns and its form document. A
// dropdown keeps its chosen index in a cell; the pane collects a new choice
// into the form (as the option's label) before its handlers run, and shows
// the form's label in the dropdown afterwards. The cells outlive the child
// tree, so a rebuilt dropdown shows the same choice.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "collab_doc/document.hpp"
#include "vesk_ui/local_state.hpp"

namespace settings::panes::choices {

class ChoiceControls {
public:
    // The cell of the dropdown at `key` with these options; a new cell shows
    // the label the form holds at the key.
    vesk_ui::LocalState<std::uint8_t> cell(const std::string& key, std::vector<std::string> options,
                                           const collab_doc::Document& form);

    // Writes each choice made since the last call into the form. Answers the
    // keys written.
    std::vector<std::string> collect(collab_doc::Document& form);

    // Shows the form's labels in the dropdowns; a label that is not an
    // option shows none (the dropdown's placeholder).
    void reflect(const collab_doc::Document& form);

private:
    struct Bound {
        vesk_ui::LocalState<std::uint8_t> cell;
        std::vector<std::string> options;
        std::uint8_t shown;
    };

    std::map<std::string, Bound, std::less<>> bound_;
};

} // namespace settings::panes::choices
