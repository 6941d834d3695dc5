#pragma once

// The parts of a page the application looks into after building it.

namespace vesk_ui {
class Scrollable;
class Widget;
} // namespace vesk_ui

namespace settings {

namespace widgets {
class MessageStrip;
}

// The scroll area of a page build_pane made, or of the sidebar, and the
// page's message strip: a box around them.
struct PageParts {
    vesk_ui::Scrollable* scroll = nullptr;
    widgets::MessageStrip* strip = nullptr;
};
PageParts page_parts(vesk_ui::Widget* page);

} // namespace settings
