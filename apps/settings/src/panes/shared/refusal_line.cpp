#include "panes/shared/refusal_line.hpp"

#include "widgets/look.hpp"

namespace settings::panes {

vesk_ui::WidgetBox RefusalLine::slot() const
{
    return widgets::status_slot(text_.value_or(std::string()), widgets::StatusTone::Error);
}

} // namespace settings::panes
