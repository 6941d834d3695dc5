#pragma once

// The cells the Sound pane's sliders, switches and choices keep their
// values in. The controls are bound to their catalogue actions, so what the
// user does travels as an operation and comes back as a command; the pane
// only shows the form's values in them: when the view is built, and for
// every key its handlers wrote.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "collab_doc/document.hpp"
#include "vesk_ui/local_state.hpp"

namespace settings::panes::sound {

class SoundControls {
public:
    // Fresh cells for a new view, each holding `value`.
    vesk_ui::LocalState<double> slider(const std::string& key, double value);
    vesk_ui::LocalState<bool> toggle(const std::string& key, bool value);
    vesk_ui::LocalState<std::uint8_t> dropdown(const std::string& key, std::vector<std::string> options,
                                               std::uint8_t selected);
    // Forgets the cells of the previous view.
    void clear();

    // Shows the form's value at each of `keys` in its control.
    void reflect(const collab_doc::Document& form, const std::set<std::string>& keys);

private:
    struct Choice {
        vesk_ui::LocalState<std::uint8_t> cell;
        std::vector<std::string> options;
    };
    std::map<std::string, vesk_ui::LocalState<double>, std::less<>> sliders_;
    std::map<std::string, vesk_ui::LocalState<bool>, std::less<>> toggles_;
    std::map<std::string, Choice, std::less<>> dropdowns_;
};

// The option index of `text`, or one past the options when it is none of them.
std::uint8_t option_index(const std::vector<std::string>& options, const std::string& text);

} // namespace settings::panes::sound
