#pragma once

// The sentence of the last preference change a pane could not make, shown
// in the pane's status slot in the error style until a change goes through.
// The slot is nothing while empty and floats over the page when it says
// something, so nothing moves when it comes or goes.

#include <optional>
#include <string>

#include "vesk_ui/widget.hpp"

namespace settings::panes {

class RefusalLine {
public:
    void show(std::string sentence) { text_ = std::move(sentence); }
    void clear() { text_.reset(); }
    const std::optional<std::string>& text() const { return text_; }
    // The status slot that says it; blank while there is nothing to say.
    vesk_ui::WidgetBox slot() const;

private:
    std::optional<std::string> text_;
};

} // namespace settings::panes
