/*
 * Looks through a page's direct children for the first scroll area or message strip and returns
 * unowned pointers into the page, a strip supplying the scroll area it holds.
 */
#include "page_parts.hpp"

#include "vesk_ui/widget.hpp"
#include "vesk_ui/widgets/scrollable.hpp"
#include "widgets/message_strip.hpp"

namespace settings {

PageParts page_parts(vesk_ui::Widget* page)
{
    if (page == nullptr)
        return {};
    for (vesk_ui::Widget* child : page->children_mut()) {
        if (auto* scroll = dynamic_cast<vesk_ui::Scrollable*>(child))
            return {scroll, nullptr};
        if (auto* strip = dynamic_cast<widgets::MessageStrip*>(child))
            return {strip->scroll(), strip};
    }
    return {};
}

} // namespace settings
