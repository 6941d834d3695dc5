#pragma once

// A root widget whose window waits for work done on another thread before
// it shows what a person would look at (a reading of a file its page draws)
// says so here: the tree is not settled until the answer is in, and the
// thread wakes the loop when it is. The runtime asks the root it holds; a
// test's harness waits for the wake rather than counting frames.

namespace vesk_ui {

class Widget;

class AwaitsAnswer {
public:
    virtual bool awaits_answer() const = 0;

protected:
    ~AwaitsAnswer() = default;
};

// Whether `root` awaits an answer; a root that never does answers false.
bool root_awaits_answer(const Widget& root);

} // namespace vesk_ui
