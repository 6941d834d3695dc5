#pragma once

// What a pane's view showed last of the parts that appear in answer to the
// user (a prompt, a result, an error), so that a view built afresh brings a
// part into view when it newly appears or changes, and leaves the page
// where the user scrolled it otherwise.

#include <map>
#include <string>
#include <string_view>

#include "vesk_ui/widget.hpp"

namespace settings::panes {

class RevealMemory {
public:
    // `widget` as the part named `part` showing `signature` (empty: nothing
    // to bring forward); brought into view when the signature differs from
    // the last build's (the first build only records it).
    vesk_ui::WidgetBox show(std::string_view part, std::string signature, vesk_ui::WidgetBox widget);

private:
    std::map<std::string, std::string, std::less<>> shown_;
};

} // namespace settings::panes
