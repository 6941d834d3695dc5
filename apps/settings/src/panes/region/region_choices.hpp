#pragma once

// The tie between the Region & Formats dropdowns and the pane's form
// document. A dropdown keeps its chosen index in a cell; the pane writes a
// new choice into the setting's edit key (as the option's label) and shows
// the edit key's label in the dropdown. The cells outlive the child tree, so
// a rebuilt dropdown shows the same choice.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "collab_doc/document.hpp"
#include "vesk_ui/local_state.hpp"

namespace settings::panes::region {

class RegionChoices {
public:
    // The cell of the dropdown at `edit_key`.
    vesk_ui::LocalState<std::uint8_t> cell(const std::string& edit_key, const std::vector<std::string>& options,
                                           const collab_doc::Document& form);
    // Writes each choice made since the last call into its edit key.
    void collect(collab_doc::Document& form);
    // Shows each edit key's label; a text that is no option shows none.
    void reflect(const collab_doc::Document& form);

private:
    struct Bound {
        vesk_ui::LocalState<std::uint8_t> cell;
        std::vector<std::string> options;
        std::uint8_t shown;
    };
    std::map<std::string, Bound, std::less<>> bound_;
};

} // namespace settings::panes::region
