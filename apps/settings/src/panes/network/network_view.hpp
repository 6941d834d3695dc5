#pragma once

// The Network pane's content, built from the model's state. Every control
// is tied to a key of the pane's form document: toggles and buttons through
// the form controls, choices through the choice controls, and password
// fields through the model's wiped buffers (never the document).

#include <functional>
#include <memory>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "panes/shared/form_controls.hpp"
#include "panes/network/network_model.hpp"
#include "vesk_actions/binding.hpp"
#include "vesk_ui/local_state.hpp"
#include "vesk_ui/reveal.hpp"

namespace settings::panes {

// The choices (dropdowns) of the pane: each keeps its index in a cell that
// outlives the child tree; a change of index writes the option's text at
// its key.
class ChoiceControls {
public:
    vesk_ui::LocalState<std::uint8_t> cell(const std::string& key, std::vector<std::string> options,
                                           const std::optional<std::string>& current);
    std::vector<std::string> collect(collab_doc::Document& form);

private:
    struct Choice {
        vesk_ui::LocalState<std::uint8_t> cell;
        std::vector<std::string> options;
        std::uint8_t shown;
    };
    std::map<std::string, Choice, std::less<>> choices_;
};

// The bindings of the pane's switches to the Network section's actions.
struct NetworkBindings {
    std::optional<vesk_actions::ActionBinding> wifi;
    // For a switch showing `on`: its flip is the "disable-" verb, else the
    // "enable-" verb of `thing` ("wired", "airplane-mode", "hotspot",
    // "mobile-broadband").
    std::function<std::optional<vesk_actions::ActionBinding>(std::string_view thing, bool on)> unit;
};

// Where the Wi-Fi list was scrolled to, kept by the pane so that a view
// built afresh shows the same networks.
using WifiListPlace = vesk_ui::LocalState<double>;

// `join_wish`: the open password row's wish to be seen, kept by the pane
// from the press that opened it until it closes.
vesk_ui::WidgetBox build_network_view(const NetworkModel& model, const collab_doc::Document& form,
                                      FormControls& controls, ChoiceControls& choices,
                                      const NetworkBindings& bindings, const WifiListPlace& wifi_place,
                                      const std::shared_ptr<vesk_ui::RevealRequest>& join_wish = nullptr);

} // namespace settings::panes
