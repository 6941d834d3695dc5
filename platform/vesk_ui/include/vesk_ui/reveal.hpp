#pragma once

#include <cstdint>

// What the scroll areas look for before they walk their content: a widget
// that asks to be brought into view, and focus that moved. Both are told
// here when they happen, so a frame in which nobody asked and the keyboard
// stayed where it was walks nothing.
namespace vesk_ui {

// A widget's wish to be brought into view once it is laid out (see
// Widget::take_reveal_request). The wish counts as outstanding from its
// first layout until it is taken or its widget goes; while none is
// outstanding the scroll areas do not look for one.
class RevealRequest {
public:
    explicit RevealRequest(bool wanted = true) : wanted_(wanted) {}
    RevealRequest(const RevealRequest& other) : wanted_(other.wanted_) {}
    RevealRequest& operator=(const RevealRequest& other);
    RevealRequest(RevealRequest&& other) noexcept;
    RevealRequest& operator=(RevealRequest&& other) noexcept;
    ~RevealRequest();

    bool wanted() const { return wanted_; }
    // The widget has a place now (its rectangle has an area): the wish can
    // be taken from here on.
    void laid_out();
    // Answers whether the wish was there to take, and drops it.
    bool take();

    // Whether any wish of the process awaits a scroll area.
    static bool any_outstanding();

private:
    void withdraw();
    bool wanted_ = false;
    bool counted_ = false;
};

// Counts the moves of keyboard focus; the runtime tells every move. A
// scroll area compares the count with the one it saw to know whether to
// look for the focused widget at all.
std::uint64_t focus_moves();
void note_focus_moved();

} // namespace vesk_ui
