#pragma once

#include <string>
#include <string_view>

namespace vesk_ui {

// Where text fields put copied text and take pasted text from. A window
// shares the desktop's clipboard; a tree with no window (headless, the test
// harness) has one of its own.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    // The text on the clipboard; empty when it holds none.
    virtual std::string text() const = 0;
    virtual void set_text(std::string_view text) = 0;
};

// A clipboard inside the process: what is copied in the tree can be pasted
// in the tree, and nowhere else.
class InProcessClipboard final : public Clipboard {
public:
    std::string text() const override { return text_; }
    void set_text(std::string_view text) override { text_ = std::string(text); }

private:
    std::string text_;
};

} // namespace vesk_ui
