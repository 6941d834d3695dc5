#pragma once

// The tie between the Displays pane's slider and dropdowns and its form
// document (toggles and buttons go through the frame's FormControls). The
// cells outlive a rebuilt view, so a control keeps showing the form's value.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "collab_doc/document.hpp"
#include "vesk_ui/local_state.hpp"

namespace settings::panes::display {

class ChoiceControls {
public:
    // The slider's cell at `key`, showing the form's number (else `initial`).
    vesk_ui::LocalState<double> slider_cell(const collab_doc::Document& form, const std::string& key, double initial);
    // The dropdown's cell at `key` over these options, showing the form's
    // label (none selected when the label is not among them).
    vesk_ui::LocalState<std::uint8_t> dropdown_cell(const collab_doc::Document& form, const std::string& key,
                                                    std::vector<std::string> options);

    // Writes what the user changed since the last call into the form.
    std::vector<std::string> collect(collab_doc::Document& form);
    // Shows the form's values in the controls.
    void reflect(const collab_doc::Document& form);

private:
    struct Slider {
        vesk_ui::LocalState<double> cell;
        double shown;
    };
    struct Dropdown {
        vesk_ui::LocalState<std::uint8_t> cell;
        std::vector<std::string> options;
        std::uint8_t shown;
    };
    static std::uint8_t index_of(const std::vector<std::string>& options, const std::optional<std::string>& label);

    std::map<std::string, Slider, std::less<>> sliders_;
    std::map<std::string, Dropdown, std::less<>> dropdowns_;
};

} // namespace settings::panes::display
