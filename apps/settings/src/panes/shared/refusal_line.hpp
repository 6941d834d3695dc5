#pragma once

// The sentence of the last preference change a pane made or could not make,
// shown in the page's message strip: a refusal as an error until the person
// closes it or a change goes through, a change made as an outcome that goes
// by itself.

#include <optional>
#include <string>

#include "vesk_ui/widget.hpp"
#include "widgets/message.hpp"

namespace settings::panes {

class RefusalLine {
public:
    void show(std::string sentence) { message_ = widgets::Message::error(std::move(sentence)); }
    void done(std::string sentence) { message_ = widgets::Message::info(std::move(sentence)); }
    void clear() { message_.reset(); }
    // The refusal shown now; none while the line says a change was made.
    std::optional<std::string> text() const
    {
        return message_ && message_->is_error() ? std::optional<std::string>(message_->text()) : std::nullopt;
    }
    const std::optional<widgets::Message>& message() const { return message_; }
    // The message's place in the page; nothing while there is nothing to say.
    vesk_ui::WidgetBox slot() const;

private:
    std::optional<widgets::Message> message_;
};

} // namespace settings::panes
