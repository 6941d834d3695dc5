#pragma once

namespace vesk_ui {

// Starts reading the font configuration on this thread's font map, which
// does it on a thread of its own and returns at once: work done before the
// first layout (opening the window) then overlaps it instead of waiting
// before it. Text works the same whether or not this was called.
void start_font_setup();

} // namespace vesk_ui
