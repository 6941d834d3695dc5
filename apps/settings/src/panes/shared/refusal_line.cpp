/*
 * Hands the message held now, or its absence, to the shared message slot.
 */
#include "panes/shared/refusal_line.hpp"

#include "widgets/look.hpp"

namespace settings::panes {

vesk_ui::WidgetBox RefusalLine::slot() const { return widgets::message_slot(message_); }

} // namespace settings::panes
