#include "panes/shared/reveal_memory.hpp"

#include "vesk_ui/widgets/container.hpp"

namespace settings::panes {

vesk_ui::WidgetBox RevealMemory::show(std::string_view part, std::string signature, vesk_ui::WidgetBox widget)
{
    auto found = shown_.find(part);
    // What the pane opens with is where the page starts: only a change
    // after that is brought forward.
    const bool reveal = found != shown_.end() && found->second != signature && !signature.empty();
    if (found == shown_.end())
        shown_.emplace(std::string(part), std::move(signature));
    else
        found->second = std::move(signature);
    if (!reveal)
        return widget;
    return vesk_ui::boxed(vesk_ui::Container::revealing(std::move(widget)));
}

} // namespace settings::panes
